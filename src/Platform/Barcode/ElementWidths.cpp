/*
 * Turns measured bar and space widths into bit patterns of narrow and wide elements, and judges
 * whether a symbol's widths fit together. Both classifiers put the first element in the highest
 * used bit, and NarrowMean and AddPattern read patterns in that order. CWidthStats gathers widths
 * into four ranges, and its checks and means work from these running totals, so they describe what
 * was added up to that moment.
 */
#include "Platform/Barcode/ElementWidths.h"

#include "Platform/Objects/Exceptions.h"

#include <algorithm>
#include <cmath>

namespace VexaBarcodes
{
bool ClassifyWidest(const int32_t* widths, int32_t count, int32_t stride, int32_t wideCount, uint32_t& pattern)
{
    PY_ASSERT(count > wideCount && count <= 16);
    int32_t sorted[16];
    for (int32_t i = 0; i < count; ++i)
        sorted[i] = widths[i * stride];
    // The wideCount widest come first, with the smallest of them at wideCount - 1, so wideCount
    // must be at least 1. Widths 2 5 2 2 5 with two wide give minWide 5, maxNarrow 2 and pattern
    // 01001.
    std::nth_element(sorted, sorted + wideCount - 1, sorted + count, std::greater<>());
    const int32_t minWide = sorted[wideCount - 1];
    const int32_t maxNarrow = *std::max_element(sorted + wideCount, sorted + count);
    // At least a quarter wider: two-pixel modules with a pixel of noise still pass.
    if (minWide * 4 < maxNarrow * 5 || minWide <= 0)
        return false;
    pattern = 0;
    for (int32_t i = 0; i < count; ++i)
        if (widths[i * stride] >= minWide)
            pattern |= 1u << (count - 1 - i);
    return true;
}

uint32_t ClassifyByThresholds(const int32_t* widths, int32_t count, double barThreshold, double spaceThreshold)
{
    uint32_t pattern = 0;
    for (int32_t i = 0; i < count; ++i)
        if (widths[i] > (i % 2 == 0 ? barThreshold : spaceThreshold))
            pattern |= 1u << (count - 1 - i);
    return pattern;
}

double NarrowMean(const int32_t* widths, int32_t count, uint32_t pattern)
{
    int64_t sum = 0;
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i)
        if (!(pattern & (1u << (count - 1 - i)))) {
            sum += widths[i];
            ++n;
        }
    return n ? double(sum) / n : 0.0;
}

void CWidthStats::CRange::Add(int32_t width)
{
    // The first width sets both limits; otherwise the initial zero would stay as Min.
    Min = Count ? std::min(Min, width) : width;
    Max = Count ? std::max(Max, width) : width;
    Sum += width;
    ++Count;
}

bool CWidthStats::CRange::IsTight(double tolerance) const
{
    const double mean = Mean();
    // Widths 2, 3 and 4 have mean 3 and deviate by 1: too far at tolerance 0.25 (0.75), within it
    // at 0.4 (1.2).
    return !Count || (Max - mean <= tolerance * mean && mean - Min <= tolerance * mean);
}

void CWidthStats::Add(int32_t width, bool wide, bool bar)
{
    (bar ? (wide ? m_wideBars : m_narrowBars) : (wide ? m_wideSpaces : m_narrowSpaces)).Add(width);
}

void CWidthStats::AddPattern(const int32_t* widths, int32_t count, uint32_t pattern, bool firstIsBar)
{
    for (int32_t i = 0; i < count; ++i)
        Add(widths[i], (pattern >> (count - 1 - i)) & 1u, (i % 2 == 0) == firstIsBar);
}

bool CWidthStats::IsConsistent(double minimumRatio) const
{
    // Touching ranges fail too; a class with no elements cannot overlap.
    if (m_narrowBars.Count && m_wideBars.Count && m_narrowBars.Max >= m_wideBars.Min)
        return false;
    if (m_narrowSpaces.Count && m_wideSpaces.Count && m_narrowSpaces.Max >= m_wideSpaces.Min)
        return false;
    const int32_t narrowCount = m_narrowBars.Count + m_narrowSpaces.Count;
    const int32_t wideCount = m_wideBars.Count + m_wideSpaces.Count;
    if (!narrowCount || !wideCount)
        return false;
    const double narrow = double(m_narrowBars.Sum + m_narrowSpaces.Sum) / narrowCount;
    const double wide = double(m_wideBars.Sum + m_wideSpaces.Sum) / wideCount;
    return wide >= minimumRatio * narrow;
}

bool CWidthStats::IsUniform(double tolerance) const
{
    for (const CRange* range : {&m_narrowBars, &m_wideBars, &m_narrowSpaces, &m_wideSpaces})
        if (!range->IsTight(tolerance))
            return false;
    if (!m_narrowBars.Count || !m_narrowSpaces.Count)
        return true;
    // Ink spread widens bars and narrows spaces by the same amount, by up to a quarter module each way,
    // plus a pixel for the edges.
    const double bar = m_narrowBars.Mean();
    const double space = m_narrowSpaces.Mean();
    // Narrow bars of 5 and spaces of 3 pass: the difference 2 is within 0.25 * 8 + 1 = 3.
    return std::abs(bar - space) <= 0.25 * (bar + space) + 1.0;
}

double CWidthStats::Module() const
{
    if (!m_narrowBars.Count || !m_narrowSpaces.Count)
        return NarrowMean();
    // Averages the two means, not all elements, so ink spread cancels even when bars and spaces
    // differ in number.
    return (m_narrowBars.Mean() + m_narrowSpaces.Mean()) / 2.0;
}

double CWidthStats::NarrowMean() const
{
    const int32_t count = m_narrowBars.Count + m_narrowSpaces.Count;
    return count ? double(m_narrowBars.Sum + m_narrowSpaces.Sum) / count : 0.0;
}
} // namespace VexaBarcodes
