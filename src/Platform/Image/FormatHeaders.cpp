#include "Platform/Image/FormatHeaders.h"

#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/Jpeg2kCodec.h"

#include <leptonica/allheaders.h>

#include <cmath>
#include <cstring>

namespace Image
{
namespace
{
uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool StartsWith(const uint8_t* data, size_t size, const char* magic, size_t length)
{
    return size >= length && std::memcmp(data, magic, length) == 0;
}

bool IsKnownBmpHeaderSize(uint32_t size)
{
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}

CPageHeader Checked(CPageHeader header)
{
    CheckImageSize(header.Info.Width, header.Info.Height, header.Bits);
    return header;
}
} // namespace

int32_t DotsPerInchOfMetre(double dotsPerMetre)
{
    const double dpi = dotsPerMetre * 0.0254;
    return std::isfinite(dpi) && dpi >= 1 && dpi < 1e6 ? int32_t(std::lround(dpi)) : 0;
}

TFileFormat DetectFileFormat(const uint8_t* data, size_t size)
{
    if (StartsWith(data, size, "II*\0", 4) || StartsWith(data, size, "MM\0*", 4) ||
        StartsWith(data, size, "II+\0", 4) || StartsWith(data, size, "MM\0+", 4))
        return FF_Tiff;
    if (StartsWith(data, size, "\x89PNG\r\n\x1a\n", 8))
        return FF_Png;
    if (StartsWith(data, size, "\xff\xd8\xff", 3))
        return FF_Jpeg;
    if (StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6))
        return FF_Gif;
    if (StartsWith(data, size, "BM", 2) && size >= 18 && IsKnownBmpHeaderSize(Le32(data + 14)))
        return FF_Bmp;
    if (StartsWith(data, size, "\0\0\0\x0cjP  \r\n\x87\n", 12) || StartsWith(data, size, "\xff\x4f\xff\x51", 4))
        return FF_Jpeg2k;
    if (size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6' &&
        (data[2] == ' ' || data[2] == '\t' || data[2] == '\r' || data[2] == '\n' || data[2] == '#'))
        return FF_Pnm;
    if (size >= 4 && Le32(data) == 987654321u)
        return FF_Dcx;
    if (size >= 128 && data[0] == 0x0a && (data[1] == 0 || (data[1] >= 2 && data[1] <= 5)) && data[2] <= 1 &&
        (data[3] == 1 || data[3] == 2 || data[3] == 4 || data[3] == 8))
        return FF_Pcx;
    return FF_Unknown;
}

CPageHeader ReadBmpHeader(const uint8_t* data, size_t size)
{
    if (size < 26)
        ThrowDamagedImage(QStringLiteral("BMP header"));
    const uint32_t headerSize = Le32(data + 14);
    CPageHeader header;
    int64_t width = 0;
    int64_t height = 0;
    int bits = 0;
    if (headerSize == 12) {
        width = Le16(data + 18);
        height = Le16(data + 20);
        bits = Le16(data + 24);
    } else {
        if (size < 14 + 40)
            ThrowDamagedImage(QStringLiteral("BMP header"));
        width = int32_t(Le32(data + 18));
        height = int32_t(Le32(data + 22));
        bits = Le16(data + 28);
        header.Info.XResolution = DotsPerInchOfMetre(int32_t(Le32(data + 38)));
        header.Info.YResolution = DotsPerInchOfMetre(int32_t(Le32(data + 42)));
    }
    height = std::abs(height);
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        ThrowDamagedImage(QStringLiteral("BMP with %1 bits per pixel").arg(bits));
    header.Info.Width = int32_t(std::min<int64_t>(width, INT32_MAX));
    header.Info.Height = int32_t(std::min<int64_t>(height, INT32_MAX));
    header.Bits = bits <= 8 ? bits : 32;
    return Checked(header);
}

CPageHeader ReadPngHeader(const uint8_t* data, size_t size)
{
    if (size < 33 || std::memcmp(data + 12, "IHDR", 4) != 0)
        ThrowDamagedImage(QStringLiteral("PNG header"));
    CPageHeader header;
    const uint32_t width = Be32(data + 16);
    const uint32_t height = Be32(data + 20);
    const int bitDepth = data[24];
    const int colorType = data[25];
    header.Info.Width = int32_t(std::min<uint32_t>(width, INT32_MAX));
    header.Info.Height = int32_t(std::min<uint32_t>(height, INT32_MAX));
    header.Bits = colorType == 0 ? (bitDepth == 1 ? 1 : 8) : colorType == 3 ? 8 : 32;
    // The physical size comes before the pixel data, if at all.
    size_t at = 8;
    while (at + 12 <= size) {
        const uint32_t length = Be32(data + at);
        const uint8_t* type = data + at + 4;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0 || length > size - at - 12)
            break;
        if (std::memcmp(type, "pHYs", 4) == 0 && length == 9 && data[at + 16] == 1) {
            header.Info.XResolution = DotsPerInchOfMetre(Be32(data + at + 8));
            header.Info.YResolution = DotsPerInchOfMetre(Be32(data + at + 12));
        }
        at += 12 + size_t(length);
    }
    return Checked(header);
}

CPageHeader ReadGifHeader(const uint8_t* data, size_t size)
{
    if (size < 13)
        ThrowDamagedImage(QStringLiteral("GIF header"));
    size_t at = 13;
    if (data[10] & 0x80)
        at += 3 * (size_t(2) << (data[10] & 7));
    // The decoder keeps every frame: walk them all, so that their pixels can be counted beforehand.
    CPageHeader header;
    header.Bits = 8;
    int64_t totalPixels = 0;
    bool first = true;
    auto skipSubBlocks = [&] {
        while (at < size && data[at] != 0)
            at += 1 + size_t(data[at]);
        ++at;
    };
    while (at < size && data[at] != 0x3b) {
        if (data[at] == 0x21) {
            at += 2;
            skipSubBlocks();
        } else if (data[at] == 0x2c) {
            if (at + 10 > size)
                break;
            const int32_t width = Le16(data + at + 5);
            const int32_t height = Le16(data + at + 7);
            const uint8_t flags = data[at + 9];
            if (first) {
                header.Info.Width = width;
                header.Info.Height = height;
                first = false;
            }
            CheckImageSize(width, height, 8);
            totalPixels += int64_t(width) * height;
            if (totalPixels > kMaxImageBytes)
                ThrowImageTooLarge(header.Info.Width, header.Info.Height);
            at += 10;
            if (flags & 0x80)
                at += 3 * (size_t(2) << (flags & 7));
            ++at; // the code size
            skipSubBlocks();
        } else {
            break;
        }
    }
    if (first)
        ThrowDamagedImage(QStringLiteral("GIF without an image"));
    return header;
}

CPageHeader ReadJpegHeader(const uint8_t* data, size_t size)
{
    CLibraryMessages messages;
    CPageHeader header;
    l_int32 samples = 0;
    if (readHeaderMemJpeg(data, size, &header.Info.Width, &header.Info.Height, &samples, nullptr, nullptr) != 0)
        ThrowDamagedImage(messages.Text());
    l_int32 x = 0;
    l_int32 y = 0;
    if (readResolutionMemJpeg(data, size, &x, &y) == 0 && x > 0 && y > 0) {
        header.Info.XResolution = x;
        header.Info.YResolution = y;
    }
    header.Bits = samples == 1 ? 8 : 32;
    return Checked(header);
}

CPageHeader ReadPnmHeader(const uint8_t* data, size_t size)
{
    CLibraryMessages messages;
    CPageHeader header;
    l_int32 depth = 0;
    l_int32 type = 0;
    l_int32 bitsPerSample = 0;
    l_int32 samples = 0;
    if (readHeaderMemPnm(data, size, &header.Info.Width, &header.Info.Height, &depth, &type, &bitsPerSample,
                         &samples) != 0)
        ThrowDamagedImage(messages.Text());
    header.Bits = depth == 1 ? 1 : samples >= 3 ? 32 : depth > 8 ? 16 : 8;
    return Checked(header);
}

CPageHeader ReadJpeg2kHeader(const uint8_t* data, size_t size)
{
    CLibraryMessages messages;
    CPageHeader header;
    l_int32 bitsPerSample = 0;
    l_int32 samples = 0;
    l_int32 codec = 0;
    if (readHeaderMemJp2k(data, size, &header.Info.Width, &header.Info.Height, &bitsPerSample, &samples, &codec) != 0)
        ThrowDamagedImage(messages.Text());
    ReadJpeg2kResolution(data, size, header.Info.XResolution, header.Info.YResolution);
    header.Bits = samples == 1 ? 8 : 32;
    return Checked(header);
}
} // namespace Image
