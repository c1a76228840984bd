/*
 * Holds two checks made around an export to the server: how large a page image will roughly be
 * once saved, and whether the export goes to the same host as the log server. The size estimate
 * first settles the effective format, colour and quality, then divides the raw size by a fixed
 * ratio. The host check compares two address texts and at most gives a warning.
 */
#include "Export/QVExportChecks.h"

#include "Export/PageImageFile.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Options/ImageSavingOptions.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"

using namespace Qt::StringLiterals;

namespace
{
int32_t QualityOfJpegPercent(int32_t percent)
{
    // The limits are exclusive: 91 is Best, while 90 is High.
    if (percent > 90)
        return ImageQuality::Best;
    if (percent > 60)
        return ImageQuality::High;
    if (percent > 30)
        return ImageQuality::Normal;
    return ImageQuality::Low;
}
} // namespace

int64_t EstimateSavedImageSize(int32_t width, int32_t height, Image::TColorType kind,
                               const CImageSavingOptions& options)
{
    // Three bytes for each pixel. The cast comes first so that the whole product is computed in 64
    // bits.
    const int64_t base = int64_t(width) * 3 * height;
    int32_t format = options.Format;
    int32_t color = options.Color;
    int32_t quality = options.Quality;
    // A custom quality has no ratio of its own, so it must become one of the four named qualities
    // here, or the switch below would end in an internal error.
    if (quality == ImageQuality::Custom) {
        PY_ASSERT(options.Codec >= ImageCodec::Uncompressed && options.Codec <= ImageCodec::J2k);
        if (options.Codec == ImageCodec::Uncompressed) {
            format = ImageFormat::Bmp;
            quality = ImageQuality::Best;
        } else if (options.Codec == ImageCodec::Jpeg || options.Codec == ImageCodec::J2k) {
            format = options.Codec == ImageCodec::Jpeg ? ImageFormat::Jpg : ImageFormat::J2k;
            quality = QualityOfJpegPercent(options.JpgQuality);
        } else {
            quality = ImageQuality::Best;
        }
    }
    if (kind == Image::CT_Gray && color == ImageColor::Color)
        color = ImageColor::Gray;
    // Comes after the codec step because it overrides whatever format and quality that step chose.
    if (kind == Image::CT_BlackWhite && color != ImageColor::BlackWhite) {
        format = ImageFormat::Tif;
        color = ImageColor::BlackWhite;
        quality = ImageQuality::Best;
    }

    // From 24 bits a pixel, gray takes a third and black-and-white a twenty-fourth. For 1000 by
    // 800 pixels base is 2400000, giving 800000 and 100000.
    if (format == ImageFormat::Bmp || format == ImageFormat::Dcx || format == ImageFormat::Pcx) {
        if (color == ImageColor::Gray)
            return base / 3;
        return color == ImageColor::BlackWhite ? base / 24 : base;
    }
    if (format == ImageFormat::Png ||
        ((format == ImageFormat::Tif || format == ImageFormat::Pdf) && quality == ImageQuality::Best)) {
        if (color == ImageColor::Color)
            return base / 2;
        return color == ImageColor::Gray ? base / 5 : base / 150;
    }
    // Reached by the formats not handled above, such as JPEG, and by TIFF and PDF below best
    // quality. Colour no longer matters here.
    switch (quality) {
    case ImageQuality::Low:
        return base / 50;
    case ImageQuality::Normal:
        return base / 25;
    case ImageQuality::High:
        return base / 10;
    case ImageQuality::Best:
        return base / 3;
    default:
        PY_INTERNAL_ERROR();
    }
}

int64_t EstimateSavedPageSize(CPage* page, const CImageSavingOptions& options)
{
    // Throws when no image can be opened, so the result is used without a null test.
    const CPtr<Image::IImage> image = OpenPageImage(page);
    const Image::CImageInfo info = image->GetImageInfo();
    return EstimateSavedImageSize(info.Width, info.Height, image->GetColorType(), options);
}

CUnicodeString GetServerHostPart(const CUnicodeString& address)
{
    const qsizetype slash = address.indexOf(u'/');
    return slash < 0 ? CUnicodeString() : address.mid(slash + 2);
}

void CheckLogServerMatches(const CUnicodeString& serverAddress, const CUnicodeString& batchName)
{
    if (CSetup<bool>(SettingsSectionShell, SettingSkipExportWarnings, false).Get())
        return;
    const CUnicodeString logRoot = GetServerRootFromUrl(CSetup<CUnicodeString>(u"Shell"_s, u"LogServer"_s, {}).Get());
    // An address without a server is reported by the export itself.
    if (logRoot.isEmpty() || !serverAddress.contains(u'/'))
        return;
    const CUnicodeString exportHost = GetServerHostPart(serverAddress);
    const CUnicodeString logHost = GetServerHostPart(logRoot);
    // The texts are compared exactly, so a difference in letter case or a path after the host also
    // counts as another server.
    if (exportHost != logHost)
        Warning(Messages::Format(u"MSG_PY_DIFFERENT_QV_SERVER"_s, {batchName, exportHost, logHost}));
}
