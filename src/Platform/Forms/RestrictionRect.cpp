/*
 * Turns four margins, kept as exact fractions of an inch, into a pixel rectangle for one image.
 * The sides are stored in the order of their codes, so a code is also the index into the array.
 * Nothing is converted until AreaIn is called, so one rectangle serves images of different sizes
 * and resolutions.
 */
#include "Platform/Forms/RestrictionRect.h"

#include "Platform/Barcode/PageResolution.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace FormAnalyzer
{
namespace
{
// Inches to pixels, to the nearest pixel.
int64_t Pixels(const CFraction& inches, int32_t resolution)
{
    // The product is formed in double, so large numerators cannot overflow; 1/2 inch at 300 dpi
    // gives 150 pixels.
    return std::llround(double(inches.Numerator) * VexaBarcodes::AnalysisResolution(resolution) / inches.Denominator);
}

class CRestrictionRect final : public IRestrictionRect
{
public:
    CFraction GetSide(int32_t side) const override
    {
        PY_ASSERT(side >= RS_Left && side <= RS_Bottom);
        return m_sides[size_t(side)];
    }

    void SetSide(int32_t side, CFraction offset) override
    {
        PY_ASSERT(side >= RS_Left && side <= RS_Bottom);
        PY_ASSERT(offset.Denominator > 0);
        m_sides[size_t(side)] = offset;
    }

    Image::CRect AreaIn(const Image::CImageInfo& info) const override
    {
        const int64_t left = Pixels(m_sides[RS_Left], info.XResolution);
        const int64_t top = Pixels(m_sides[RS_Top], info.YResolution);
        const int64_t right = info.Width - Pixels(m_sides[RS_Right], info.XResolution);
        const int64_t bottom = info.Height - Pixels(m_sides[RS_Bottom], info.YResolution);
        // Each edge is clamped by itself and the edges are never swapped: margins of 600 pixels on
        // both sides of a width of 1000 give left 600 and right 400.
        auto clampX = [&](int64_t x) { return int32_t(std::clamp<int64_t>(x, 0, info.Width)); };
        auto clampY = [&](int64_t y) { return int32_t(std::clamp<int64_t>(y, 0, info.Height)); };
        return {clampX(left), clampY(top), clampX(right), clampY(bottom)};
    }

private:
    std::array<CFraction, 4> m_sides;
};
} // namespace

CPtr<IRestrictionRect> CreateRestrictionRect()
{
    return MakeObject<CRestrictionRect>();
}
} // namespace FormAnalyzer
