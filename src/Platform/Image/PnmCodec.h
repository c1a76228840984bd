#pragma once

#include "Platform/Image/FormatHeaders.h"
#include "Platform/Image/PixPtr.h"

#include <cstddef>
#include <cstdint>

// Netpbm pictures: bitmaps, gray maps and pixmaps (P1 to P6), plain and raw, with comments anywhere in the
// header and samples of up to 16 bits (most significant byte first), brought to 8 bits.
namespace Image
{
CPageHeader ReadPnmHeader(const uint8_t* data, size_t size);
CPixPtr DecodePnm(const uint8_t* data, size_t size);
} // namespace Image
