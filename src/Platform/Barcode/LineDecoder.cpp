#include "Platform/Barcode/LineDecoder.h"

#include <algorithm>
#include <cstdlib>

namespace VexaBarcodes
{
CLineReading::CLineReading(const CScanFrame& frame, int32_t across, bool reversed, const CRunLine& forward)
    : m_frame(frame), m_across(across), m_reversed(reversed), m_widths(forward.Widths)
{
    if (reversed)
        std::reverse(m_widths.begin(), m_widths.end());
    m_starts.resize(m_widths.size());
    int32_t position = 0;
    for (size_t i = 0; i < m_widths.size(); ++i) {
        m_starts[i] = position;
        position += m_widths[i];
    }
}

bool CLineReading::IsQuiet(int32_t run, double minimum) const
{
    const int32_t width = m_widths[size_t(run)];
    if (run == 0 || run + 1 == Count())
        return 2 * width >= minimum;
    return width >= minimum;
}

void CLineReading::FrameSpan(int32_t first, int32_t last, int32_t& along0, int32_t& along1) const
{
    const int32_t start = m_starts[size_t(first)];
    const int32_t end = m_starts[size_t(last)] + m_widths[size_t(last)];
    if (!m_reversed) {
        along0 = start;
        along1 = end;
    } else {
        along0 = m_frame.Length() - end;
        along1 = m_frame.Length() - start;
    }
}

void CLineReading::CrossSpan(int32_t above, int32_t below, int32_t& across0, int32_t& across1) const
{
    // Reading backward turns the frame half round: the top of the reading is the frame's bottom.
    across0 = m_across - (m_reversed ? below : above);
    across1 = m_across + 1 + (m_reversed ? above : below);
}

void CLineReading::BarReach(int32_t run, int32_t limit, int32_t& up, int32_t& down) const
{
    int32_t along0 = 0, along1 = 0;
    FrameSpan(run, run, along0, along1);
    const int32_t along = (along0 + along1 - 1) / 2;
    // Reading backward turns the frame half round: its top is the frame's bottom.
    const int32_t upStep = m_reversed ? 1 : -1;
    // A skewed bar drifts sideways: the measure follows it by a pixel where the middle runs out, by no
    // more than a pixel every eight lines (about seven degrees) and one more.
    auto reach = [&](int32_t step) {
        int32_t distance = 0, x = along;
        while (distance < limit) {
            const int32_t next = m_across + step * (distance + 1);
            const int32_t drift = 1 + distance / 8;
            if (!m_frame.IsBlack(x, next))
                for (const int32_t side : {-1, 1})
                    if (std::abs(x + side - along) <= drift && m_frame.IsBlack(x + side, next)) {
                        x += side;
                        break;
                    }
            if (m_frame.IsBlack(x, next))
                ++distance;
            else if (distance + 1 < limit && m_frame.IsBlack(x, next + step))
                distance += 2;
            else
                break;
        }
        return std::min(distance, limit);
    };
    up = reach(upStep);
    down = reach(-upStep);
}
} // namespace VexaBarcodes
