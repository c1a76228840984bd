/*
 * Turns PCX data into Leptonica images and back, and splits DCX files into pages. LayoutOf checks
 * the fixed header for both ReadPcxHeader and DecodePcx, so the two agree on size and depth.
 * Decoding goes row by row: CRunReader expands the runs into a buffer of all planes, a branch for
 * the pixel layout turns that into a packed row, and UnpackRow stores it in the image. Encoding
 * goes the other way through PackRow and EncodeRuns. Input that fails a check ends in
 * ThrowDamagedImage.
 */
#include "Platform/Image/PcxCodec.h"

#include "Platform/Image/ByteOrder.h"
#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/PixOperations.h"
#include "Platform/Image/PixRows.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace Image
{
namespace
{
constexpr size_t kHeaderSize = 128;
constexpr size_t kPaletteSize = 769; // the marker 12 and 256 red, green, blue triples

void PutLe16(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value & 0xff);
    p[1] = uint8_t((value >> 8) & 0xff);
}

struct CPcxLayout
{
    int32_t Width;
    int32_t Height;
    int BitsPerPlane;
    int Planes;
    size_t BytesPerLine;
    bool Compressed;
    bool GrayPalette;
};

CPcxLayout LayoutOf(const uint8_t* data, size_t size)
{
    // The size test comes first because the fields below sit at fixed offsets up to byte 69.
    if (size < kHeaderSize || data[0] != 0x0a)
        ThrowDamagedImage(QStringLiteral("PCX header"));
    CPcxLayout layout;
    const int xMin = Le16(data + 4);
    const int yMin = Le16(data + 6);
    const int xMax = Le16(data + 8);
    const int yMax = Le16(data + 10);
    if (xMax < xMin || yMax < yMin)
        ThrowDamagedImage(QStringLiteral("PCX size"));
    // Both corners belong to the picture, so columns 0 to 639 make a width of 640.
    layout.Width = xMax - xMin + 1;
    layout.Height = yMax - yMin + 1;
    layout.Compressed = data[2] == 1;
    layout.BitsPerPlane = data[3];
    layout.Planes = data[65];
    layout.BytesPerLine = Le16(data + 66);
    layout.GrayPalette = Le16(data + 68) == 2;
    const int bits = layout.BitsPerPlane;
    const int planes = layout.Planes;
    // The row loop in DecodePcx has a branch for each of these pairs; a new pair needs one there
    // and a depth in DecodedBits.
    const bool supported = (bits == 1 && (planes == 1 || planes == 4)) || (bits == 4 && planes == 1) ||
                           (bits == 8 && (planes == 1 || planes == 3 || planes == 4));
    if (!supported)
        ThrowDamagedImage(QStringLiteral("PCX with %1 bits in %2 planes").arg(bits).arg(planes));
    // A line may be longer than its pixels need, but not shorter: 10 pixels of 1 bit need (10 + 7)
    // / 8 = 2 bytes, and with 1 the row loop would read past the plane.
    if (layout.BytesPerLine < (size_t(layout.Width) * size_t(bits) + 7) / 8)
        ThrowDamagedImage(QStringLiteral("PCX line length"));
    return layout;
}

// Bits per pixel of the decoded image: black and white, colour indexes, or colour.
int DecodedBits(const CPcxLayout& layout)
{
    if (layout.BitsPerPlane == 1 && layout.Planes == 1)
        return 1;
    return layout.BitsPerPlane == 8 && layout.Planes >= 3 ? 32 : 8;
}

// Reads the run-length coded lines one after the other (runs may go on from one line into the next).
class CRunReader
{
public:
    CRunReader(const uint8_t* data, size_t size, bool compressed)
        : m_at(data), m_end(data + size), m_compressed(compressed)
    {
    }

    // May stop in the middle of a run; m_run and m_value keep the rest for the next call. So the
    // lines must be read in order, from the top, with one reader.
    void ReadLine(uint8_t* out, size_t count)
    {
        while (count > 0) {
            if (m_run == 0) {
                if (m_at == m_end)
                    ThrowDamagedImage(QStringLiteral("PCX data ends early"));
                const uint8_t byte = *m_at++;
                // With both top bits set, the byte holds a run length in its low six bits: 0xC5
                // 0x20 gives five bytes of 0x20. A length of 0 uses up its value byte and puts out
                // nothing, as m_run stays 0 and the loop reads on.
                if (m_compressed && byte >= 0xc0) {
                    if (m_at == m_end)
                        ThrowDamagedImage(QStringLiteral("PCX data ends early"));
                    m_run = byte & 0x3f;
                    m_value = *m_at++;
                } else {
                    m_run = 1;
                    m_value = byte;
                }
                continue;
            }
            // A run is cut at the end of the line: of 10 bytes with room for 4, 6 wait in m_run.
            const size_t n = std::min<size_t>(m_run, count);
            std::fill_n(out, n, m_value);
            out += n;
            count -= n;
            m_run -= n;
        }
    }

private:
    const uint8_t* m_at;
    const uint8_t* m_end;
    bool m_compressed;
    size_t m_run = 0;
    uint8_t m_value = 0;
};

void EncodeRuns(const uint8_t* line, size_t count, QByteArray& out)
{
    size_t i = 0;
    while (i < count) {
        const uint8_t value = line[i];
        size_t run = 1;
        // Six bits hold at most 63, so 70 equal bytes go out as runs of 63 and 7.
        while (i + run < count && run < 63 && line[i + run] == value)
            ++run;
        // A single byte of 0xC0 or more would read as a run length, so it gets a run of one: 0xF0
        // becomes 0xC1 0xF0. A smaller single byte goes out bare.
        if (run > 1 || value >= 0xc0)
            out.append(char(0xc0 | run));
        out.append(char(value));
        i += run;
    }
}
} // namespace

CPageHeader ReadPcxHeader(const uint8_t* data, size_t size)
{
    const CPcxLayout layout = LayoutOf(data, size);
    CPageHeader header;
    header.Info.Width = layout.Width;
    header.Info.Height = layout.Height;
    header.Info.XResolution = Le16(data + 12);
    header.Info.YResolution = Le16(data + 14);
    // If one value is missing, both count as unknown: 300 by 0 becomes 0 by 0.
    if (header.Info.XResolution == 0 || header.Info.YResolution == 0)
        header.Info.XResolution = header.Info.YResolution = 0;
    header.Bits = DecodedBits(layout);
    CheckImageSize(header.Info.Width, header.Info.Height, header.Bits);
    return header;
}

CPixPtr DecodePcx(const uint8_t* data, size_t size)
{
    const CPageHeader header = ReadPcxHeader(data, size);
    const CPcxLayout layout = LayoutOf(data, size);
    const int32_t width = layout.Width;
    // The palette is looked for from the end of the data, so size must be that of this picture
    // alone. Without the marker an 8-bit picture gets no colormap and its bytes are stored as
    // plain values.
    const bool palette256 = layout.BitsPerPlane == 8 && layout.Planes == 1 && size >= kHeaderSize + kPaletteSize &&
                            data[size - kPaletteSize] == 12;
    const bool indexed = (layout.BitsPerPlane == 1 && layout.Planes == 4) || layout.BitsPerPlane == 4 || palette256;
    const int depth = DecodedBits(layout);

    CPixPtr pix(pixCreate(width, layout.Height, depth));
    if (!pix)
        ThrowMemoryException();
    pixSetResolution(pix.get(), header.Info.XResolution, header.Info.YResolution);
    // Black and white takes its two colours from the header's palette, unless a writer left them equal.
    const uint8_t* const headerPalette = data + 16;
    // Two equal entries would make black and white look the same; then no colormap is set and the
    // row loop inverts the bits instead.
    const bool twoColours = depth == 1 && std::memcmp(headerPalette, headerPalette + 3, 3) != 0;
    if (twoColours) {
        PIXCMAP* colormap = pixcmapCreate(1);
        for (int i = 0; i < 2; ++i)
            pixcmapAddColor(colormap, headerPalette[3 * i], headerPalette[3 * i + 1], headerPalette[3 * i + 2]);
        // The image owns the colormap from here on, so this function does not free it.
        pixSetColormap(pix.get(), colormap);
    } else if (indexed) {
        PIXCMAP* colormap = pixcmapCreate(8);
        if (palette256) {
            const uint8_t* p = data + size - kPaletteSize + 1;
            for (int i = 0; i < 256; ++i, p += 3)
                pixcmapAddColor(colormap, p[0], p[1], p[2]);
        } else {
            for (int i = 0; i < 16; ++i)
                pixcmapAddColor(colormap, headerPalette[3 * i], headerPalette[3 * i + 1], headerPalette[3 * i + 2]);
        }
        pixSetColormap(pix.get(), colormap);
    }

    // Leaving the palette out means that run data that is too short raises an error instead of
    // turning palette bytes into pixels. The checks above guarantee at least the 128 header bytes,
    // so the subtraction below cannot wrap.
    const size_t encodedSize = palette256 ? size - kPaletteSize : size;
    CRunReader reader(data + kHeaderSize, encodedSize - kHeaderSize, layout.Compressed);
    std::vector<uint8_t> planes(layout.BytesPerLine * size_t(layout.Planes));
    std::vector<uint8_t> row(PackedRowSize(pix.get()));
    for (int32_t y = 0; y < layout.Height; ++y) {
        reader.ReadLine(planes.data(), planes.size());
        const uint8_t* plane = planes.data();
        if (twoColours) {
            // These bits are colormap indexes, so they are copied without inversion.
            std::copy_n(plane, row.size(), row.begin());
        } else if (depth == 1) {
            // Bit 1 is white in PCX, black in the image.
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = uint8_t(~plane[i]);
        } else if (depth == 32) {
            // Three separate planes become red, green, blue triples. A fourth plane is read to
            // keep the reader in step, but not used.
            for (int32_t x = 0; x < width; ++x) {
                row[3 * x] = plane[x];
                row[3 * x + 1] = plane[layout.BytesPerLine + x];
                row[3 * x + 2] = plane[2 * layout.BytesPerLine + x];
            }
        } else if (layout.BitsPerPlane == 8) {
            std::copy_n(plane, width, row.begin());
        } else if (layout.BitsPerPlane == 4) {
            // The left pixel of a pair is in the high half: 0x5A gives index 5, then 10.
            for (int32_t x = 0; x < width; ++x)
                row[x] = uint8_t((plane[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0f);
        } else {
            // 16 colours in four bit planes: plane n gives bit n of the colour index.
            for (int32_t x = 0; x < width; ++x) {
                uint8_t index = 0;
                // For x = 10 the bit is in byte 1 of each plane, at shift 7 - 2 = 5. Set in planes
                // 0 and 2 only, it gives index 1 + 4 = 5.
                for (int p = 0; p < 4; ++p)
                    index |= uint8_t(((plane[p * layout.BytesPerLine + x / 8] >> (7 - x % 8)) & 1) << p);
                row[x] = index;
            }
        }
        UnpackRow(pix.get(), y, row.data());
    }
    return pix;
}

QByteArray EncodePcx(Pix* pix)
{
    const int depth = pixGetDepth(pix);
    const int32_t width = pixGetWidth(pix);
    const int32_t height = pixGetHeight(pix);
    // The header holds the last column and row in 16 bits.
    constexpr int32_t kMostSide = 65535;
    if (width > kMostSide || height > kMostSide)
        GenerateCheck(QStringLiteral("ERR_IMAGE_TOO_LARGE_FOR_FORMAT"), QStringLiteral("PCX"),
                      QString::number(kMostSide), QStringLiteral("%1 by %2").arg(width).arg(height));
    const int planes = depth == 32 ? 3 : 1;
    const size_t packed = depth == 1 ? (size_t(width) + 7) / 8 : size_t(width);
    // Lines are padded to an even length: 5 bytes take 6.
    const size_t bytesPerLine = (packed + 1) / 2 * 2;

    QByteArray out(kHeaderSize, '\0');
    // This pointer holds only until out grows, so the header must be finished before EncodeRuns
    // appends.
    auto* header = reinterpret_cast<uint8_t*>(out.data());
    header[0] = 0x0a;
    header[1] = 5;
    header[2] = 1;
    header[3] = depth == 1 ? 1 : 8;
    PutLe16(header + 8, uint32_t(width - 1));
    PutLe16(header + 10, uint32_t(height - 1));
    l_int32 x = 0;
    l_int32 y = 0;
    pixGetResolution(pix, &x, &y);
    PutLe16(header + 12, uint32_t(std::clamp(x, 0, 65535)));
    PutLe16(header + 14, uint32_t(std::clamp(y, 0, 65535)));
    if (depth == 1) {
        // Entry 0 black, entry 1 white.
        header[19] = header[20] = header[21] = 0xff;
    }
    header[65] = uint8_t(planes);
    PutLe16(header + 66, uint32_t(bytesPerLine));
    PutLe16(header + 68, depth == 8 ? 2 : 1);

    std::vector<uint8_t> row(PackedRowSize(pix));
    std::vector<uint8_t> line(bytesPerLine * size_t(planes), 0);
    for (int32_t row_y = 0; row_y < height; ++row_y) {
        PackRow(pix, row_y, row.data());
        if (depth == 1) {
            for (size_t i = 0; i < packed; ++i)
                line[i] = uint8_t(~row[i]);
            // Pixels past the width are white.
            if (width % 8 != 0)
                line[packed - 1] |= uint8_t(0xff >> (width % 8));
        } else if (depth == 8) {
            std::copy_n(row.begin(), width, line.begin());
        } else {
            for (int32_t column = 0; column < width; ++column)
                for (int p = 0; p < 3; ++p)
                    line[p * bytesPerLine + column] = row[3 * column + p];
        }
        for (int p = 0; p < planes; ++p)
            EncodeRuns(line.data() + p * bytesPerLine, bytesPerLine, out);
    }
    // The gray ramp has to be the very last thing written, since DecodePcx finds it by its
    // distance from the end.
    if (depth == 8) {
        out.append(char(12));
        for (int i = 0; i < 256; ++i)
            out.append(3, char(i));
    }
    return out;
}

QList<CByteRange> ReadDcxPages(const uint8_t* data, size_t size)
{
    if (size < 4 || Le32(data) != kDcxMagic)
        ThrowDamagedImage(QStringLiteral("DCX header"));
    QList<size_t> offsets;
    // The table ends at a zero entry, at the page limit or where the data ends, whichever comes
    // first.
    for (size_t at = 4; at + 4 <= size && offsets.size() < kDcxMaxPages; at += 4) {
        const uint32_t offset = Le32(data + at);
        if (offset == 0)
            break;
        // The magic and one entry already take 8 bytes, so no page can start before that.
        if (offset < 8 || offset >= size)
            ThrowDamagedImage(QStringLiteral("DCX page offset"));
        offsets.append(offset);
    }
    QList<size_t> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    QList<CByteRange> pages;
    for (const size_t offset : offsets) {
        // Pages keep the order of the table, which need not be that of the file: offsets 4100,
        // 9000, 6000 in 12000 bytes give sizes 1900, 3000, 3000. As upper_bound passes over equal
        // offsets, two entries for one place get the same range, not an empty one.
        const auto next = std::upper_bound(sorted.begin(), sorted.end(), offset);
        const size_t end = next == sorted.end() ? size : *next;
        pages.append({offset, end - offset});
    }
    return pages;
}
} // namespace Image
