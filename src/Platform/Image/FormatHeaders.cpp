/*
 * Recognises a file's format by its first bytes and turns densities per metre into dots per inch.
 * DetectFileFormat tries the signatures in turn and the first match wins. Each test checks the
 * size before it reads, so empty or short data ends as FF_Unknown.
 */
#include "Platform/Image/FormatHeaders.h"

#include "Platform/Image/ByteOrder.h"

#include <cmath>
#include <cstring>

namespace Image
{
namespace
{
// The length is passed because some signatures contain zero bytes, where a string comparison would
// stop.
bool StartsWith(const uint8_t* data, size_t size, const char* magic, size_t length)
{
    return size >= length && std::memcmp(data, magic, length) == 0;
}

bool IsKnownBmpHeaderSize(uint32_t size)
{
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}
} // namespace

int32_t DotsPerInchOfMetre(double dotsPerMetre)
{
    // 11811 dots per metre make 299.9994 and round to 300; 30 make 0.762, which is below 1 and
    // gives 0.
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
    // Two letters could also begin a text, so the header size at offset 14 must be a known one;
    // reading it takes 18 bytes.
    if (StartsWith(data, size, "BM", 2) && size >= 18 && IsKnownBmpHeaderSize(Le32(data + 14)))
        return FF_Bmp;
    if (StartsWith(data, size, "\0\0\0\x0cjP  \r\n\x87\n", 12) || StartsWith(data, size, "\xff\x4f\xff\x51", 4))
        return FF_Jpeg2k;
    if (size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6' &&
        (data[2] == ' ' || data[2] == '\t' || data[2] == '\r' || data[2] == '\n' || data[2] == '#'))
        return FF_Pnm;
    if (size >= 4 && Le32(data) == 987654321u)
        return FF_Dcx;
    // One byte is a weak signature, so the version, encoding and bits per pixel must be plausible
    // too.
    if (size >= 128 && data[0] == 0x0a && (data[1] == 0 || (data[1] >= 2 && data[1] <= 5)) && data[2] <= 1 &&
        (data[3] == 1 || data[3] == 2 || data[3] == 4 || data[3] == 8))
        return FF_Pcx;
    return FF_Unknown;
}

} // namespace Image
