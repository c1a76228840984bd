/*
 * Marks rows of evenly spaced bars that may be Postnet, without checking quiet zones or heights or
 * reading digits.
 */
#include "Platform/Barcode/PostnetLocator.h"

#include "Platform/Barcode/BarcodeTypes.h"
#include "Platform/Barcode/PostnetDecoder.h"

namespace VexaBarcodes
{
namespace
{
constexpr int32_t MinimumBars = 12;
} // namespace

// Postnet prints 22 bars to the inch, give or take a few.
CPostnetLocator::CPostnetLocator(int32_t resolution)
    : m_minimumPitch(resolution / 30), m_maximumPitch(resolution / 16 + 1)
{
}

void CPostnetLocator::Decode(const CLineReading& line, std::vector<CLineHit>& hits) const
{
    const int32_t* w = line.Widths();
    for (int32_t i = 1; i + 2 * MinimumBars <= line.Count(); i += 2) {
        const int32_t pitch = w[i] + w[i + 1];
        // At 300 dpi the pitch must be 10 to 19 pixels, around the nominal 300 / 22 = 13.6.
        if (2 * w[i + 1] < w[i] || pitch < m_minimumPitch || pitch > m_maximumPitch)
            continue;
        const int32_t bars = EvenBarCount(line, i);
        if (bars < MinimumBars)
            continue;
        hits.push_back({BT_Postnet, {}, i, i + 2 * bars - 2});
        // Skips the row, which would otherwise be reported again from its second bar.
        i += 2 * bars - 2;
    }
}
} // namespace VexaBarcodes
