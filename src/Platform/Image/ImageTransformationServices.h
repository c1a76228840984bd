#pragma once

#include "Platform/Image/Color.h"
#include "Platform/Image/Image.h"
#include "Platform/Image/Region.h"
#include "Platform/Objects/Object.h"

#include <cstdint>

namespace Image
{
enum TFlipDirection : int32_t
{
    FD_Horizontal = 0, // left and right change places
    FD_Vertical = 1,   // top and bottom change places
};

// Operations that make a new image of an image ("Image.ImageTransformationServices"). Each keeps the
// resolution, except where it says otherwise. Regions are clipped to the image.
class IImageTransformationServices : public virtual IObject
{
public:
    // Turns clockwise by numerator / denominator degrees (the denominator positive). Multiples of 90 are
    // exact turns that exchange the two resolutions; other angles enlarge the image to hold all of it, and
    // the corners brought in take the fill colour (a black and white image: white for a light colour).
    virtual CPtr<IImage> Rotate(const IImage& image, int32_t numerator, int32_t denominator, const CColor& fill) = 0;
    virtual CPtr<IImage> Flip(const IImage& image, TFlipDirection direction) = 0;
    // Null inverts the whole image.
    virtual CPtr<IImage> Invert(const IImage& image, const IRegion* region) = 0;
    // Black where the gray level is below the threshold (0 to 255).
    virtual CPtr<IImage> ConvertToBlackWhite(const IImage& image, int32_t threshold) = 0;
    virtual CPtr<IImage> ConvertToGray(const IImage& image) = 0;
    virtual CPtr<IImage> ConvertToColor(const IImage& image) = 0;
    // Removes black specks whose width and height are both at most the garbage size in pixels; 0 or less
    // takes a hundredth of an inch. Gray and colour images lose the specks their black and white form shows.
    virtual CPtr<IImage> Despeckle(const IImage& image, int32_t garbageSize) = 0;
    virtual CPtr<IImage> FillRegion(const IImage& image, const IRegion& region, const CColor& color) = 0;
    // Scales both sides by the factor (positive); the resolution stays, so the page grows or shrinks.
    virtual CPtr<IImage> Scale(const IImage& image, double factor) = 0;
    // Resamples to the width and height in pixels and gives the image the resolution on both axes.
    virtual CPtr<IImage> Resize(const IImage& image, int32_t width, int32_t height, int32_t resolution) = 0;
};

CPtr<IImageTransformationServices> CreateImageTransformationServices();
} // namespace Image
