#pragma once

#include <cstdint>

// Helpers of the decoders for sorting bar and space widths into narrow and wide.
namespace VexaBarcodes
{
// Takes `count` widths (every `stride`-th from `widths`) and marks the `wideCount` widest as wide: the
// pattern has the first element in its highest bit. Fails when the wide ones are not clearly wider than
// the narrow ones.
bool ClassifyWidest(const int32_t* widths, int32_t count, int32_t stride, int32_t wideCount, uint32_t& pattern);

// The pattern of `count` alternating elements (bar first) against separate thresholds for bars and spaces.
uint32_t ClassifyByThresholds(const int32_t* widths, int32_t count, double barThreshold, double spaceThreshold);

// The mean width of the narrow elements of a pattern.
double NarrowMean(const int32_t* widths, int32_t count, uint32_t pattern);

// Tolerances of CWidthStats::IsUniform. Where a flaw that moves one edge by a module or more can turn a
// character into another valid one (two of five in bar-space-bar-space-bar), an element of three pixels
// among threes may not be four: the tight one. The other symbologies' characters have no such neighbours;
// their elements may be a third off, as drawing modules of two and a quarter pixels as twos and threes
// leaves them.
inline constexpr double TightWidths = 0.25;
inline constexpr double EvenWidths = 0.4;

// Collects the elements of a symbol and tells whether they form two clean classes: narrow and wide bars
// (and spaces) in separate ranges, and wide elements on average clearly wider than narrow ones.
class CWidthStats
{
public:
    void Add(int32_t width, bool wide, bool bar);
    // `count` alternating elements, the first a bar when `firstIsBar`.
    void AddPattern(const int32_t* widths, int32_t count, uint32_t pattern, bool firstIsBar = true);
    bool IsConsistent(double minimumRatio) const;
    // Whether the symbol's own widths are uniform, as symbols without a check character need them: every
    // element within `tolerance` of the mean of its class (narrow or wide, bar or space; a fraction of that
    // mean), and narrow bars as wide as narrow spaces up to ink spread. Strokes of print that happen to
    // form characters have bars and spaces of unrelated widths.
    bool IsUniform(double tolerance) const;
    double NarrowMean() const;
    // The width of a module: the mean of the narrow bars' and the narrow spaces' widths.
    double Module() const;

private:
    struct CRange
    {
        int32_t Count = 0;
        int64_t Sum = 0;
        int32_t Min = 0;
        int32_t Max = 0;
        void Add(int32_t width);
        double Mean() const { return Count ? double(Sum) / Count : 0.0; }
        bool IsTight(double tolerance) const;
    };
    CRange m_narrowBars, m_wideBars, m_narrowSpaces, m_wideSpaces;
};
} // namespace VexaBarcodes
