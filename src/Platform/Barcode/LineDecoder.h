#pragma once

#include "Platform/Barcode/ScanFrame.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace VexaBarcodes
{
// One scan line as the decoders read it: its runs in reading order (forward along the frame, or backward
// for a frame turned half round), white first and last.
class CLineReading
{
public:
    CLineReading(const CScanFrame& frame, int32_t across, bool reversed, const CRunLine& forward);

    const int32_t* Widths() const { return m_widths.data(); }
    int32_t Count() const { return int32_t(m_widths.size()); }
    int32_t Width(int32_t run) const { return m_widths[size_t(run)]; }
    bool IsReversed() const { return m_reversed; }
    // Whether the space `run` is a quiet zone at least `minimum` wide; at either end of the line, where the
    // image (or the searched region) ends, half of that is enough.
    bool IsQuiet(int32_t run, double minimum) const;
    // A cheap first test for a symbol that starts with the bar `bar`: the space before it is at least `factor`
    // times as wide as that bar and the space after it (at the start of the line, half of that).
    bool MayFollowQuiet(int32_t bar, double factor) const
    {
        const double needed = factor * std::max(m_widths[size_t(bar)], m_widths[size_t(bar) + 1]);
        return (bar == 1 ? 2 : 1) * m_widths[size_t(bar) - 1] >= needed;
    }

    // The span [along0, along1) of the frame that the runs `first` to `last` cover.
    void FrameSpan(int32_t first, int32_t last, int32_t& along0, int32_t& along1) const;
    // The lines [across0, across1) of the frame from `above` pixels towards the top of the reading to `below`
    // pixels towards its bottom, this line included.
    void CrossSpan(int32_t above, int32_t below, int32_t& across0, int32_t& across1) const;
    // How far the bar of run `run` reaches from this line towards the top and towards the bottom of the
    // reading (the bottom is where a barcode that reads this way stands), each at most `limit` pixels.
    // Measured from the middle of the bar, following it where skew moves it sideways; a single white pixel
    // does not end it.
    void BarReach(int32_t run, int32_t limit, int32_t& up, int32_t& down) const;

private:
    const CScanFrame& m_frame;
    int32_t m_across;
    bool m_reversed;
    std::vector<int32_t> m_widths;
    std::vector<int32_t> m_starts; // reading position of each run
};

// A symbol read on one scan line: its type bit, its text, and its first and last bar (run indices). Where
// the decoder measured the bars across the line, `Above` and `Below` tell how far the symbol reaches beyond
// the line towards the top and the bottom of the reading; otherwise the lines that read it tell.
struct CLineHit
{
    uint32_t Type = 0;
    std::string Text;
    int32_t FirstRun = 0;
    int32_t LastRun = 0;
    int32_t Above = 0;
    int32_t Below = 0;
};

// A decoder of one family of symbologies. It reads every symbol that starts on the line in reading
// direction and appends a hit for each.
class ILineDecoder
{
public:
    virtual ~ILineDecoder() = default;
    virtual void Decode(const CLineReading& line, std::vector<CLineHit>& hits) const = 0;
};
} // namespace VexaBarcodes
