/*
 * Turns the user's choice of format, colour, quality and codec into the numeric codes that the
 * image library takes. The tables at the top hold the codes and GetImageSaveCodes is the one place
 * that combines them, using only its arguments; the stored settings are read beforehand by
 * GetImageSaveSettings. CreateFileFormat joins the two and passes the codes on to the library's
 * objects. Combinations that a table marks with NoCode end in an internal error and do not fall
 * back to another code.
 */
#include "Services/Options/ImageSavingOptions.h"

#include "Platform/Image/ExtensionsManager.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Objects/EnumItem.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"

using namespace Qt::StringLiterals;

namespace
{
const CEnumItem FormatNames[] = {{ImageFormat::Bmp, "Bmp"}, {ImageFormat::Dcx, "Dcx"}, {ImageFormat::Jpg, "Jpg"},
                                 {ImageFormat::J2k, "J2k"}, {ImageFormat::Pcx, "Pcx"}, {ImageFormat::Png, "Png"},
                                 {ImageFormat::Tif, "Tif"}, {ImageFormat::Pdf, "Pdf"}, {0, nullptr}};
const CEnumItem ColorNames[] = {
    {ImageColor::BlackWhite, "BlackWhite"}, {ImageColor::Gray, "Gray"}, {ImageColor::Color, "Color"}, {0, nullptr}};
const CEnumItem QualityNames[] = {{ImageQuality::Custom, "Custom"}, {ImageQuality::Low, "Low"},
                                  {ImageQuality::Normal, "Normal"}, {ImageQuality::High, "High"},
                                  {ImageQuality::Best, "Best"},     {0, nullptr}};
const CEnumItem CodecNames[] = {{ImageCodec::Uncompressed, "Uncompressed"},
                                {ImageCodec::Packbits, "Packbits"},
                                {ImageCodec::CCITT4Fax, "CCITT4Fax"},
                                {ImageCodec::Lzw, "Lzw"},
                                {ImageCodec::Zip, "Zip"},
                                {ImageCodec::Jpeg, "Jpeg"},
                                {ImageCodec::J2k, "J2k"},
                                {0, nullptr}};
const CEnumItem DocumentSavingTypeNames[] = {
    {DocumentSaving::AsMultipageFile, "AsMultipageFile"}, {DocumentSaving::AsFolder, "AsFolder"}, {0, nullptr}};

// Marks a combination the format does not offer. It must never reach the library, so table values
// that can be NoCode go through Checked.
constexpr int32_t NoCode = -1;

// The image library's file-format code of each Format.
constexpr int32_t FileFormatCodes[] = {1, 2, 5, 6, 7, 9, 10, 8};

// Mode codes of the formats that take one mode per colour (BlackWhite, Gray, Color).
struct CModeRow
{
    // Rows are found by this field and not by position, so their order is free.
    int32_t format;
    // Indexed by Color. JPEG and JPEG 2000 have no black-and-white mode, hence the NoCode in their
    // first place.
    int32_t modes[3];
    bool passQuality;
};
constexpr CModeRow ModeRows[] = {
    {ImageFormat::Bmp, {1, 3, 6}, false},     {ImageFormat::Dcx, {1, 4, 5}, false},
    {ImageFormat::Jpg, {NoCode, 1, 2}, true}, {ImageFormat::J2k, {NoCode, 1, 2}, true},
    {ImageFormat::Pcx, {1, 4, 5}, false},     {ImageFormat::Png, {5, 8, 12}, false},
};

// Compression codes of TIFF and PDF per colour: by Codec for "Custom", then "Best", then the three lossy
// qualities.
struct CCompressionRow
{
    // Indexed by Codec, in the order given here. A gray TIFF with "Custom" and Lzw takes row 1,
    // place 3 of the TIFF table: 9.
    int32_t byCodec[7]; // Uncompressed, Packbits, CCITT4Fax, Lzw, Zip, Jpeg, J2k
    int32_t best;
    // One code for Low, Normal and High together. Black-and-white rows have none, so these
    // qualities are an internal error there.
    int32_t lossy;
};
constexpr CCompressionRow TiffCompressions[3] = {
    {{1, 7, 4, 5, 6, NoCode, NoCode}, 4, NoCode},
    {{8, 13, NoCode, 9, 12, 10, NoCode}, 12, 10},
    {{14, 18, NoCode, 15, 17, 16, NoCode}, 17, 16},
};
constexpr CCompressionRow PdfCompressions[3] = {
    {{9, 9, 9, 9, 9, 9, 9}, 9, NoCode},
    {{NoCode, NoCode, NoCode, 6, 4, 2, 8}, 4, 2},
    {{NoCode, NoCode, NoCode, 5, 3, 1, 7}, 3, 1},
};
// With "UseLZWforBestTifs", "Best" gray and colour TIFFs take the LZW code instead.
constexpr int32_t TiffBestLzw[3] = {4, 9, 15};

bool IsLossyQuality(int32_t quality)
{
    return quality == ImageQuality::Low || quality == ImageQuality::Normal || quality == ImageQuality::High;
}

int32_t Checked(int32_t code)
{
    if (code == NoCode)
        PY_INTERNAL_ERROR();
    return code;
}

int32_t CompressionCode(const CCompressionRow& row, const CImageSavingOptions& options)
{
    if (options.Quality == ImageQuality::Custom) {
        PY_ASSERT(options.Codec >= 0 && options.Codec < 7);
        return Checked(row.byCodec[options.Codec]);
    }
    // Needs no Checked, because each row of both tables has a "Best" code.
    if (options.Quality == ImageQuality::Best)
        return row.best;
    PY_ASSERT(IsLossyQuality(options.Quality));
    return Checked(row.lossy);
}
} // namespace

void CImageSavingOptions::Serialize(CXmlNode node, bool reading)
{
    const CXmlElement element = GetOrCreateChildElement(node, reading, u"ImageSavingOptions"_s);
    if (!element)
        return;
    SerializeEnumValue(element, reading, Format, u"Format"_s, FormatNames);
    SerializeEnumValue(element, reading, Color, u"Color"_s, ColorNames);
    SerializeEnumValue(element, reading, Quality, u"Quality"_s, QualityNames);
    // Quality has to be handled before this test, which when reading relies on the value just
    // loaded. For other qualities the codec and the JPEG quality are neither written nor read, so
    // reading leaves both members as they were.
    if (Quality == ImageQuality::Custom) {
        SerializeEnumValue(element, reading, Codec, u"Codec"_s, CodecNames);
        XmlSerializeInt(element, reading, JpgQuality, u"JpgQuality"_s);
    }
    SerializeEnumValue(element, reading, DocumentSavingType, u"DocumentSavingType"_s, DocumentSavingTypeNames);
}

CImageFileFormatWithParams CImageSavingOptions::CreateFileFormat() const
{
    // Worked out first, so an impossible combination raises before any library object is created.
    const CImageSaveCodes codes = GetImageSaveCodes(*this, GetImageSaveSettings());
    const CPtr<Image::IImageServices> services = CreateObject<Image::IImageServices>(u"Image.ImageServices"_s);
    PY_ASSERT(services);
    CImageFileFormatWithParams result;
    result.Format = services->GetExtensionsManager()->GetFileFormatByCode(codes.FileFormat);
    result.SaveParams = result.Format->CreateSaveParams();
    result.SaveParams->SetMode(codes.Mode);
    // The quality in the codes is set only together with this flag, so it must not be used without
    // it.
    if (codes.PassQuality)
        result.SaveParams->SetQuality(codes.Quality);
    return result;
}

CUnicodeString GetImageFormatExtension(int32_t format)
{
    // Indexed by Format, like FileFormatCodes: 6 is "tif" here and has file-format code 10 there.
    static const char* const extensions[] = {"bmp", "dcx", "jpg", "jp2", "pcx", "png", "tif", "pdf"};
    PY_ASSERT(format >= 0 && format < 8);
    return QString::fromLatin1(extensions[format]);
}

CImageSaveSettings GetImageSaveSettings()
{
    // Static, so this setting object is made at the first call and shared by later ones; the one
    // for the low quality is made anew in each call.
    static const CCacheSetup<bool> useLzwForBestTifs(SettingsSectionShell, u"UseLZWforBestTifs"_s, false);
    CImageSaveSettings settings;
    settings.LowQualityPercent = CSetup<int32_t>(SettingsSectionShell, SettingExportLowQualityPercent, 30).Get();
    settings.UseLzwForBestTifs = useLzwForBestTifs.Get();
    return settings;
}

int32_t GetEffectiveImageQuality(const CImageSavingOptions& options, const CImageSaveSettings& settings)
{
    switch (options.Quality) {
    case ImageQuality::Low:
        // A percentage outside 1 to 99 is replaced by 30: 45 stays 45, while 0 and 100 become 30.
        return settings.LowQualityPercent >= 1 && settings.LowQualityPercent <= 99 ? settings.LowQualityPercent : 30;
    case ImageQuality::Custom:
        return options.JpgQuality;
    case ImageQuality::Normal:
    case ImageQuality::High:
    case ImageQuality::Best:
        // Here the number of the quality level itself is handed on, not a percentage.
        return options.Quality;
    default:
        PY_INTERNAL_ERROR();
    }
}

CImageSaveCodes GetImageSaveCodes(const CImageSavingOptions& options, const CImageSaveSettings& settings)
{
    // Both values serve as table indexes below, so they are checked before the first lookup.
    PY_ASSERT(options.Format >= 0 && options.Format < 8);
    PY_ASSERT(options.Color >= ImageColor::BlackWhite && options.Color <= ImageColor::Color);

    CImageSaveCodes codes;
    codes.FileFormat = FileFormatCodes[options.Format];
    if (options.Format == ImageFormat::Tif) {
        codes.Mode = CompressionCode(TiffCompressions[options.Color], options);
        // Replaces the code just found: "Best" changes from 12 to 9 for gray and from 17 to 15 for
        // colour.
        if (options.Quality == ImageQuality::Best && settings.UseLzwForBestTifs)
            codes.Mode = TiffBestLzw[options.Color];
        // A quality number goes along only with lossy compression of gray or colour images. Gray
        // with Low and a setting of 30 gives mode 10 and quality 30; gray with "Best" gives mode
        // 12 and no quality.
        codes.PassQuality = options.Color != ImageColor::BlackWhite &&
                            (IsLossyQuality(options.Quality) ||
                             (options.Quality == ImageQuality::Custom &&
                              (options.Codec == ImageCodec::Jpeg || options.Codec == ImageCodec::J2k)));
    } else if (options.Format == ImageFormat::Pdf) {
        codes.Mode = CompressionCode(PdfCompressions[options.Color], options);
    } else {
        // TIFF and PDF are handled above, and each of the six other formats has one row. The
        // requested quality does not affect the mode here: a colour JPEG has mode 2 at each level,
        // and only the quality number differs.
        for (const CModeRow& row : ModeRows) {
            if (row.format == options.Format) {
                codes.Mode = Checked(row.modes[options.Color]);
                codes.PassQuality = row.passQuality;
            }
        }
    }
    if (codes.PassQuality)
        codes.Quality = GetEffectiveImageQuality(options, settings);
    return codes;
}
