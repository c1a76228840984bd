/*
 * Checks how the options for saving an image turn into the codes of the image library, and how
 * they are stored in XML and read back. GetImageSaveCodes joins the options with the settings, and
 * tables hold the codes expected for each pair; combinations that have no code must throw. The XML
 * tests go through two helpers, one that stores options below a root element and one that finds
 * them there again. Tests that touch stored settings use a fixture built on TempHomeTest, the
 * others work on plain values.
 */
#include "Services/Options/ImageSavingOptions.h"

#include "Platform/Image/ImageClasses.h"
#include "Platform/Objects/Exceptions.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Support/SavingOptions.h"
#include "Support/TempHomeTest.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// Takes the options by value because Serialize works in both directions and so needs an object it
// may change; this way constant options can be written too. The false passed to Serialize means
// storing, true means reading.
CXmlDocumentPtr Write(CImageSavingOptions options)
{
    CXmlDocumentPtr document = CreateXmlDocument();
    options.Serialize(GetDocumentElement(document, false, u"Root"_s), false);
    return document;
}

// The element is only a handle into the document, so the caller must keep the document alive while
// it uses the element.
CXmlElement SavingElement(const CXmlDocumentPtr& document)
{
    return document->document_element().child("ImageSavingOptions");
}
} // namespace

// Each row pairs options and settings with the exact codes they must give, so a changed code shows
// up as a single failing row.
TEST(ImageSavingOptionsTest, CodesFollowTheImageLibraryTable)
{
    using namespace ImageFormat;
    using namespace ImageColor;
    // The first value is the percentage used for low quality. The second makes TIFF of the best
    // quality use LZW: grey then gets mode 9 instead of 12, and 12 is also what an explicit Zip
    // codec gives. Black and white stays at mode 4, the fax codec, even with the flag set.
    const CImageSaveSettings plain{30, false};
    const CImageSaveSettings lzw{30, true};
    const struct
    {
        CImageSavingOptions options;
        CImageSaveSettings settings;
        // In order: file format, mode, whether a quality is passed on, and the quality. Without a
        // quality the last value must be 0, even if the options carry one: TIFF with Zip and 42
        // gives false and 0, with Jpeg and 42 it gives true and 42. Low quality takes the
        // percentage of the settings, so 45 gives 45, but 0 and 100 are not accepted and give 30.
        CImageSaveCodes expected;
    } cases[] = {
        // Formats with one mode per colour; JPEG and JPEG 2000 take the quality.
        {SavingOptions(Bmp, BlackWhite, ImageQuality::Best), plain, {1, 1, false, 0}},
        {SavingOptions(Bmp, Color, ImageQuality::Best), plain, {1, 6, false, 0}},
        {SavingOptions(Dcx, Gray, ImageQuality::Best), plain, {2, 4, false, 0}},
        {SavingOptions(Pcx, Color, ImageQuality::Best), plain, {7, 5, false, 0}},
        {SavingOptions(Png, Gray, ImageQuality::Best), plain, {9, 8, false, 0}},
        {SavingOptions(Png, Color, ImageQuality::Best), plain, {9, 12, false, 0}},
        {SavingOptions(Jpg, Gray, ImageQuality::Normal), plain, {5, 1, true, 60}},
        {SavingOptions(Jpg, Color, ImageQuality::Low), CImageSaveSettings{45, false}, {5, 2, true, 45}},
        {SavingOptions(Jpg, Color, ImageQuality::Low), CImageSaveSettings{0, false}, {5, 2, true, 30}},
        {SavingOptions(Jpg, Color, ImageQuality::Low), CImageSaveSettings{100, false}, {5, 2, true, 30}},
        {SavingOptions(J2k, Color, ImageQuality::Custom, ImageCodec::J2k, 77), plain, {6, 2, true, 77}},
        // TIFF compression codes.
        {SavingOptions(Tif, BlackWhite, ImageQuality::Best), lzw, {10, 4, false, 0}},
        {SavingOptions(Tif, BlackWhite, ImageQuality::Custom, ImageCodec::CCITT4Fax, 50), plain, {10, 4, false, 0}},
        {SavingOptions(Tif, BlackWhite, ImageQuality::Custom, ImageCodec::Packbits), plain, {10, 7, false, 0}},
        {SavingOptions(Tif, Gray, ImageQuality::Best), plain, {10, 12, false, 0}},
        {SavingOptions(Tif, Gray, ImageQuality::Best), lzw, {10, 9, false, 0}},
        {SavingOptions(Tif, Gray, ImageQuality::Custom, ImageCodec::Jpeg, 42), plain, {10, 10, true, 42}},
        {SavingOptions(Tif, Gray, ImageQuality::Custom, ImageCodec::Zip, 42), plain, {10, 12, false, 0}},
        {SavingOptions(Tif, Color, ImageQuality::High), plain, {10, 16, true, 90}},
        {SavingOptions(Tif, Color, ImageQuality::Best), lzw, {10, 15, false, 0}},
        {SavingOptions(Tif, Color, ImageQuality::Custom, ImageCodec::Uncompressed), plain, {10, 14, false, 0}},
        // PDF compression codes never pass a quality.
        {SavingOptions(Pdf, BlackWhite, ImageQuality::Custom, ImageCodec::Jpeg), plain, {8, 9, false, 0}},
        {SavingOptions(Pdf, Gray, ImageQuality::Best), plain, {8, 4, false, 0}},
        {SavingOptions(Pdf, Gray, ImageQuality::Custom, ImageCodec::J2k), plain, {8, 8, false, 0}},
        {SavingOptions(Pdf, Color, ImageQuality::Normal), plain, {8, 1, false, 0}},
        {SavingOptions(Pdf, Color, ImageQuality::Custom, ImageCodec::Lzw), plain, {8, 5, false, 0}},
    };
    for (const auto& c : cases) {
        const CImageSaveCodes codes = GetImageSaveCodes(c.options, c.settings);
        // The message prints options and codes in full, since the rows have no names to tell them
        // apart.
        EXPECT_EQ(codes, c.expected) << "format " << c.options.Format << " colour " << c.options.Color << " quality "
                                     << c.options.Quality << " codec " << c.options.Codec << ": got "
                                     << codes.FileFormat << "/" << codes.Mode << "/" << codes.PassQuality << "/"
                                     << codes.Quality;
    }
}

// A pair that has no code must throw and not fall back to a similar one, which would save the
// image in a way nobody chose.
TEST(ImageSavingOptionsTest, CombinationsWithoutACodeAreInternalErrors)
{
    using namespace ImageFormat;
    using namespace ImageColor;
    // The first seven rows use valid values that do not go together: JPEG has no black and white
    // mode, and grey PDF knows the J2k codec but not Packbits. The last three each hold one value
    // out of range, such as format 8, one past the last format, or 50 given as the quality.
    const CImageSavingOptions cases[] = {
        SavingOptions(Jpg, BlackWhite, ImageQuality::Best),
        SavingOptions(J2k, BlackWhite, ImageQuality::Best),
        SavingOptions(Tif, BlackWhite, ImageQuality::Low),
        SavingOptions(Tif, Gray, ImageQuality::Custom, ImageCodec::CCITT4Fax),
        SavingOptions(Tif, Color, ImageQuality::Custom, ImageCodec::J2k),
        SavingOptions(Pdf, Gray, ImageQuality::Custom, ImageCodec::Packbits),
        SavingOptions(Pdf, BlackWhite, ImageQuality::High),
        SavingOptions(8, Gray, ImageQuality::Best),
        SavingOptions(Png, 3, ImageQuality::Best),
        SavingOptions(Tif, Gray, 50),
    };
    for (const CImageSavingOptions& options : cases)
        EXPECT_THROW(GetImageSaveCodes(options, {}), CInternalError)
            << options.Format << "/" << options.Color << "/" << options.Quality << "/" << options.Codec;
}

TEST(ImageSavingOptionsTest, ExtensionsByFormat)
{
    // The position in the array is the format number of the options, which differs from the file
    // format code of the library: png is at 5 here, while the code expected for it above is 9.
    const char* expected[] = {"bmp", "dcx", "jpg", "jp2", "pcx", "png", "tif", "pdf"};
    for (int32_t format = 0; format < 8; ++format)
        EXPECT_EQ(GetImageFormatExtension(format), QLatin1String(expected[format]));
    // The values just outside 0 to 7 on both sides must throw and not index past a table.
    EXPECT_THROW(GetImageFormatExtension(8), CInternalError);
    EXPECT_THROW(GetImageFormatExtension(-1), CInternalError);
}

// GoogleTest wants one fixture class for all tests of a suite, so tests that need the temporary
// home cannot join the plain suite above and get this one.
class ImageSaveSettingsTest : public TempHomeTest
{
};

TEST_F(ImageSaveSettingsTest, LowQualityComesFromTheSettings)
{
    // 30 is the default for an unset value. Storing 55 makes sure that the result below comes from
    // the settings and not from that default.
    CSetup<int32_t>(SettingsSectionShell, SettingExportLowQualityPercent, 30).Set(55);
    EXPECT_EQ(GetImageSaveSettings().LowQualityPercent, 55);
    const CImageSavingOptions options = SavingOptions(ImageFormat::Jpg, ImageColor::Gray, ImageQuality::Low);
    // Follows the stored value the whole way: from the settings through GetImageSaveSettings into
    // the quality of the JPEG codes.
    EXPECT_EQ(GetImageSaveCodes(options, GetImageSaveSettings()).Quality, 55);
}

TEST(ImageSavingOptionsXmlTest, CodecAndJpegQualityAreStoredOnlyForCustomQuality)
{
    CImageSavingOptions best;
    // Codec and quality get values of their own although the quality level is not custom, so the
    // checks show that they are left out because of the level and not because they are unset.
    best.Codec = ImageCodec::Lzw;
    best.JpgQuality = 70;
    const CXmlDocumentPtr document = Write(best);
    const CXmlElement bestElement = SavingElement(document);
    EXPECT_TRUE(bestElement.attribute("Quality"));
    EXPECT_FALSE(bestElement.attribute("Codec"));
    EXPECT_FALSE(bestElement.child("JpgQuality"));

    // The other half is a round trip: with custom quality both values are written, and a fresh
    // object must get them back.
    const CImageSavingOptions custom =
        SavingOptions(ImageFormat::Pdf, ImageColor::Gray, ImageQuality::Custom, ImageCodec::J2k, 35);
    CImageSavingOptions read;
    // The temporary document lives until the end of the full expression, so the element stays
    // valid while Serialize reads it.
    read.Serialize(Write(custom)->document_element(), true);
    EXPECT_EQ(read.Format, ImageFormat::Pdf);
    EXPECT_EQ(read.Color, ImageColor::Gray);
    EXPECT_EQ(read.Quality, ImageQuality::Custom);
    EXPECT_EQ(read.Codec, ImageCodec::J2k);
    EXPECT_EQ(read.JpgQuality, 35);
}

// The quality level is read first and decides whether codec and JPEG quality are looked at. Here
// the level is best, so the stored Zip and 5 are ignored, and the object ends with Uncompressed
// and 100.
TEST(ImageSavingOptionsXmlTest, ReadingFollowsTheQualityJustRead)
{
    CXmlDocumentPtr document = CreateXmlDocument();
    // The spellings png, GRAY and best also show that names are matched without regard to case.
    ASSERT_TRUE(document->load_string(
        R"(<Root><ImageSavingOptions Format="png" Color="GRAY" Quality="best" Codec="Zip"><JpgQuality>5</JpgQuality></ImageSavingOptions></Root>)"));
    CImageSavingOptions read;
    read.Serialize(document->document_element(), true);
    EXPECT_EQ(read.Format, ImageFormat::Png);
    EXPECT_EQ(read.Color, ImageColor::Gray);
    EXPECT_EQ(read.Codec, ImageCodec::Uncompressed);
    EXPECT_EQ(read.JpgQuality, 100);
    // The XML does not mention the document saving type, so this is the value an object has
    // without it.
    EXPECT_EQ(read.DocumentSavingType, DocumentSaving::AsMultipageFile);

    // When the element is missing, reading changes nothing. Bmp is set first because it differs
    // from the default Tif: a read that reset the object would be noticed.
    CImageSavingOptions untouched;
    untouched.Format = ImageFormat::Bmp;
    untouched.Serialize(CreateXmlDocument()->append_child("Root"), true);
    EXPECT_EQ(untouched.Format, ImageFormat::Bmp);
}

TEST(ImageSavingOptionsXmlTest, UnknownNamesAreRefused)
{
    CXmlDocumentPtr document = CreateXmlDocument();
    ASSERT_TRUE(document->load_string(R"(<Root><ImageSavingOptions Format="Gif"/></Root>)"));
    CImageSavingOptions read;
    // The exception is caught by hand instead of with EXPECT_THROW because its message and the
    // refused name in its first parameter are checked too.
    try {
        read.Serialize(document->document_element(), true);
        FAIL() << "an unknown format was accepted";
    } catch (const CCheckException& e) {
        EXPECT_EQ(e.MessageId(), u"ERR_XML_UNCONVERTABLE_VALUE"_s);
        EXPECT_EQ(e.Params().value(0), u"Gif"_s);
    }
    // The refused name must not leave a half-read value behind; Tif is the default of a new
    // object.
    EXPECT_EQ(read.Format, ImageFormat::Tif);
}

TEST_F(ImageSaveSettingsTest, FileFormatOfTheImageLibraryCarriesTheCodes)
{
    // Done before the first CreateFileFormat, which hands out format objects of the image library.
    Image::RegisterImageClasses();
    const struct
    {
        CImageSavingOptions options;
        Image::TFileFormat format;
        int32_t mode;
        // A value of -1 marks rows whose format takes no quality; for them the quality is not
        // compared.
        int32_t quality;
    } cases[] = {
        {SavingOptions(ImageFormat::Tif, ImageColor::Color, ImageQuality::High), Image::FF_Tiff, 16, 90},
        {SavingOptions(ImageFormat::Pdf, ImageColor::Gray, ImageQuality::Best), Image::FF_Pdf, 4, -1},
        {SavingOptions(ImageFormat::Jpg, ImageColor::Gray, ImageQuality::Custom, ImageCodec::Jpeg, 33), Image::FF_Jpeg,
         1, 33},
        {SavingOptions(ImageFormat::Png, ImageColor::BlackWhite, ImageQuality::Best), Image::FF_Png, 5, -1},
    };
    for (const auto& c : cases) {
        const CImageFileFormatWithParams result = c.options.CreateFileFormat();
        // Both pointers are used right below, so a missing one has to end the test here.
        ASSERT_TRUE(result.Format);
        ASSERT_TRUE(result.SaveParams);
        EXPECT_EQ(result.Format->GetCode(), c.format);
        EXPECT_EQ(result.SaveParams->GetMode(), c.mode);
        if (c.quality >= 0) {
            EXPECT_EQ(result.SaveParams->GetQuality(), c.quality);
        }
    }
}
