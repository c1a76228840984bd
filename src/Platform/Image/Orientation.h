#pragma once

#include "Platform/Image/PixPtr.h"

#include <cstdint>

// Where the stored rows and columns of a picture belong, in the codes of TIFF's Orientation tag, which the
// EXIF data of JPEG files share: 1 rows top down and columns left to right, 2 mirrored, 3 turned by 180
// degrees, 4 upside down, 5 transposed, 6 to be turned clockwise, 7 transverse, 8 to be turned
// counter-clockwise.
namespace Image
{
// The code itself when it is one of the eight, else 1.
int ValidOrientation(int orientation);
// Whether showing the picture upright exchanges its width and height (codes 5 to 8).
bool OrientationSwapsSides(int orientation);
// The picture upright.
CPixPtr ApplyOrientation(CPixPtr pix, int orientation);
} // namespace Image
