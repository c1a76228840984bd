#include "Platform/Image/EncodedPage.h"

#include "Platform/Image/FormatHeaders.h"
#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/ImageFileReader.h"
#include "Platform/Image/JpegCodec.h"
#include "Platform/Image/TiffStructure.h"

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <algorithm>

namespace Image
{
namespace
{
// The G4 data of a black-and-white page, its first bit the leftmost pixel, black coded as black: what a
// PDF's CCITT filter (for a page of one strip) and a new TIFF page take as they stand. Read from the page's
// directory straight away: a page stored in any other way, or whose strips do not all lie in the file,
// gives none and is decoded (and its damage reported) the usual way.
std::optional<CEncodedPage> ReadG4Page(const QByteArray& bytes, int32_t page)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t size = size_t(bytes.size());
    const CTiffStructure tiff(data, size);
    const QList<uint64_t> directories = tiff.Directories();
    if (page < 0 || page >= directories.size())
        return {};
    const uint64_t directory = directories[page];
    const auto entry = [&](uint16_t tag) { return tiff.Find(directory, tag); };
    // A tag's first value, the default when the page has none; none when it cannot be read.
    const auto number = [&](uint16_t tag, std::optional<uint64_t> fallback) -> std::optional<uint64_t> {
        const std::optional<CTiffStructure::CEntry> found = entry(tag);
        return found ? tiff.Number(*found) : fallback;
    };
    const std::optional<uint64_t> width = number(TIFFTAG_IMAGEWIDTH, {});
    const std::optional<uint64_t> height = number(TIFFTAG_IMAGELENGTH, {});
    const std::optional<uint64_t> options = number(TIFFTAG_GROUP4OPTIONS, 0);
    if (number(TIFFTAG_COMPRESSION, COMPRESSION_NONE) != COMPRESSION_CCITTFAX4 ||
        number(TIFFTAG_BITSPERSAMPLE, 1) != 1 || number(TIFFTAG_SAMPLESPERPIXEL, 1) != 1 ||
        number(TIFFTAG_PHOTOMETRIC, {}) != PHOTOMETRIC_MINISWHITE ||
        number(TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) != FILLORDER_MSB2LSB ||
        number(TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) != ORIENTATION_TOPLEFT || !options ||
        (*options & GROUP4OPT_UNCOMPRESSED) || !width || !height || *width == 0 || *height == 0 || *width > INT32_MAX ||
        *height > INT32_MAX)
        return {};
    for (const uint16_t tile : {TIFFTAG_TILEWIDTH, TIFFTAG_TILELENGTH, TIFFTAG_TILEOFFSETS, TIFFTAG_TILEBYTECOUNTS})
        if (entry(tile))
            return {};
    CheckImageSize(int64_t(*width), int64_t(*height), 1);

    const std::optional<uint64_t> rowsPerStrip = number(TIFFTAG_ROWSPERSTRIP, UINT32_MAX);
    if (!rowsPerStrip || *rowsPerStrip == 0)
        return {};
    CEncodedPage encoded;
    encoded.RowsPerStrip = int32_t(std::min(*rowsPerStrip, *height));
    const uint64_t strips = (*height + uint64_t(encoded.RowsPerStrip) - 1) / uint64_t(encoded.RowsPerStrip);
    const std::optional<CTiffStructure::CEntry> offsetsEntry = entry(TIFFTAG_STRIPOFFSETS);
    const std::optional<CTiffStructure::CEntry> countsEntry = entry(TIFFTAG_STRIPBYTECOUNTS);
    const std::optional<std::vector<uint64_t>> offsets = offsetsEntry ? tiff.Numbers(*offsetsEntry) : std::nullopt;
    const std::optional<std::vector<uint64_t>> counts = countsEntry ? tiff.Numbers(*countsEntry) : std::nullopt;
    if (!offsets || !counts || offsets->size() != strips || counts->size() != strips)
        return {};
    encoded.Strips.reserve(qsizetype(strips));
    for (size_t strip = 0; strip < strips; ++strip) {
        const uint64_t offset = (*offsets)[strip];
        const uint64_t count = (*counts)[strip];
        if (count == 0 || offset > size || count > size - offset)
            return {};
        encoded.Strips.append(QByteArray(bytes.constData() + offset, qsizetype(count)));
    }

    encoded.Compression = TCompression::G4;
    encoded.ColorType = CT_BlackWhite;
    encoded.Width = int32_t(*width);
    encoded.Height = int32_t(*height);
    const std::optional<CTiffStructure::CEntry> x = entry(TIFFTAG_XRESOLUTION);
    const std::optional<CTiffStructure::CEntry> y = entry(TIFFTAG_YRESOLUTION);
    if (x && y) {
        const std::optional<uint64_t> unit = number(TIFFTAG_RESOLUTIONUNIT, kUnitInch);
        const std::optional<float> xValue = tiff.Real(*x);
        const std::optional<float> yValue = tiff.Real(*y);
        if (!unit || !xValue || !yValue)
            return {};
        encoded.XResolution = DotsPerInch(*xValue, uint16_t(*unit));
        encoded.YResolution = DotsPerInch(*yValue, uint16_t(*unit));
        if (encoded.XResolution == 0 || encoded.YResolution == 0)
            encoded.XResolution = encoded.YResolution = 0;
    }
    return encoded;
}

// A complete JPEG file of gray or RGB samples, stored upright, taken whole.
std::optional<CEncodedPage> ReadJpegPage(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const CPageHeader header = ReadJpegHeader(data, size_t(bytes.size()));
    if (ReadJpegOrientation(data, size_t(bytes.size())) != 1 || !JpegDataIsComplete(data, size_t(bytes.size())))
        return {};
    CLibraryMessages messages;
    l_int32 width = 0;
    l_int32 height = 0;
    l_int32 samples = 0;
    l_int32 ycck = 0;
    l_int32 cmyk = 0;
    if (readHeaderMemJpeg(data, size_t(bytes.size()), &width, &height, &samples, &ycck, &cmyk) != 0 || ycck || cmyk ||
        (samples != 1 && samples != 3))
        return {};
    CEncodedPage encoded;
    encoded.Compression = TCompression::Jpeg;
    encoded.ColorType = samples == 1 ? CT_Gray : CT_Color;
    encoded.Strips = {bytes};
    encoded.RowsPerStrip = header.Info.Height;
    encoded.Width = header.Info.Width;
    encoded.Height = header.Info.Height;
    encoded.XResolution = header.Info.XResolution;
    encoded.YResolution = header.Info.YResolution;
    return encoded;
}
} // namespace

std::optional<CEncodedPage> ReadEncodedPage(const CUnicodeString& path, int32_t page)
{
    try {
        const QByteArray bytes = ReadImageFileBytes(path);
        switch (DetectFileFormat(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()))) {
        case FF_Tiff:
            return ReadG4Page(bytes, page);
        case FF_Jpeg:
            return page == 0 ? ReadJpegPage(bytes) : std::nullopt;
        default:
            return {};
        }
    } catch (const CException&) {
        // A page that cannot be read this way is decoded, and its failure reported, the usual way.
        return {};
    }
}
} // namespace Image
