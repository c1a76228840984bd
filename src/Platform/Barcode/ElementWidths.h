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

// Collects the elements of a symbol and tells whether they form two clean classes: narrow and wide bars
// (and spaces) in separate ranges, and wide elements on average clearly wider than narrow ones.
class CWidthStats
{
public:
    void Add(int32_t width, bool wide, bool bar);
    // `count` alternating elements, the first a bar when `firstIsBar`.
    void AddPattern(const int32_t* widths, int32_t count, uint32_t pattern, bool firstIsBar = true);
    bool IsConsistent(double minimumRatio) const;
    double NarrowMean() const;

private:
    struct CRange
    {
        int32_t Count = 0;
        int64_t Sum = 0;
        int32_t Min = 0;
        int32_t Max = 0;
        void Add(int32_t width);
    };
    CRange m_narrowBars, m_wideBars, m_narrowSpaces, m_wideSpaces;
};
} // namespace VexaBarcodes
