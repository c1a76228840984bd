/*
 * Finds PDF417 start patterns on a scan line and works out where their symbols may lie. Decode
 * scales eight runs to the pattern's total width and compares each with its nominal share.
 */
#include "Platform/Barcode/Pdf417Locator.h"

#include "Platform/Barcode/BarcodeTypes.h"

#include <cmath>

namespace VexaBarcodes
{
namespace
{
constexpr int32_t StartModules[8] = {8, 1, 1, 1, 1, 1, 1, 3};
// The sum of StartModules: 8 + 6 * 1 + 3.
constexpr int32_t StartWidth = 17;
} // namespace

void CPdf417Locator::Decode(const CLineReading& line, std::vector<CLineHit>& hits) const
{
    const int32_t* w = line.Widths();
    for (int32_t i = 1; i + 8 < line.Count(); i += 2) {
        // The wide first bar comes first: most places fail here.
        if (w[i] < 8 || w[i] < 4 * w[i + 1])
            continue;
        int32_t total = 0;
        for (int32_t k = 0; k < 8; ++k)
            total += w[i + k];
        const double module = double(total) / StartWidth;
        bool valid = module >= 1.0 && line.IsQuiet(i - 1, 2 * module);
        // With modules of 3 pixels the first bar may be 21.5 to 26.5 pixels wide.
        for (int32_t k = 0; k < 8 && valid; ++k)
            valid = std::abs(w[i + k] - StartModules[k] * module) <= 0.5 * module + 1.0;
        // The hit ends at the last bar, without the three-module space.
        if (valid)
            hits.push_back({BT_PDF417, {}, i, i + 6});
    }
}

// Length is measured along the reading direction, hence Height for vertical readings. The far end
// gets no margin, and nothing is clipped to the page.
Image::CRect Pdf417Area(const Image::CRect& pattern, uint32_t orientation, int32_t margin)
{
    const Image::CRect& p = pattern;
    switch (orientation) {
    case BO_LeftToRight:
        return {p.Left - margin, p.Top - margin, p.Left + 35 * p.Width(), p.Bottom + margin};
    case BO_RightToLeft:
        return {p.Right - 35 * p.Width(), p.Top - margin, p.Right + margin, p.Bottom + margin};
    case BO_TopToDown:
        return {p.Left - margin, p.Top - margin, p.Right + margin, p.Top + 35 * p.Height()};
    default:
        return {p.Left - margin, p.Bottom - 35 * p.Height(), p.Right + margin, p.Bottom + margin};
    }
}
} // namespace VexaBarcodes
