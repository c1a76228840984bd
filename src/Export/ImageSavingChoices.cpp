/*
 * Holds the rules for which colours, qualities and codecs go with an image format. GetFormats and
 * the GetAll functions pair values with the message identifiers of their captions, while
 * GetColors, GetQualities and GetCodecs narrow the values down for a format and colour. After a
 * change of format a caller can fetch the new list and let KeepOrChoose carry the old value over.
 * Apart from the constant tables no state is kept.
 */
#include "Export/ImageSavingChoices.h"

#include "Services/Options/ImageSavingOptions.h"

namespace ImageSavingChoices
{
// The table is built on the first call and lives until the program ends, so the returned reference
// may be kept.
const QList<CChoice>& GetFormats()
{
    static const QList<CChoice> formats = {
        {ImageFormat::Tif, "MSG_PY_IMAGE_SAVING_FORMAT_TIF"}, {ImageFormat::Bmp, "MSG_PY_IMAGE_SAVING_FORMAT_BMP"},
        {ImageFormat::Jpg, "MSG_PY_IMAGE_SAVING_FORMAT_JPG"}, {ImageFormat::J2k, "MSG_PY_IMAGE_SAVING_FORMAT_J2K"},
        {ImageFormat::Dcx, "MSG_PY_IMAGE_SAVING_FORMAT_DCX"}, {ImageFormat::Pcx, "MSG_PY_IMAGE_SAVING_FORMAT_PCX"},
        {ImageFormat::Png, "MSG_PY_IMAGE_SAVING_FORMAT_PNG"}, {ImageFormat::Pdf, "MSG_PY_IMAGE_SAVING_FORMAT_PDF"},
    };
    return formats;
}

const QList<CChoice>& GetAllColors()
{
    static const QList<CChoice> colors = {
        {ImageColor::Color, "MSG_PY_IMAGE_SAVING_COLOR_COLOR"},
        {ImageColor::Gray, "MSG_PY_IMAGE_SAVING_COLOR_GRAY"},
        {ImageColor::BlackWhite, "MSG_PY_IMAGE_SAVING_COLOR_BW"},
    };
    return colors;
}

const QList<CChoice>& GetAllQualities()
{
    static const QList<CChoice> qualities = {
        {ImageQuality::Best, "MSG_PY_IMAGE_SAVING_QUALITY_BEST"},
        {ImageQuality::High, "MSG_PY_IMAGE_SAVING_QUALITY_HIGH"},
        {ImageQuality::Normal, "MSG_PY_IMAGE_SAVING_QUALITY_NORMAL"},
        {ImageQuality::Low, "MSG_PY_IMAGE_SAVING_QUALITY_LOW"},
        {ImageQuality::Custom, "MSG_PY_IMAGE_SAVING_QUALITY_CUSTOM"},
    };
    return qualities;
}

// The order differs from that of GetCodecs, so a caption has to be found by Value, not by
// position: Uncompressed is first here but last in the TIFF lists.
const QList<CChoice>& GetAllCodecs()
{
    static const QList<CChoice> codecs = {
        {ImageCodec::Uncompressed, "MSG_PY_IMAGE_SAVING_CODEC_UNCOMPRESSED"},
        {ImageCodec::Packbits, "MSG_PY_IMAGE_SAVING_CODEC_PACKBITS"},
        {ImageCodec::CCITT4Fax, "MSG_PY_IMAGE_SAVING_CODEC_CCITT4FAX"},
        {ImageCodec::Lzw, "MSG_PY_IMAGE_SAVING_CODEC_LZW"},
        {ImageCodec::Zip, "MSG_PY_IMAGE_SAVING_CODEC_ZIP"},
        {ImageCodec::Jpeg, "MSG_PY_IMAGE_SAVING_CODEC_JPG"},
        {ImageCodec::J2k, "MSG_PY_IMAGE_SAVING_CODEC_J2K"},
    };
    return codecs;
}

// Black and white is withheld from JPEG and JPEG 2000 only; any other value, even an unknown one,
// gets the three colours.
QList<int32_t> GetColors(int32_t format)
{
    if (format == ImageFormat::Jpg || format == ImageFormat::J2k)
        return {ImageColor::Color, ImageColor::Gray};
    return {ImageColor::Color, ImageColor::Gray, ImageColor::BlackWhite};
}

// Black and white has no High, Normal or Low: for TIFF and PDF GetAutomaticCodec gives it
// CCITT4Fax at every quality but Custom, so these steps would change nothing there. Formats that
// reach the default branch, such as BMP and PNG, have Best only.
QList<int32_t> GetQualities(int32_t format, int32_t color)
{
    const bool blackWhite = color == ImageColor::BlackWhite;
    switch (format) {
    case ImageFormat::Tif:
    case ImageFormat::Jpg:
    case ImageFormat::J2k:
        if (blackWhite)
            return {ImageQuality::Best, ImageQuality::Custom};
        return {ImageQuality::Best, ImageQuality::High, ImageQuality::Normal, ImageQuality::Low, ImageQuality::Custom};
    case ImageFormat::Pdf:
        if (blackWhite)
            return {ImageQuality::Best, ImageQuality::Custom};
        return {ImageQuality::Best, ImageQuality::Normal, ImageQuality::Custom};
    default:
        return {ImageQuality::Best};
    }
}

// Every branch returns at least one codec, so KeepOrChoose always has an entry to fall back on
// with these lists.
QList<int32_t> GetCodecs(int32_t format, int32_t color)
{
    const bool blackWhite = color == ImageColor::BlackWhite;
    switch (format) {
    case ImageFormat::Tif:
        if (blackWhite)
            return {ImageCodec::CCITT4Fax, ImageCodec::Zip, ImageCodec::Lzw, ImageCodec::Packbits,
                    ImageCodec::Uncompressed};
        return {ImageCodec::Zip, ImageCodec::Lzw, ImageCodec::Packbits, ImageCodec::Jpeg, ImageCodec::Uncompressed};
    case ImageFormat::Pdf:
        if (blackWhite)
            return {ImageCodec::CCITT4Fax};
        return {ImageCodec::Zip, ImageCodec::Lzw, ImageCodec::Jpeg, ImageCodec::J2k};
    case ImageFormat::Jpg:
        return {ImageCodec::Jpeg};
    case ImageFormat::J2k:
        return {ImageCodec::J2k};
    default:
        return {ImageCodec::Uncompressed};
    }
}

// When a change from TIFF to JPEG leaves BlackWhite as the previous colour, the list is Color,
// Gray: a fallback of Gray gives Gray, a fallback of BlackWhite gives Color, the first entry.
int32_t KeepOrChoose(const QList<int32_t>& offered, int32_t previous, int32_t fallback)
{
    if (offered.contains(previous))
        return previous;
    if (offered.contains(fallback))
        return fallback;
    // An empty list has no first entry to read, so the previous value is returned.
    return offered.isEmpty() ? previous : offered.first();
}

// A codec returned here is also in the GetCodecs list for the same format and colour. For example,
// PDF in gray gives Zip at Best and Jpeg at Normal.
int32_t GetAutomaticCodec(int32_t format, int32_t color, int32_t quality)
{
    if (quality == ImageQuality::Custom || (format != ImageFormat::Tif && format != ImageFormat::Pdf))
        return -1;
    if (color == ImageColor::BlackWhite)
        return ImageCodec::CCITT4Fax;
    return quality == ImageQuality::Best ? ImageCodec::Zip : ImageCodec::Jpeg;
}

// TIFF at Custom quality gives true with Jpeg and false with Zip; PDF gives false even with Jpeg.
bool IsJpegQualityShown(int32_t format, int32_t quality, int32_t codec)
{
    return quality == ImageQuality::Custom && format != ImageFormat::Pdf &&
           (codec == ImageCodec::Jpeg || codec == ImageCodec::J2k);
}

bool IsMultipageFormat(int32_t format)
{
    return format == ImageFormat::Tif || format == ImageFormat::Dcx || format == ImageFormat::Pdf;
}

// JPEG and JPEG 2000 count as losing quality even at Best; BMP, DCX, PCX and PNG never do.
bool LosesImageQuality(int32_t format, int32_t quality)
{
    if (format == ImageFormat::Jpg || format == ImageFormat::J2k)
        return true;
    return (format == ImageFormat::Tif || format == ImageFormat::Pdf) && quality != ImageQuality::Custom &&
           quality != ImageQuality::Best;
}
} // namespace ImageSavingChoices
