#pragma once

#include "Platform/Image/Rect.h"

#include <cstdint>
#include <vector>

struct Pix;

namespace VexaBarcodes
{
// The places where a compact symbol may lie on a black-and-white image: the groups of black that remain
// after closing gaps of up to `gap` pixels, at least `minimumSide` pixels on either side and at most four
// and a half times as long as wide (rectangular DataMatrix symbols). Lines of text close into longer bands.
std::vector<Image::CRect> FindCompactBlobs(Pix* binary, int32_t gap, int32_t minimumSide);
} // namespace VexaBarcodes
