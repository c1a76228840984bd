#pragma once

#include "Platform/Image/Color.h"
#include "Platform/Image/Image.h"
#include "Platform/Image/PixPtr.h"
#include "Platform/Image/Rect.h"

#include <cstdint>

// The pixel work behind the image objects, on Leptonica images in the three forms of IImage::GetPix.
// Every function makes a new image and keeps the resolution unless it says otherwise; a failure of
// Leptonica raises "ERR_IMAGE_OPERATION_FAILED" with its text.
namespace Image
{
// Brings any Leptonica image into one of the three forms (see CreateImage).
CPixPtr NormalisePix(CPixPtr pix);
TColorType ColorTypeOf(const Pix* pix);
CImageInfo InfoOf(const Pix* pix);

CPixPtr CopyPix(Pix* pix);
// Black where the gray level is below the threshold (0 to 255).
CPixPtr ToBlackWhite(Pix* pix, int32_t threshold);
CPixPtr ToGray(Pix* pix);
CPixPtr ToColor(Pix* pix);
CPixPtr ToColorType(Pix* pix, TColorType type);

// Turns clockwise by the angle in degrees. Multiples of 90 are exact turns that exchange the
// resolutions; other angles enlarge the image so that nothing is cut off, and the corners brought in
// take the fill colour.
CPixPtr Rotate(Pix* pix, double degrees, const CColor& fill);
// Turns clockwise by a small angle keeping the size; what is brought in is white.
CPixPtr Straighten(Pix* pix, double degrees);
// Direction 0 mirrors left and right, 1 top and bottom.
CPixPtr Flip(Pix* pix, int32_t direction);
// Inverts the part of the image in the rectangle; null inverts all of it.
CPixPtr Invert(Pix* pix, const CRect* area);
CPixPtr Fill(Pix* pix, const CRect& area, const CColor& color);
// Removes black specks whose width and height are both at most the garbage size; a size of 0 or less
// takes a hundredth of an inch. With areas, only specks that lie in one of them go.
CPixPtr Despeckle(Pix* pix, int32_t garbageSize, const CRect* areas = nullptr, int areaCount = 0);
// Scales by the factors; the resolution stays.
CPixPtr Scale(Pix* pix, double xFactor, double yFactor);
CPixPtr ScaleToSize(Pix* pix, int32_t width, int32_t height);
// The part of the image in the rectangle (clipped to the image); an empty part is refused.
CPixPtr Crop(Pix* pix, const CRect& area);

// The value of a fill colour in an image of the pixel's form.
uint32_t PixelValue(const Pix* pix, const CColor& color);
} // namespace Image
