#include "Platform/Image/EncodedPage.h"

#include "Platform/Image/FormatHeaders.h"
#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/JpegCodec.h"
#include "Platform/Image/TiffCodec.h"

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <QFile>

#include <algorithm>

namespace Image
{
namespace
{
// The G4 data of a black-and-white page, its first bit the leftmost pixel, black coded as black: what a
// PDF's CCITT filter (for a page of one strip) and a new TIFF page take as they stand.
std::optional<CEncodedPage> ReadG4Strips(TIFF* tiff, const CPageHeader& header)
{
    uint16_t compression = 0;
    uint16_t bits = 0;
    uint16_t samples = 0;
    uint16_t photometric = 0;
    uint16_t fillOrder = 0;
    uint16_t orientation = 0;
    uint32_t options = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fillOrder);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        return {};
    if (compression == COMPRESSION_CCITTFAX4)
        TIFFGetFieldDefaulted(tiff, TIFFTAG_GROUP4OPTIONS, &options);
    if (compression != COMPRESSION_CCITTFAX4 || bits != 1 || samples != 1 || photometric != PHOTOMETRIC_MINISWHITE ||
        fillOrder != FILLORDER_MSB2LSB || orientation != ORIENTATION_TOPLEFT || (options & GROUP4OPT_UNCOMPRESSED) ||
        TIFFIsTiled(tiff))
        return {};
    CEncodedPage encoded;
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    encoded.RowsPerStrip = int32_t(std::min<uint32_t>(rowsPerStrip, uint32_t(header.Info.Height)));
    const uint32_t strips = TIFFNumberOfStrips(tiff);
    if (encoded.RowsPerStrip <= 0 ||
        strips != uint32_t((header.Info.Height + encoded.RowsPerStrip - 1) / encoded.RowsPerStrip))
        return {};
    for (uint32_t strip = 0; strip < strips; ++strip) {
        const tmsize_t size = TIFFRawStripSize(tiff, strip);
        if (size <= 0)
            return {};
        QByteArray data(qsizetype(size), Qt::Uninitialized);
        if (TIFFReadRawStrip(tiff, strip, data.data(), size) != size)
            return {};
        encoded.Strips.append(data);
    }
    encoded.Compression = TCompression::G4;
    encoded.ColorType = CT_BlackWhite;
    encoded.Width = header.Info.Width;
    encoded.Height = header.Info.Height;
    encoded.XResolution = header.Info.XResolution;
    encoded.YResolution = header.Info.YResolution;
    return encoded;
}

// The page's G4 data, read from the file's bytes already in memory.
std::optional<CEncodedPage> ReadG4Page(const QByteArray& bytes, int32_t page)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const QList<uint64_t> directories = ReadTiffDirectories(data, size_t(bytes.size()));
    if (page < 0 || page >= directories.size())
        return {};
    const CPageHeader header = ReadTiffHeader(data, size_t(bytes.size()), directories[page]);
    std::optional<CEncodedPage> encoded;
    ReadTiffPage(data, size_t(bytes.size()), directories[page],
                 [&](TIFF* tiff) { encoded = ReadG4Strips(tiff, header); });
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxImageFileBytes)
        return {};
    QByteArray bytes(file.size(), Qt::Uninitialized);
    const qint64 read = file.read(bytes.data(), bytes.size());
    if (read < 0)
        return {};
    bytes.truncate(read);
    try {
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
