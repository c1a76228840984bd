#include "Platform/Barcode/CodabarDecoder.h"

#include "Platform/Barcode/BarcodeTypes.h"
#include "Platform/Barcode/ElementWidths.h"
#include "Platform/Barcode/Symbologies.h"

#include <algorithm>

namespace VexaBarcodes
{
namespace
{
constexpr double QuietZone = 5.0;
constexpr double WideRatio = 1.7;

// The threshold between the narrow and the wide elements of one kind in the start character, which has
// both; 0 when they are not clearly apart.
double Threshold(const int32_t* widths, int32_t count)
{
    int32_t low = widths[0], high = widths[0];
    for (int32_t i = 2; i < count; i += 2) {
        low = std::min(low, widths[i]);
        high = std::max(high, widths[i]);
    }
    return high * 2 >= low * 3 ? (low + high) / 2.0 : 0.0;
}
} // namespace

CCodabarDecoder::CCodabarDecoder(uint32_t types) : m_plain(types & BT_Codabar), m_check(types & BT_CheckCodabar)
{
}

void CCodabarDecoder::Decode(const CLineReading& line, std::vector<CLineHit>& hits) const
{
    const int32_t* w = line.Widths();
    const int32_t count = line.Count();
    std::vector<int> values;
    for (int32_t i = 1; i + 7 < count; i += 2) {
        if (!line.MayFollowQuiet(i, 1.3)) // quiet zone of 5 narrow, elements up to 3.5
            continue;
        const double barThreshold = Threshold(w + i, 7);
        const double spaceThreshold = Threshold(w + i + 1, 5);
        if (barThreshold == 0.0 || spaceThreshold == 0.0)
            continue;
        const uint32_t startPattern = ClassifyByThresholds(w + i, 7, barThreshold, spaceThreshold);
        const int start = Symbology::CodabarIndex(startPattern);
        if (start < 0 || !Symbology::IsCodabarStartStop(start))
            continue;
        const double narrow = NarrowMean(w + i, 7, startPattern);
        if (!line.IsQuiet(i - 1, QuietZone * narrow))
            continue;

        CWidthStats stats;
        stats.AddPattern(w + i, 7, startPattern);
        values.assign(1, start);
        int32_t end = -1;
        for (int32_t pos = i;;) {
            const int32_t gap = pos + 7;
            if (values.size() > 1 && Symbology::IsCodabarStartStop(values.back())) {
                if (line.IsQuiet(gap, QuietZone * narrow))
                    end = gap;
                break;
            }
            if (gap + 7 >= count || w[gap] > 3.0 * narrow)
                break;
            pos = gap + 1;
            const uint32_t pattern = ClassifyByThresholds(w + pos, 7, barThreshold, spaceThreshold);
            const int index = Symbology::CodabarIndex(pattern);
            if (index < 0)
                break;
            stats.AddPattern(w + pos, 7, pattern);
            values.push_back(index);
        }
        // Start, at least one data character, stop.
        if (end < 0 || values.size() < 3 || !stats.IsConsistent(WideRatio))
            continue;

        CLineHit hit;
        hit.FirstRun = i;
        hit.LastRun = end - 1;
        int dataCount = int(values.size()) - 2;
        const int* data = values.data() + 1;
        if (m_check && dataCount >= 2) {
            // The check value is computed over every character but itself, start and stop included.
            std::vector<int> others(values);
            others.erase(others.end() - 2);
            if (Symbology::CodabarCheckValue(others.data(), int(others.size())) == data[dataCount - 1]) {
                hit.Type = BT_CheckCodabar;
                --dataCount;
            }
        }
        if (hit.Type == 0) {
            if (!m_plain || !stats.IsUniform(EvenWidths) || !line.IsQuiet(i - 1, QuietZone * stats.Module()) ||
                !line.IsQuiet(end, QuietZone * stats.Module()))
                continue;
            hit.Type = BT_Codabar;
        }
        // The reading stops at the first of A to D after the start, so the data holds none of them.
        for (int k = 0; k < dataCount; ++k)
            hit.Text.push_back(Symbology::CodabarCharacters[data[k]]);
        hits.push_back(std::move(hit));
        i = end - 1;
    }
}
} // namespace VexaBarcodes
