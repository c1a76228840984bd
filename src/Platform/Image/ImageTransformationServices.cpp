/*
 * Offers the pixel operations on image objects: each method runs one operation on the image's
 * pixels and wraps the new picture through Result. The source image is not changed and nothing is
 * kept between calls. Regions are handed on as plain rectangles.
 */
#include "Platform/Image/ImageTransformationServices.h"

#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/PixOperations.h"

#include <leptonica/allheaders.h>

namespace Image
{
namespace
{
// Ownership of the pixels passes to the new image.
CPtr<IImage> Result(CPixPtr pix)
{
    return CreateImage(std::move(pix));
}

class CImageTransformationServices final : public IImageTransformationServices
{
public:
    CPtr<IImage> Rotate(const IImage& image, int32_t numerator, int32_t denominator, const CColor& fill) override
    {
        PY_ASSERT(denominator > 0);
        // Both numbers become double before the division, so 15 / 10 turns by 1.5 degrees and not
        // by 1. The Image:: qualifier is needed because the bare name would find this method and
        // hide the function.
        return Result(Image::Rotate(image.GetPix(), double(numerator) / double(denominator), fill));
    }

    CPtr<IImage> Flip(const IImage& image, TFlipDirection direction) override
    {
        return Result(Image::Flip(image.GetPix(), direction));
    }

    CPtr<IImage> Invert(const IImage& image, const IRegion* region) override
    {
        if (!region)
            return Result(Image::Invert(image.GetPix(), nullptr));
        // Kept in a local variable because the function takes a pointer, which must stay valid
        // during the call.
        const CRect rect = region->GetRect();
        return Result(Image::Invert(image.GetPix(), &rect));
    }

    CPtr<IImage> ConvertToBlackWhite(const IImage& image, int32_t threshold) override
    {
        return Result(ToBlackWhite(image.GetPix(), threshold));
    }

    CPtr<IImage> ConvertToGray(const IImage& image) override { return Result(ToGray(image.GetPix())); }

    CPtr<IImage> ConvertToColor(const IImage& image) override { return Result(ToColor(image.GetPix())); }

    CPtr<IImage> Despeckle(const IImage& image, int32_t garbageSize) override
    {
        return Result(Image::Despeckle(image.GetPix(), garbageSize));
    }

    CPtr<IImage> FillRegion(const IImage& image, const IRegion& region, const CColor& color) override
    {
        return Result(Fill(image.GetPix(), region.GetRect(), color));
    }

    CPtr<IImage> Scale(const IImage& image, double factor) override
    {
        return Result(Image::Scale(image.GetPix(), factor, factor));
    }

    CPtr<IImage> Resize(const IImage& image, int32_t width, int32_t height, int32_t resolution) override
    {
        PY_ASSERT(resolution >= 0);
        // Width and height are independent, so the proportions may change.
        CPixPtr result = ScaleToSize(image.GetPix(), width, height);
        // This writes into the fresh picture, not into the source. A resolution of 0 is allowed.
        pixSetResolution(result.get(), resolution, resolution);
        return Result(std::move(result));
    }
};
} // namespace

CPtr<IImageTransformationServices> CreateImageTransformationServices()
{
    return MakeObject<CImageTransformationServices>();
}
} // namespace Image
