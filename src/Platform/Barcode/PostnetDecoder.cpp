/*
 * Reads Postnet codes from one scan line and the bar heights around it. Decode finds a row of even
 * bars with quiet zones and a permitted count; only then does ReadDigits measure every bar across
 * the line, tell tall from short and check the digits.
 */
#include "Platform/Barcode/PostnetDecoder.h"

#include "Platform/Barcode/BarcodeTypes.h"
#include "Platform/Barcode/Symbologies.h"

#include <algorithm>
#include <cstdlib>

namespace VexaBarcodes
{
namespace
{
// 5, 6, 9 and 11 digits with their check digit.
bool IsPostnetBarCount(int32_t bars)
{
    // Five bars per digit and two frame bars: 5 digits and the check digit give 6 * 5 + 2 = 32.
    return bars == 32 || bars == 37 || bars == 52 || bars == 62;
}

bool IsAbout(int32_t width, double expected)
{
    // The extra pixel leaves room for rounding in small widths: for 2 expected pixels, 1 to 4
    // pass.
    return width >= 0.5 * expected && width <= 1.6 * expected + 1.0;
}
} // namespace

int32_t EvenBarCount(const CLineReading& line, int32_t first)
{
    const int32_t* w = line.Widths();
    const int32_t count = line.Count();
    int32_t bars = 1;
    // Each bar and space is compared with the first pair, not with its neighbour, so small changes
    // cannot add up along the row.
    while (first + 2 * bars < count && IsAbout(w[first + 2 * bars], w[first]) &&
           IsAbout(w[first + 2 * bars - 1], w[first + 1]))
        ++bars;
    return bars;
}

bool CPostnetDecoder::ReadDigits(const CLineReading& line, int32_t first, int32_t barCount, double pitch, CLineHit& hit)
{
    // Tall bars are about 2.7 pitches high, short ones about 1.1.
    const int32_t limit = int32_t(5 * pitch) + 2;
    std::vector<int32_t> up(static_cast<size_t>(barCount)), down(static_cast<size_t>(barCount));
    for (int32_t k = 0; k < barCount; ++k)
        line.BarReach(first + 2 * k, limit, up[size_t(k)], down[size_t(k)]);

    // All bars end on the base line at the bottom of the reading.
    std::vector<int32_t> sorted(down);
    // The median keeps a few odd bars from shifting the base line. It is taken from a copy because
    // `down` must stay in bar order.
    std::nth_element(sorted.begin(), sorted.begin() + barCount / 2, sorted.end());
    const int32_t base = sorted[size_t(barCount / 2)];
    const int32_t tolerance = std::max(2, int32_t(pitch / 3));
    int32_t shortest = limit * 3, tallest = 0, lowest = 0;
    for (int32_t k = 0; k < barCount; ++k) {
        // A bar that reaches the limit is too tall for Postnet at this pitch.
        if (std::abs(down[size_t(k)] - base) > tolerance || up[size_t(k)] >= limit)
            return false;
        shortest = std::min(shortest, up[size_t(k)]);
        tallest = std::max(tallest, up[size_t(k)]);
        lowest = std::max(lowest, down[size_t(k)]);
    }
    // Heights above the line: short bars reach little above it, tall ones far.
    const double shortHeight = shortest + base + 1, tallHeight = tallest + base + 1;
    // With base 6 and reaches of 5 and 25 above the line, the heights are 12 and 32, and the
    // threshold below is 15. Bars of nearly equal height are refused here.
    if (tallHeight < 1.5 * shortHeight)
        return false;
    const double threshold = (shortest + tallest) / 2.0;
    auto tall = [&](int32_t k) { return up[size_t(k)] > threshold; };
    if (!tall(0) || !tall(barCount - 1))
        return false;

    std::string& digits = hit.Text;
    digits.clear();
    int sum = 0;
    // The frame bars are left out: with 32 bars, k takes 1, 6, … 26, which makes six digits.
    for (int32_t k = 1; k + 5 < barCount; k += 5) {
        uint32_t pattern = 0;
        for (int32_t j = 0; j < 5; ++j)
            if (tall(k + j))
                pattern |= 0x10u >> j;
        const int digit = Symbology::PostnetDigit(pattern);
        if (digit < 0)
            return false;
        sum += digit;
        digits.push_back(char('0' + digit));
    }
    // For 12345 the check digit is 5: the sum is 20 and the text keeps the first five digits.
    if (sum % 10 != 0)
        return false;
    digits.pop_back();
    hit.Above = tallest;
    hit.Below = lowest;
    return true;
}

void CPostnetDecoder::Decode(const CLineReading& line, std::vector<CLineHit>& hits) const
{
    const int32_t* w = line.Widths();
    const int32_t count = line.Count();
    CLineHit hit;
    hit.Type = BT_Postnet;
    // The shortest code takes 64 runs from its first bar on: 32 bars, 31 spaces and the closing
    // space.
    for (int32_t i = 1; i + 2 * 32 <= count; i += 2) {
        const double bar = w[i];
        const double space = w[i + 1];
        const double pitch = bar + space;
        if (space < 0.5 * bar || !line.IsQuiet(i - 1, 2 * pitch))
            continue;
        const int32_t bars = EvenBarCount(line, i);
        const int32_t after = i + 2 * bars - 1;
        if (!IsPostnetBarCount(bars) || !line.IsQuiet(after, 2 * pitch) || !ReadDigits(line, i, bars, pitch, hit))
            continue;
        hit.FirstRun = i;
        hit.LastRun = after - 1;
        hits.push_back(hit);
        // Continues at the next bar, so that the closing space can also be the quiet zone before
        // another code.
        i = after - 1;
    }
}
} // namespace VexaBarcodes
