/*
 * Keeps one rectangle behind the IRegion interface; it is stored and returned as given, with no
 * check of its edges.
 */
#include "Platform/Image/Region.h"

namespace Image
{
namespace
{
class CRegion final : public IRegion
{
public:
    explicit CRegion(const CRect& rect) : m_rect(rect) {}
    CRect GetRect() const override { return m_rect; }
    void SetRect(const CRect& rect) override { m_rect = rect; }

private:
    CRect m_rect;
};
} // namespace

CPtr<IRegion> CreateRegion(const CRect& rect)
{
    return MakeObject<CRegion>(rect);
}
} // namespace Image
