/*
 * Reads bitmap files in two stages: the headers are boiled down to one layout, and the pixels are
 * then decoded from that layout alone. ReadBmpHeader reports size and resolution and has the size
 * checked; DecodeBmp runs it first, so nothing is allocated for a picture before that check.
 * Run-length coded data is gathered into a full array of palette indexes, while other data is read
 * row by row at a fixed stride. Both ways end in UnpackRow, which receives one packed row at a
 * time.
 */
#include "Platform/Image/BmpCodec.h"

#include "Platform/Image/ByteOrder.h"
#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/PixRows.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <bit>
#include <vector>

namespace Image
{
namespace
{
constexpr size_t kFileHeaderSize = 14;

enum TBmpCompression : uint32_t
{
    BC_None = 0,
    BC_Rle8 = 1,
    BC_Rle4 = 2,
    BC_BitFields = 3,
    BC_AlphaBitFields = 6,
};

// What the decoder needs from the headers, whatever their kind. PaletteAt and PixelsAt count from
// the start of the file. Height is never negative, as the sign has moved to TopDown, but Width is
// as stored until ReadBmpHeader has the size checked.
struct CBmpLayout
{
    int64_t Width = 0;
    int64_t Height = 0;
    bool TopDown = false;
    int Bits = 0;
    uint32_t Compression = BC_None;
    uint32_t Masks[4] = {}; // red, green, blue, alpha
    size_t PaletteAt = 0;
    size_t PaletteEntrySize = 4;
    size_t PaletteCount = 0;
    size_t PixelsAt = 0;
    int32_t XResolution = 0;
    int32_t YResolution = 0;
};

CBmpLayout LayoutOf(const uint8_t* data, size_t size)
{
    // 14 + 16 bytes cover every field up to the bit count. The later fields are read only when the
    // header size includes them, and that size is tested against the file next.
    if (size < kFileHeaderSize + 16)
        ThrowDamagedImage(QStringLiteral("BMP header"));
    const uint32_t headerSize = Le32(data + 14);
    if (headerSize < 12 || headerSize > size - kFileHeaderSize)
        ThrowDamagedImage(QStringLiteral("BMP header"));
    CBmpLayout layout;
    const uint8_t* info = data + kFileHeaderSize;
    if (headerSize == 12) {
        layout.Width = Le16(info + 4);
        layout.Height = Le16(info + 6);
        layout.Bits = Le16(info + 10);
        layout.PaletteEntrySize = 3;
    } else {
        layout.Width = int32_t(Le32(info + 4));
        layout.Height = int32_t(Le32(info + 8));
        layout.Bits = Le16(info + 14);
        if (headerSize >= 20)
            layout.Compression = Le32(info + 16);
        if (headerSize >= 32)
            layout.PaletteCount = Le32(info + 32);
        if (headerSize >= 40) {
            layout.XResolution = DotsPerInchOfMetre(int32_t(Le32(info + 24)));
            layout.YResolution = DotsPerInchOfMetre(int32_t(Le32(info + 28)));
        }
    }
    // A negative height marks rows stored from the top down. The field has 64 bits, so even the
    // lowest 32-bit value can be negated.
    if (layout.Height < 0) {
        layout.TopDown = true;
        layout.Height = -layout.Height;
    }
    // The other sizes are OS/2 2.x headers, whose codings 3 and 4 are its own (Huffman, 24-bit RLE), not bit
    // fields.
    const bool windows = headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize >= 108;
    const int bits = layout.Bits;
    const uint32_t coding = layout.Compression;
    const bool valid =
        (coding == BC_None && (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
        (coding == BC_Rle8 && bits == 8) || (coding == BC_Rle4 && bits == 4) ||
        (windows && (coding == BC_BitFields || coding == BC_AlphaBitFields) && (bits == 16 || bits == 32));
    if (!valid)
        ThrowDamagedImage(QStringLiteral("BMP with %1 bits per pixel in coding %2").arg(bits).arg(coding));

    size_t at = kFileHeaderSize + headerSize;
    if (bits == 16) {
        layout.Masks[0] = 0x7c00, layout.Masks[1] = 0x03e0, layout.Masks[2] = 0x001f;
    } else if (bits == 32) {
        layout.Masks[0] = 0xff0000, layout.Masks[1] = 0xff00, layout.Masks[2] = 0xff;
    }
    if (coding == BC_BitFields || coding == BC_AlphaBitFields) {
        // An alpha mask is there only with coding 6 or in a header of 56 bytes or more; otherwise
        // Masks[3] stays 0 and the pixels count as opaque.
        const int count = coding == BC_AlphaBitFields || headerSize >= 56 ? 4 : 3;
        // The longer headers hold the masks; the plain one is followed by them.
        const bool inHeader = headerSize >= 52;
        const size_t masksAt = inHeader ? kFileHeaderSize + 40 : at;
        if (masksAt + 4 * size_t(count) > size)
            ThrowDamagedImage(QStringLiteral("BMP bit fields"));
        for (int i = 0; i < count; ++i)
            layout.Masks[i] = Le32(data + masksAt + 4 * i);
        if (!inHeader)
            at += 4 * size_t(count);
    }
    // Masks behind a 40-byte header have moved this position: three of them shift it from 54 to
    // 66, which also counts when the pixel offset has to be derived below.
    layout.PaletteAt = at;
    // A palette count of 0 stands for the full palette, 256 entries at 8 bits; a count too large
    // for the bit depth is treated alike.
    if (bits <= 8) {
        const size_t most = size_t(1) << bits;
        if (layout.PaletteCount == 0 || layout.PaletteCount > most)
            layout.PaletteCount = most;
    } else {
        layout.PaletteCount = 0;
    }
    layout.PixelsAt = Le32(data + 10);
    // Some writers leave the offset out; the pixels then follow the palette.
    if (layout.PixelsAt == 0)
        layout.PixelsAt = at + layout.PaletteCount * layout.PaletteEntrySize;
    if (layout.PixelsAt >= size)
        ThrowDamagedImage(QStringLiteral("BMP without pixels"));
    // Only entries that end before the pixels are kept, so palette reads stay inside the file.
    // With the palette at 54 and the pixels at 118, 64 bytes leave 16 entries of 4 bytes. The
    // inner minimum gives 0 entries, not a wrapped difference, when the pixels start before the
    // palette.
    layout.PaletteCount =
        std::min(layout.PaletteCount, (layout.PixelsAt - std::min(at, layout.PixelsAt)) / layout.PaletteEntrySize);
    return layout;
}

bool HasPalette(const CBmpLayout& layout)
{
    return layout.Bits <= 8;
}

// An n-bit sample widened to 8 bits by repeating its bits, as for 5-bit to 8-bit colour.
uint8_t Widen(uint32_t value, int bits)
{
    // Wider samples lose their low bits. Narrower ones are repeated until 8 bits are filled: the
    // 5-bit 10101 becomes 1010110101, and its top 8 bits are 173. The full value thus gives 255
    // and 0 gives 0. The count must be above 0, or the loop would not end; CChannel::Of sees to
    // that.
    if (bits >= 8)
        return uint8_t(value >> (bits - 8));
    uint32_t widened = 0;
    int filled = 0;
    while (filled < 8) {
        widened = (widened << bits) | value;
        filled += bits;
    }
    return uint8_t(widened >> (filled - 8));
}

// Cuts one colour channel out of a pixel. Shift is the position of the mask's lowest set bit and
// Bits the number of set bits: 0x03e0 gives 5 and 5.
struct CChannel
{
    uint32_t Mask;
    int Shift;
    int Bits;

    explicit CChannel(uint32_t mask) : Mask(mask), Shift(mask ? std::countr_zero(mask) : 0), Bits(std::popcount(mask))
    {
    }
    // A channel with an empty mask yields the value of absent: the decoder passes 255 for alpha,
    // which means opaque, and 0 for the colours.
    uint8_t Of(uint32_t pixel, uint8_t absent) const
    {
        return Bits == 0 ? absent : Widen((pixel & Mask) >> Shift, std::min(Bits, 32));
    }
};

// Runs of palette indexes into rows of one byte per pixel, the first row at the bottom.
std::vector<uint8_t> DecodeRuns(const CBmpLayout& layout, const uint8_t* in, const uint8_t* end)
{
    const size_t width = size_t(layout.Width);
    const size_t height = size_t(layout.Height);
    // Pixels that the runs skip, or never reach because the data stops at an end mark, keep index
    // 0.
    std::vector<uint8_t> indexes(width * height, 0);
    size_t x = 0;
    size_t y = 0;
    const bool four = layout.Compression == BC_Rle4;
    // Pixels outside the picture are dropped, yet x still advances: a run that is too long is cut
    // at the row's end and does not wrap into the next row.
    auto put = [&](uint8_t index) {
        if (x < width && y < height)
            indexes[y * width + x] = index;
        ++x;
    };
    auto need = [&](size_t count) {
        if (size_t(end - in) < count)
            ThrowDamagedImage(QStringLiteral("BMP data ends early"));
    };
    // A pair of bytes with a count above 0 is a run; a count of 0 makes the second byte a command:
    // 0 ends the row, 1 ends the picture, 2 moves the position, and 3 or more announces that many
    // literal indexes.
    while (y < height) {
        need(2);
        const uint8_t count = in[0];
        const uint8_t value = in[1];
        in += 2;
        if (count > 0) {
            // With RLE4 the two halves of the byte alternate: count 5 with value 0x12 gives 1, 2,
            // 1, 2, 1.
            for (int i = 0; i < count; ++i)
                put(four ? uint8_t(i % 2 == 0 ? value >> 4 : value & 0x0f) : value);
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            need(2);
            x += in[0];
            y += in[1];
            in += 2;
        } else {
            // Literal indexes are padded to an even number of bytes: 5 indexes of 4 bits take 3
            // bytes and occupy 4. The padding must be skipped too, or the next pair would be read
            // out of step.
            const size_t bytes = four ? (size_t(value) + 1) / 2 : value;
            const size_t padded = (bytes + 1) / 2 * 2;
            need(padded);
            for (int i = 0; i < value; ++i)
                put(four ? uint8_t(i % 2 == 0 ? in[i / 2] >> 4 : in[i / 2] & 0x0f) : in[i]);
            in += padded;
        }
    }
    return indexes;
}
} // namespace

CPageHeader ReadBmpHeader(const uint8_t* data, size_t size)
{
    const CBmpLayout layout = LayoutOf(data, size);
    CPageHeader header;
    header.Info.Width = int32_t(std::clamp<int64_t>(layout.Width, INT32_MIN, INT32_MAX));
    header.Info.Height = int32_t(std::min<int64_t>(layout.Height, INT32_MAX));
    header.Info.XResolution = layout.XResolution;
    header.Info.YResolution = layout.YResolution;
    // A resolution counts only when both directions have one.
    if (header.Info.XResolution == 0 || header.Info.YResolution == 0)
        header.Info.XResolution = header.Info.YResolution = 0;
    // Run-length coded indexes are gathered before they become the picture.
    header.Bits = layout.Bits == 1 ? 1 : !HasPalette(layout) ? 32 : layout.Compression == BC_None ? 8 : 16;
    // The test gets the unclamped 64-bit sizes, not the clamped ones in the header. The 16 bits
    // for run-length data stand for two bytes per pixel, the index array and the picture existing
    // side by side.
    CheckImageSize(layout.Width, layout.Height, header.Bits);
    return header;
}

CPixPtr DecodeBmp(const uint8_t* data, size_t size)
{
    // Called for its checks alone; the narrowing to 32 bits and the allocation below depend on
    // them.
    ReadBmpHeader(data, size);
    const CBmpLayout layout = LayoutOf(data, size);
    const int32_t width = int32_t(layout.Width);
    const int32_t height = int32_t(layout.Height);
    const bool palette = HasPalette(layout);
    CPixPtr pix(pixCreate(width, height, layout.Bits == 1 ? 1 : palette ? 8 : 32));
    if (!pix)
        ThrowMemoryException();
    if (palette) {
        PIXCMAP* colormap = pixcmapCreate(layout.Bits == 1 ? 1 : 8);
        const uint8_t* entry = data + layout.PaletteAt;
        // Entries are stored blue, green, red; a fourth byte, where there is one, is ignored.
        for (size_t i = 0; i < layout.PaletteCount; ++i, entry += layout.PaletteEntrySize)
            pixcmapAddColor(colormap, entry[2], entry[1], entry[0]);
        // Indexes beyond a short palette show black.
        while (pixcmapGetCount(colormap) < (1 << std::min(layout.Bits, 8)))
            pixcmapAddColor(colormap, 0, 0, 0);
        // The picture owns the colour map from here on, so it is not destroyed separately.
        pixSetColormap(pix.get(), colormap);
    }
    const uint8_t* pixels = data + layout.PixelsAt;
    const uint8_t* end = data + size;
    auto rowOf = [&](int32_t y) { return layout.TopDown ? y : height - 1 - y; };

    if (layout.Compression == BC_Rle8 || layout.Compression == BC_Rle4) {
        const std::vector<uint8_t> indexes = DecodeRuns(layout, pixels, end);
        for (int32_t y = 0; y < height; ++y)
            UnpackRow(pix.get(), rowOf(y), indexes.data() + size_t(y) * size_t(width));
        return pix;
    }

    // Stored rows are padded to whole 32-bit units: 5 pixels of 24 bits need 15 bytes and take 16.
    const size_t stride = (size_t(width) * size_t(layout.Bits) + 31) / 32 * 4;
    if (stride * size_t(height) > size_t(end - pixels))
        ThrowDamagedImage(QStringLiteral("BMP data ends early"));
    std::vector<uint8_t> row(PackedRowSize(pix.get()));
    const CChannel red(layout.Masks[0]), green(layout.Masks[1]), blue(layout.Masks[2]), alpha(layout.Masks[3]);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = pixels + size_t(y) * stride;
        if (layout.Bits == 1 || layout.Bits == 8) {
            std::copy_n(in, row.size(), row.begin());
        } else if (layout.Bits == 4) {
            for (int32_t x = 0; x < width; ++x)
                row[x] = uint8_t(x % 2 == 0 ? in[x / 2] >> 4 : in[x / 2] & 0x0f);
        } else if (layout.Bits == 24) {
            for (int32_t x = 0; x < width; ++x, in += 3) {
                row[3 * x] = in[2];
                row[3 * x + 1] = in[1];
                row[3 * x + 2] = in[0];
            }
        } else {
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t value = layout.Bits == 16 ? Le16(in + 2 * x) : Le32(in + 4 * x);
                // The 127 added below rounds to the nearest value: a channel of 100 at alpha 51
                // gives (5100 + 52020 + 127) / 255 = 224.
                const int a = alpha.Of(value, 255);
                // On white: colour × alpha + white × (1 − alpha).
                auto onWhite = [a](uint8_t c) { return uint8_t((c * a + 255 * (255 - a) + 127) / 255); };
                row[3 * x] = onWhite(red.Of(value, 0));
                row[3 * x + 1] = onWhite(green.Of(value, 0));
                row[3 * x + 2] = onWhite(blue.Of(value, 0));
            }
        }
        UnpackRow(pix.get(), rowOf(y), row.data());
    }
    return pix;
}
} // namespace Image
