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
// Shrinks by 2, 4 or 8 in both directions as for previews: each pixel is the mean of the block of pixels it
// stands for (see CRowReducer), and black and white becomes gray. The resolution is divided by the
// reduction.
CPixPtr ReducePix(Pix* pix, int32_t reduction);
// Previews: the reduction (1, 2, 4 or 8) by which an image may be shrunk before it is scaled to the size,
// halving while the scaling that is left still reduces by more than 0.7, so that it smooths rather than
// samples; and that scaling of an image so shrunk (black and white becoming gray), which after a reduction
// is the smoothing of the strong reductions of ScaleToSize: a preview of a shrunk image has the pixels of a
// preview of the whole one.
int32_t PreviewReduction(const CImageInfo& image, int32_t width, int32_t height);
CPixPtr ScalePreview(Pix* pix, int32_t reduction, int32_t width, int32_t height);
// The resolution of an image shrunk by the reduction; 0 (none) stays.
int32_t ReducedResolution(int32_t resolution, int32_t reduction);
// The part of the image in the rectangle (clipped to the image); an empty part is refused.
CPixPtr Crop(Pix* pix, const CRect& area);

// The value of a fill colour in an image of the pixel's form.
uint32_t PixelValue(const Pix* pix, const CColor& color);
} // namespace Image
