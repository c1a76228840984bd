#pragma once

#include "Platform/Image/FormatHeaders.h"
#include "Platform/Image/PixPtr.h"

#include <cstddef>
#include <cstdint>

// Windows and OS/2 bitmaps: the OS/2 1.x header (palette of 3-byte entries) and the Windows and OS/2 2.x
// headers; 1, 4 and 8 bits with a palette, plain or run-length coded (RLE4, RLE8); 16 and 32 bits with
// their bit fields (5-5-5 unless the file says otherwise) and 24 bits. Where the bit fields give an
// alpha channel, the picture is put on white.
namespace Image
{
CPageHeader ReadBmpHeader(const uint8_t* data, size_t size);
CPixPtr DecodeBmp(const uint8_t* data, size_t size);
} // namespace Image
