#pragma once

#include "Platform/Image/PixPtr.h"

#include <cstdint>

struct Pix;

namespace Image
{
// The clockwise turn in degrees that makes the page straight, found by the methods of the deskew flags:
// black squares (a pair of solid square marks side by side), long lines, text lines; the first that finds
// a skew with confidence is taken. 0 when none does.
double FindSkewAngle(Pix* pix, int32_t deskewFlags);
// The page turned by that angle, keeping its size; a copy when nothing is found.
CPixPtr Deskew(Pix* pix, int32_t deskewFlags);
} // namespace Image
