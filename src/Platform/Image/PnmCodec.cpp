/*
 * Turns a Netpbm file held in memory into a page header or a decoded picture. LayoutOf reads the
 * header fields and finds where the raster starts; ReadPnmHeader turns them into a CPageHeader and
 * checks the size. DecodePnm calls both before it allocates the picture, then builds one packed
 * row at a time and hands it to UnpackRow. Plain rasters come through a CNumberReader that only
 * moves forward, raw ones are addressed by row offset.
 */
#include "Platform/Image/PnmCodec.h"

#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/PixRows.h"

#include <leptonica/allheaders.h>

#include <vector>

namespace Image
{
namespace
{
struct CPnmLayout
{
    char Kind = 0; // '1' to '6'
    int64_t Width = 0;
    int64_t Height = 0;
    // Stays 1 for bitmaps, whose header has no such field.
    uint32_t MaxValue = 1;
    size_t RasterAt = 0;

    bool Plain() const { return Kind <= '3'; }
    bool Bitmap() const { return Kind == '1' || Kind == '4'; }
    int Samples() const { return Kind == '3' || Kind == '6' ? 3 : 1; }
};

bool IsSpace(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads the numbers of the header and of plain rasters, skipping white space and comments.
class CNumberReader
{
public:
    CNumberReader(const uint8_t* data, size_t size, size_t at) : m_data(data), m_size(size), m_at(at) {}

    // Reads one decimal number and stops behind its last digit. The limit is tested after each
    // digit, so value cannot overflow however many digits follow: with most 255, "256" is refused
    // at the 6, while "0255" passes as 255.
    uint32_t Next(const char* what, uint32_t most)
    {
        SkipSpaceAndComments();
        if (m_at >= m_size || m_data[m_at] < '0' || m_data[m_at] > '9')
            ThrowDamagedImage(QStringLiteral("PNM %1").arg(QLatin1String(what)));
        uint64_t value = 0;
        while (m_at < m_size && m_data[m_at] >= '0' && m_data[m_at] <= '9') {
            value = value * 10 + (m_data[m_at++] - '0');
            if (value > most)
                ThrowDamagedImage(QStringLiteral("PNM %1 out of range").arg(QLatin1String(what)));
        }
        return uint32_t(value);
    }
    // One digit 0 or 1 of a plain bitmap, which need not be separated.
    uint32_t NextBit()
    {
        SkipSpaceAndComments();
        if (m_at >= m_size || (m_data[m_at] != '0' && m_data[m_at] != '1'))
            ThrowDamagedImage(QStringLiteral("PNM bitmap data"));
        return uint32_t(m_data[m_at++] - '0');
    }
    size_t Position() const { return m_at; }

private:
    // A comment ends before its line break, which the next pass skips as white space. Running out
    // of data is no error here; the callers test the position again.
    void SkipSpaceAndComments()
    {
        while (m_at < m_size) {
            if (m_data[m_at] == '#') {
                while (m_at < m_size && m_data[m_at] != '\n' && m_data[m_at] != '\r')
                    ++m_at;
            } else if (IsSpace(m_data[m_at])) {
                ++m_at;
            } else {
                break;
            }
        }
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_at;
};

CPnmLayout LayoutOf(const uint8_t* data, size_t size)
{
    if (size < 3 || data[0] != 'P' || data[1] < '1' || data[1] > '6')
        ThrowDamagedImage(QStringLiteral("PNM header"));
    CPnmLayout layout;
    layout.Kind = char(data[1]);
    CNumberReader numbers(data, size, 2);
    layout.Width = numbers.Next("width", INT32_MAX);
    layout.Height = numbers.Next("height", INT32_MAX);
    if (!layout.Bitmap()) {
        layout.MaxValue = numbers.Next("maximum value", 65535);
        if (layout.MaxValue == 0)
            ThrowDamagedImage(QStringLiteral("PNM maximum value"));
    }
    // One white-space character ends the header.
    layout.RasterAt = numbers.Position();
    if (layout.RasterAt >= size || !IsSpace(data[layout.RasterAt]))
        ThrowDamagedImage(QStringLiteral("PNM header end"));
    // Exactly one is skipped, as a raw raster may itself begin with a byte such as 10 that looks
    // like white space.
    ++layout.RasterAt;
    return layout;
}
} // namespace

CPageHeader ReadPnmHeader(const uint8_t* data, size_t size)
{
    const CPnmLayout layout = LayoutOf(data, size);
    CPageHeader header;
    header.Info.Width = int32_t(layout.Width);
    header.Info.Height = int32_t(layout.Height);
    header.Bits = layout.Bitmap() ? 1 : layout.Samples() == 3 ? 32 : 8;
    CheckImageSize(layout.Width, layout.Height, header.Bits);
    return header;
}

CPixPtr DecodePnm(const uint8_t* data, size_t size)
{
    // Comes first because it checks the size, before pixCreate asks for memory.
    const CPageHeader header = ReadPnmHeader(data, size);
    const CPnmLayout layout = LayoutOf(data, size);
    const int32_t width = header.Info.Width;
    const int32_t height = header.Info.Height;
    CPixPtr pix(pixCreate(width, height, header.Bits));
    if (!pix)
        ThrowMemoryException();
    const size_t samplesPerRow = size_t(width) * size_t(layout.Samples());
    const size_t sampleBytes = layout.MaxValue > 255 ? 2 : 1;
    // A bitmap 10 pixels wide takes 2 bytes a row; a raw pixmap of that width with 16-bit samples
    // takes 10 * 3 * 2 = 60.
    const size_t rawRowBytes = layout.Bitmap() ? (size_t(width) + 7) / 8 : samplesPerRow * sampleBytes;
    // Lets the loop below read raw rows without bounds tests. Plain rasters have no fixed length;
    // their reader notices the end itself.
    if (!layout.Plain() && rawRowBytes * size_t(height) > size - layout.RasterAt)
        ThrowDamagedImage(QStringLiteral("PNM data ends early"));

    const uint32_t most = layout.MaxValue;
    // Scales to 0..255 with rounding: for a maximum of 15, the sample 7 gives (1785 + 7) / 15 =
    // 119. LayoutOf has refused a maximum of 0.
    auto toByte = [most](uint32_t value) {
        if (value > most)
            ThrowDamagedImage(QStringLiteral("PNM sample above the maximum value"));
        return uint8_t(most == 255 ? value : (value * 255 + most / 2) / most);
    };
    // One reader serves all rows, so its position carries over from each row to the next.
    CNumberReader numbers(data, size, layout.RasterAt);
    std::vector<uint8_t> row(PackedRowSize(pix.get()));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* raw = data + layout.RasterAt + size_t(y) * rawRowBytes;
        if (layout.Bitmap()) {
            if (layout.Plain()) {
                // The bits are ORed in, so those of the row before must go first. Pixel 10 lands
                // in byte 1 at shift 5.
                std::fill(row.begin(), row.end(), 0);
                for (int32_t x = 0; x < width; ++x)
                    row[size_t(x) / 8] |= uint8_t(numbers.NextBit() << (7 - x % 8));
            } else {
                std::copy_n(raw, row.size(), row.begin());
            }
        } else {
            for (size_t i = 0; i < samplesPerRow; ++i) {
                uint32_t value = 0;
                // 65535 only bounds the parsing; toByte holds the sample to the file's own
                // maximum.
                if (layout.Plain())
                    value = numbers.Next("sample", 65535);
                else
                    value = sampleBytes == 2 ? uint32_t(raw[2 * i] << 8 | raw[2 * i + 1]) : raw[i];
                row[i] = toByte(value);
            }
        }
        UnpackRow(pix.get(), y, row.data());
    }
    return pix;
}
} // namespace Image
