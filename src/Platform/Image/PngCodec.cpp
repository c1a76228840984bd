/*
 * Writes PNG files from normalised images, and reads them or just their header. EncodePng filters
 * all rows into one buffer, compresses it in one go and wraps it in chunks, which must stand in
 * the order header, physical size, data, end. ReadPngHeader finds size, depth and resolution from
 * the bytes alone, without decoding pixels, while DecodePng leaves the decoding to Leptonica and
 * then puts gray with alpha back into gray.
 */
#include "Platform/Image/PngCodec.h"

#include "Platform/Image/ByteOrder.h"
#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/PixOperations.h"
#include "Platform/Image/PixRows.h"

#include <leptonica/allheaders.h>
#include <libdeflate.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// The chunks are written here and the pixel data compressed with libdeflate's fastest level, which is
// several times faster than zlib's for previews of the same size.
namespace Image
{
namespace
{
constexpr int kCompressionLevel = 1;
// PNG's row filters.
constexpr uint8_t kFilterNone = 0;
// Rows of a page often resemble the one above, so the differences are mostly zeros, which compress
// well even at the fastest level.
constexpr uint8_t kFilterUp = 2;

void StoreBigEndian(uint8_t* at, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        at[b] = uint8_t(value >> (24 - 8 * b));
}

void AppendBigEndian(QByteArray& out, uint32_t value)
{
    uint8_t bytes[4];
    StoreBigEndian(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

void AppendChunk(QByteArray& out, const char (&type)[5], const void* data, size_t length)
{
    // The length counts the data alone, while the checksum covers type and data; hence `start` is
    // taken after the length is written.
    AppendBigEndian(out, uint32_t(length));
    const qsizetype start = out.size();
    out.append(type, 4);
    if (length > 0)
        out.append(static_cast<const char*>(data), qsizetype(length));
    AppendBigEndian(out, uint32_t(libdeflate_crc32(0, out.constData() + start, size_t(out.size() - start))));
}

// Every row behind its filter byte: black and white unfiltered and inverted (PNG gray has 0 for black,
// ours 1), gray and colour as the difference to the row above.
std::vector<uint8_t> FilteredRows(Pix* pix)
{
    const int depth = pixGetDepth(pix);
    const int32_t height = pixGetHeight(pix);
    const size_t rowSize = PackedRowSize(pix);
    // One byte more per row for the filter type that PNG puts before it.
    std::vector<uint8_t> rows((rowSize + 1) * size_t(height));
    // PNG takes the row above the first as zeros, so the first row is stored as its own values.
    std::vector<uint8_t> previous(rowSize, 0);
    std::vector<uint8_t> current(rowSize);
    uint8_t* out = rows.data();
    for (int32_t y = 0; y < height; ++y) {
        PackRow(pix, y, current.data());
        if (depth == 1) {
            *out++ = kFilterNone;
            // The unused bits at the end of a row are inverted too; PNG readers ignore them.
            for (size_t i = 0; i < rowSize; ++i)
                *out++ = uint8_t(~current[i]);
        } else {
            *out++ = kFilterUp;
            // The difference wraps modulo 256, and the reader's addition wraps back: 10 below 20
            // is stored as 246, and 20 + 246 gives 10 again.
            for (size_t i = 0; i < rowSize; ++i)
                *out++ = uint8_t(current[i] - previous[i]);
            // The row just packed becomes the row above without a copy; the older buffer is
            // overwritten by the next PackRow.
            previous.swap(current);
        }
    }
    return rows;
}
} // namespace

QByteArray EncodePng(Pix* pix)
{
    const int depth = pixGetDepth(pix);
    PY_ASSERT((depth == 1 || depth == 8 || depth == 32) && !pixGetColormap(pix));
    const std::vector<uint8_t> rows = FilteredRows(pix);

    const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(kCompressionLevel), libdeflate_free_compressor);
    if (!compressor)
        ThrowMemoryException();
    // The bound is the most the compressed data can take, so the output has room; libdeflate
    // reports output that does not fit as 0.
    std::vector<uint8_t> compressed(libdeflate_zlib_compress_bound(compressor.get(), rows.size()));
    const size_t compressedSize =
        libdeflate_zlib_compress(compressor.get(), rows.data(), rows.size(), compressed.data(), compressed.size());
    if (compressedSize == 0)
        GenerateCheck(QStringLiteral("ERR_IMAGE_OPERATION_FAILED"), QStringLiteral("PNG"), QString());

    QByteArray out;
    // 128 bytes cover what surrounds the data: 8 for the signature, 25 for IHDR, 21 for pHYs and
    // 12 each for the frames of IDAT and IEND, 78 in all.
    out.reserve(qsizetype(compressedSize + 128));
    out.append("\x89PNG\r\n\x1a\n", 8);
    uint8_t header[13];
    StoreBigEndian(header, uint32_t(pixGetWidth(pix)));
    StoreBigEndian(header + 4, uint32_t(pixGetHeight(pix)));
    header[8] = depth == 1 ? 1 : 8;
    header[9] = depth == 32 ? 2 : 0;          // RGB or gray
    header[10] = header[11] = header[12] = 0; // deflate, adaptive filtering, no interlace
    AppendChunk(out, "IHDR", header, sizeof header);
    const l_int32 xResolution = pixGetXRes(pix);
    const l_int32 yResolution = pixGetYRes(pix);
    // Written only when both resolutions are known. PNG counts pixels per metre: 300 dpi is 300 /
    // 0.0254, rounded to 11811.
    if (xResolution > 0 && yResolution > 0) {
        uint8_t physical[9];
        StoreBigEndian(physical, uint32_t(std::lround(xResolution / 0.0254)));
        StoreBigEndian(physical + 4, uint32_t(std::lround(yResolution / 0.0254)));
        physical[8] = 1; // metres
        AppendChunk(out, "pHYs", physical, sizeof physical);
    }
    AppendChunk(out, "IDAT", compressed.data(), compressedSize);
    AppendChunk(out, "IEND", nullptr, 0);
    return out;
}

CPageHeader ReadPngHeader(const uint8_t* data, size_t size)
{
    // 33 bytes are the signature (8) and the whole IHDR chunk (length 4, type 4, data 13, checksum
    // 4), so the fixed offsets up to byte 25 are inside the data.
    if (size < 33 || std::memcmp(data + 12, "IHDR", 4) != 0)
        ThrowDamagedImage(QStringLiteral("PNG header"));
    CPageHeader header;
    const uint32_t width = Be32(data + 16);
    const uint32_t height = Be32(data + 20);
    const int bitDepth = data[24];
    const int colorType = data[25];
    // Capped before the cast, so that a value above INT32_MAX can't turn negative and get past the
    // size check as a small number.
    header.Info.Width = int32_t(std::min<uint32_t>(width, INT32_MAX));
    header.Info.Height = int32_t(std::min<uint32_t>(height, INT32_MAX));
    // The depth expected after decoding: gray of 1 bit stays 1, other gray and palettes count as
    // 8, and the rest, gray with alpha included, as 32.
    header.Bits = colorType == 0 ? (bitDepth == 1 ? 1 : 8) : colorType == 3 ? 8 : 32;
    // The physical size comes before the pixel data, if at all.
    size_t at = 8;
    // 12 bytes are the smallest chunk: length, type and checksum. The condition also keeps `size -
    // at - 12` below from going under zero, and a chunk said to be longer than what is left ends
    // the search.
    while (at + 12 <= size) {
        const uint32_t length = Be32(data + at);
        const uint8_t* type = data + at + 4;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0 || length > size - at - 12)
            break;
        // The data starts 8 bytes into the chunk: two 4-byte densities, then the unit at byte 16,
        // where 1 stands for the metre. With another unit the numbers give just a ratio and no
        // resolution.
        if (std::memcmp(type, "pHYs", 4) == 0 && length == 9 && data[at + 16] == 1) {
            header.Info.XResolution = DotsPerInchOfMetre(Be32(data + at + 8));
            header.Info.YResolution = DotsPerInchOfMetre(Be32(data + at + 12));
        }
        at += 12 + size_t(length);
    }
    CheckImageSize(header.Info.Width, header.Info.Height, header.Bits);
    return header;
}

CPixPtr DecodePng(const uint8_t* data, size_t size)
{
    CPixPtr pix = ReadWithLeptonica([&] { return pixReadMemPng(data, size); });
    // Gray with transparency comes as colour with alpha: put it on white and keep it gray.
    constexpr uint8_t kGrayAlpha = 4;
    // Byte 25 is the colour type in IHDR, hence the check of the size before it is read.
    if (size > 25 && data[25] == kGrayAlpha && pixGetDepth(pix.get()) == 32) {
        const CPixPtr onWhite = NormalisePix(std::move(pix));
        // The three channels are equal in an image that came from gray, so green alone holds the
        // gray levels.
        pix.reset(pixGetRGBComponent(onWhite.get(), COLOR_GREEN));
        if (!pix)
            ThrowMemoryException();
        pixCopyResolution(pix.get(), onWhite.get());
    }
    return pix;
}
} // namespace Image
