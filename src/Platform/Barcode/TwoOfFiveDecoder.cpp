/*
 * Reads two-of-five symbols from the runs of one scan line. Decode tries each bar as the start of
 * a symbol and calls the reader of each wanted type in turn until one succeeds. A reader takes the
 * narrow widths from the start pattern, then walks digit by digit until it meets a stop pattern
 * with a quiet zone behind it. The readers collect the widths in a CWidthStats, by which Decode
 * judges symbols that have no check digit to vouch for them. Bars have odd run indices, and each
 * step of a reader is an even number of runs, so its position stays on a bar.
 */
#include "Platform/Barcode/TwoOfFiveDecoder.h"

#include "Platform/Barcode/BarcodeTypes.h"
#include "Platform/Barcode/ElementWidths.h"
#include "Platform/Barcode/Symbologies.h"

#include <initializer_list>

namespace VexaBarcodes
{
namespace
{
// The starts of this family are weak patterns, so the quiet zones and the lengths are asked for in full.
constexpr double QuietZone = 7.0;
constexpr double WideRatio = 1.7;
constexpr double WideAtLeast = 1.5; // a wide start or stop element, in narrow widths
constexpr double NarrowAtMost = 1.5;
constexpr size_t MinimumInterleavedDigits = 4;
constexpr size_t MinimumDigits = 3;

// Accepts 0.4 to 1.5 narrow widths: for a narrow width of 4 that is 2 to 6 pixels.
bool IsNarrow(int32_t width, double narrow)
{
    return width <= NarrowAtMost * narrow && 2.5 * width >= narrow;
}

// Accepts 1.5 to 4.5 narrow widths, 6 to 18 pixels for a narrow width of 4. The ranges touch, so 6
// pixels pass as either; a start or stop is told by its whole pattern.
bool IsWide(int32_t width, double narrow)
{
    return width >= WideAtLeast * narrow && width <= 4.5 * narrow;
}

// The narrow widths of bars and of spaces, taken apart from a start pattern: ink spread makes bars wider
// and spaces narrower.
struct CNarrow
{
    double Bar = 0.0;
    double Space = 0.0;

    // UniformMean reports failure as 0, so this is also the test that the start pattern was even
    // enough.
    bool IsValid() const { return Bar > 0.0 && Space > 0.0; }
    double Mean() const { return (Bar + Space) / 2.0; }
};

// The mean of the widths at the indices when they are all about that wide, else 0.
double UniformMean(const int32_t* widths, std::initializer_list<int32_t> indices)
{
    double sum = 0;
    for (const int32_t i : indices)
        sum += widths[i];
    // Widths 2 and 3 have the mean 2.5 and pass; 2 and 8 have the mean 5, where 8 exceeds the
    // limit of 7.5, and give 0.
    const double mean = sum / double(indices.size());
    for (const int32_t i : indices)
        if (!IsNarrow(widths[i], mean))
            return 0.0;
    return mean;
}

CNarrow NarrowOf(const int32_t* widths, std::initializer_list<int32_t> bars, std::initializer_list<int32_t> spaces)
{
    return {UniformMean(widths, bars), UniformMean(widths, spaces)};
}

// Reads a two-of-five digit from five elements, one every `stride` runs.
int Digit(const int32_t* widths, int32_t stride, CWidthStats& stats, bool bars)
{
    uint32_t pattern = 0;
    if (!ClassifyWidest(widths, 5, stride, 2, pattern))
        return -1;
    // The first element is bit 4, as in the TwoOfFive table: 00110 marks the third and fourth as
    // wide and reads as 0. The widths are counted even if no digit matches; the readers then give
    // up, and the next one resets the statistics.
    for (int32_t k = 0; k < 5; ++k)
        stats.Add(widths[k * stride], (pattern >> (4 - k)) & 1u, bars);
    return Symbology::TwoOfFiveDigit(pattern);
}
} // namespace

CTwoOfFiveDecoder::CTwoOfFiveDecoder(uint32_t types) : m_types(types)
{
}

int32_t CTwoOfFiveDecoder::ReadInterleaved(const CLineReading& line, int32_t first, std::string& digits,
                                           CWidthStats& stats)
{
    // Start: narrow bar, space, bar, space. Stop: wide bar, narrow space, narrow bar.
    const int32_t* w = line.Widths();
    // The caller must make sure that the four start elements exist; Decode does so by its loop
    // bound.
    const int32_t count = line.Count();
    const CNarrow narrow = NarrowOf(w, {first, first + 2}, {first + 1, first + 3});
    if (!narrow.IsValid() || !line.IsQuiet(first - 1, QuietZone * narrow.Mean()))
        return -1;
    stats = {};
    for (int32_t k = 0; k < 4; ++k)
        stats.Add(w[first + k], false, k % 2 == 0);
    digits.clear();
    // The bound leaves room for the three stop elements and the quiet run behind them.
    for (int32_t pos = first + 4; pos + 3 < count;) {
        // The stop is tested before a digit pair, because a pair can begin with the same wide,
        // narrow, narrow elements. The quiet zone tells them apart.
        if (IsWide(w[pos], narrow.Bar) && IsNarrow(w[pos + 1], narrow.Space) && IsNarrow(w[pos + 2], narrow.Bar) &&
            line.IsQuiet(pos + 3, QuietZone * narrow.Mean())) {
            stats.Add(w[pos], true, true);
            return stats.IsConsistent(WideRatio) && digits.size() >= MinimumInterleavedDigits ? pos + 3 : -1;
        }
        // A pair takes ten runs, and at least one more must follow it.
        if (pos + 10 >= count)
            return -1;
        // The two digits are interleaved: the first lies in the bars at pos, pos + 2 up to pos +
        // 8, the second in the spaces one run later.
        const int barDigit = Digit(w + pos, 2, stats, true);
        const int spaceDigit = Digit(w + pos + 1, 2, stats, false);
        if (barDigit < 0 || spaceDigit < 0)
            return -1;
        digits.push_back(char('0' + barDigit));
        digits.push_back(char('0' + spaceDigit));
        pos += 10;
    }
    return -1;
}

// The flag `iata` selects start and stop only; the digits in between are read alike.
int32_t CTwoOfFiveDecoder::ReadBarsOnly(const CLineReading& line, int32_t first, bool iata, std::string& digits,
                                        CWidthStats& stats)
{
    // Industrial: start wide, wide, narrow bar; stop wide, narrow, wide bar. IATA: start narrow, narrow bar;
    // stop wide, narrow bar. All spaces are narrow.
    const int32_t* w = line.Widths();
    const int32_t count = line.Count();
    // The Industrial start takes six runs, and the first digit begins at the seventh.
    if (first + 6 >= count)
        return -1;
    // The Industrial start has a single narrow bar, which is its own mean, so its evenness proves
    // nothing. The two wide bars are therefore checked against it below.
    const CNarrow narrow = iata ? NarrowOf(w, {first, first + 2}, {first + 1, first + 3})
                                : NarrowOf(w, {first + 4}, {first + 1, first + 3, first + 5});
    if (!narrow.IsValid() || !line.IsQuiet(first - 1, QuietZone * narrow.Mean()))
        return -1;
    stats = {};
    if (!iata) {
        if (!IsWide(w[first], narrow.Bar) || !IsWide(w[first + 2], narrow.Bar))
            return -1;
        stats.Add(w[first], true, true);
        stats.Add(w[first + 2], true, true);
    }
    digits.clear();
    for (int32_t pos = first + (iata ? 4 : 6); pos + 3 < count;) {
        // Only the Industrial stop needs a bounds check of its own: it has five elements, and the
        // loop guarantees room for three and the quiet run.
        const bool stop = iata
                              ? IsWide(w[pos], narrow.Bar) && IsNarrow(w[pos + 1], narrow.Space) &&
                                    IsNarrow(w[pos + 2], narrow.Bar) && line.IsQuiet(pos + 3, QuietZone * narrow.Mean())
                              : pos + 5 < count && IsWide(w[pos], narrow.Bar) && IsNarrow(w[pos + 1], narrow.Space) &&
                                    IsNarrow(w[pos + 2], narrow.Bar) && IsNarrow(w[pos + 3], narrow.Space) &&
                                    IsWide(w[pos + 4], narrow.Bar) && line.IsQuiet(pos + 5, QuietZone * narrow.Mean());
        if (stop) {
            stats.Add(w[pos], true, true);
            return stats.IsConsistent(WideRatio) && digits.size() >= MinimumDigits ? pos + (iata ? 3 : 5) : -1;
        }
        if (pos + 10 >= count)
            return -1;
        // The odd offsets are the spaces, and offset 9 is the gap to the next character. They
        // carry no data, so a wide one means that this is not such a symbol.
        for (int32_t k = 1; k < 10; k += 2)
            if (!IsNarrow(w[pos + k], narrow.Space))
                return -1;
        const int digit = Digit(w + pos, 2, stats, true);
        if (digit < 0)
            return -1;
        digits.push_back(char('0' + digit));
        pos += 10;
    }
    return -1;
}

int32_t CTwoOfFiveDecoder::ReadMatrix(const CLineReading& line, int32_t first, std::string& digits, CWidthStats& stats)
{
    // Start: wide bar, then narrow space, bar, space, bar, space. Stop: the same without the last space.
    // Each digit is bar-space-bar-space-bar followed by a narrow space.
    const int32_t* w = line.Widths();
    const int32_t count = line.Count();
    if (first + 6 >= count)
        return -1;
    // The wide first bar is left out of the means and then measured against them.
    const CNarrow narrow = NarrowOf(w, {first + 2, first + 4}, {first + 1, first + 3, first + 5});
    if (!narrow.IsValid() || !IsWide(w[first], narrow.Bar) || !line.IsQuiet(first - 1, QuietZone * narrow.Mean()))
        return -1;
    stats = {};
    stats.Add(w[first], true, true);
    digits.clear();
    for (int32_t pos = first + 6; pos + 5 < count;) {
        // Start and stop look alike up to the fifth element. The stop is accepted where a quiet
        // zone takes the place of the narrow space that would follow a digit.
        if (IsWide(w[pos], narrow.Bar) && IsNarrow(w[pos + 1], narrow.Space) && IsNarrow(w[pos + 2], narrow.Bar) &&
            IsNarrow(w[pos + 3], narrow.Space) && IsNarrow(w[pos + 4], narrow.Bar) &&
            line.IsQuiet(pos + 5, QuietZone * narrow.Mean()))
            return stats.IsConsistent(WideRatio) && digits.size() >= MinimumDigits ? pos + 5 : -1;
        if (!IsNarrow(w[pos + 5], narrow.Space))
            return -1;
        uint32_t pattern = 0;
        // Stride 1 takes bars and spaces together, five runs in a row; the sixth is the gap
        // checked above.
        if (!ClassifyWidest(w + pos, 5, 1, 2, pattern))
            return -1;
        const int digit = Symbology::TwoOfFiveDigit(pattern);
        if (digit < 0)
            return -1;
        stats.AddPattern(w + pos, 5, pattern);
        digits.push_back(char('0' + digit));
        pos += 6;
    }
    return -1;
}

void CTwoOfFiveDecoder::Decode(const CLineReading& line, std::vector<CLineHit>& hits) const
{
    const bool interleaved = m_types & (BT_Interleaved25 | BT_CheckInterleaved25);
    std::string digits;
    CWidthStats stats;
    // Odd indices are bars. The bound guarantees the reads of the start patterns; the readers
    // check for more where they need it.
    for (int32_t i = 1; i + 7 < line.Count(); i += 2) {
        if (!line.MayFollowQuiet(i, 1.8)) // quiet zone of 7 narrow, elements up to 3.5
            continue;
        CLineHit hit;
        int32_t end = -1;
        // A successful interleaved reading ends the chain, even if it leaves the type at 0 because
        // only checked symbols are wanted and the check digit is wrong.
        if (interleaved && (end = ReadInterleaved(line, i, digits, stats)) >= 0) {
            const int32_t length = int32_t(digits.size());
            // When both types are wanted, a matching check digit wins: "1236" becomes a checked
            // symbol with the text "123", as 123 yields 6.
            if ((m_types & BT_CheckInterleaved25) &&
                Symbology::Interleaved25CheckDigit(digits.data(), length - 1) == digits.back() - '0') {
                hit.Type = BT_CheckInterleaved25;
                digits.pop_back();
            } else if (m_types & BT_Interleaved25) {
                hit.Type = BT_Interleaved25;
            }
        } else if ((m_types & BT_Industrial25) && (end = ReadBarsOnly(line, i, false, digits, stats)) >= 0) {
            hit.Type = BT_Industrial25;
        } else if ((m_types & BT_IATA25) && (end = ReadBarsOnly(line, i, true, digits, stats)) >= 0) {
            hit.Type = BT_IATA25;
        } else if ((m_types & BT_Matrix25) && (end = ReadMatrix(line, i, digits, stats)) >= 0) {
            hit.Type = BT_Matrix25;
        }
        if (hit.Type == 0)
            continue;
        if (hit.Type != BT_CheckInterleaved25) {
            // The readers measured the quiet zones by the start pattern alone; here the module
            // from the statistics of the whole symbol is used.
            const double quiet = QuietZone * stats.Module();
            if (!stats.IsUniform(hit.Type == BT_Matrix25 ? TightWidths : EvenWidths) || !line.IsQuiet(i - 1, quiet) ||
                !line.IsQuiet(end, quiet))
                continue;
        }
        hit.Text = digits;
        hit.FirstRun = i;
        hit.LastRun = end - 1;
        hits.push_back(std::move(hit));
        // The search goes on behind the symbol: with four interleaved digits from run 1, `end` is
        // 28, and the loop's step of 2 leads from 27 to the bar at 29.
        i = end - 1;
    }
}
} // namespace VexaBarcodes
