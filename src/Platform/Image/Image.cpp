/*
 * Wraps Leptonica pixels as an image object. CreateImage normalises them first, and the object
 * then owns them and works out its colour type and size from them at each call.
 */
#include "Platform/Image/Image.h"

#include "Platform/Image/PixOperations.h"

namespace Image
{
namespace
{
class CImage final : public IImage
{
public:
    explicit CImage(CPixPtr pix) : m_pix(std::move(pix)) {}

    TColorType GetColorType() const override { return ColorTypeOf(m_pix.get()); }
    CImageInfo GetImageInfo() const override { return InfoOf(m_pix.get()); }
    Pix* GetPix() const override { return m_pix.get(); }

private:
    CPixPtr m_pix;
};
} // namespace

CPtr<IImage> CreateImage(CPixPtr pix)
{
    return MakeObject<CImage>(NormalisePix(std::move(pix)));
}
} // namespace Image
