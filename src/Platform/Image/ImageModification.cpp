/*
 * Keeps a crop rectangle exactly as the caller set it, unchecked; clipping to an image is left to
 * applying the modification.
 */
#include "Platform/Image/ImageModification.h"

namespace Image
{
namespace
{
class CImageModification final : public IImageModification
{
public:
    CRect GetCropRect() const override { return m_rect; }
    void SetCropRect(const CRect& rect) override { m_rect = rect; }

private:
    CRect m_rect;
};
} // namespace

CPtr<IImageModification> CreateImageModification()
{
    return MakeObject<CImageModification>();
}
} // namespace Image
