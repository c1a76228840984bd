#include "Platform/Barcode/Code39Decoder.h"

#include "Platform/Barcode/BarcodeTypes.h"
#include "Platform/Barcode/ElementWidths.h"
#include "Platform/Barcode/Symbologies.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace VexaBarcodes
{
namespace
{
constexpr double QuietZone = 5.0;             // narrow widths before and after a symbol
constexpr double QuietZoneWithoutStart = 7.0; // a symbol without start character needs more
constexpr double WideRatio = 1.7;             // wide elements are 2 to 3 times as wide as narrow ones
constexpr int32_t MinimumCharactersWithoutStart = 3;
// Bars of a symbol without start character must be at least this many narrow widths long: the boxes that
// small print shows a scan line are as short as they are wide.
constexpr double MinimumBarLengthWithoutStart = 8.0;
// A white flaw across the bars of a symbol without start character leaves pieces that read as symbols of
// their own. Bars as long as the symbol's own, nearer than two quiet zones of ten narrow widths, belong to
// the same row of bars: the reading does not cover the whole symbol.
constexpr double SeparateSymbolsGap = 20.0;
constexpr double BarReachLimit = 100.0;
// The characters of a symbol are equally wide; scanning moves each edge by up to a pixel.
constexpr double CharacterWidthSpread = 1.5;

// Whether the first, middle and last bars of the runs reach `length` pixels across the line.
bool BarsAreLong(const CLineReading& line, int32_t first, int32_t last, double length)
{
    const int32_t needed = int32_t(std::ceil(length));
    const int32_t middle = first + ((last - first) / 4) * 2;
    for (const int32_t bar : {first, middle, last}) {
        int32_t up = 0, down = 0;
        line.BarReach(bar, needed, up, down);
        if (up + down + 1 < needed)
            return false;
    }
    return true;
}

// Whether the bar `other` reaches about as far as the bar `own` towards the top and towards the bottom.
bool BarsAlike(const CLineReading& line, int32_t own, int32_t other, double module)
{
    const int32_t limit = int32_t(std::ceil(BarReachLimit * module));
    int32_t up = 0, down = 0, otherUp = 0, otherDown = 0;
    line.BarReach(own, limit, up, down);
    line.BarReach(other, limit, otherUp, otherDown);
    const auto alike = [module](int32_t a, int32_t b) { return std::abs(a - b) <= std::max(a, b) / 2 + 2.0 * module; };
    return alike(up, otherUp) && alike(down, otherDown);
}

// Whether bars like the symbol's stand within two quiet zones before its first bar or after its last.
bool RowContinues(const CLineReading& line, int32_t first, int32_t last, double module)
{
    const double gap = SeparateSymbolsGap * module;
    return (first >= 3 && line.Width(first - 1) < gap && BarsAlike(line, first, first - 2, module)) ||
           (last + 2 < line.Count() && line.Width(last + 1) < gap && BarsAlike(line, last, last + 2, module));
}

int32_t Sum(const int32_t* widths, int32_t count)
{
    int32_t sum = 0;
    for (int32_t i = 0; i < count; ++i)
        sum += widths[i];
    return sum;
}
} // namespace

CCode39Decoder::CCode39Decoder(uint32_t types)
    : m_plain(types & BT_Code39), m_check(types & BT_CheckCode39), m_withoutAsterisk(types & BT_Code39WithoutAsterisk)
{
}

int32_t CCode39Decoder::ReadCharacters(const CLineReading& line, int32_t first, double narrow, std::string& text,
                                       CWidthStats& stats, int32_t& widthSpread)
{
    const int32_t* w = line.Widths();
    const int32_t count = line.Count();
    const int32_t characterWidth = Sum(w + first, 9);
    int32_t narrowest = characterWidth, widest = characterWidth;
    stats = {};
    text.clear();
    for (int32_t pos = first;;) {
        uint32_t pattern = 0;
        if (pos + 9 >= count || !ClassifyWidest(w + pos, 9, 1, 3, pattern))
            return -1;
        const int32_t index = Symbology::Code39Index(pattern);
        const int32_t width = Sum(w + pos, 9);
        if (index < 0 || std::abs(width - characterWidth) * 4 > characterWidth)
            return -1;
        narrowest = std::min(narrowest, width);
        widest = std::max(widest, width);
        widthSpread = widest - narrowest;
        stats.AddPattern(w + pos, 9, pattern);
        text.push_back(Symbology::Code39Characters[index]);
        const int32_t gap = pos + 9;
        if (line.IsQuiet(gap, QuietZone * narrow))
            return stats.IsConsistent(WideRatio) ? gap : -1;
        if (w[gap] > 3.0 * narrow)
            return -1;
        pos = gap + 1;
    }
}

void CCode39Decoder::Decode(const CLineReading& line, std::vector<CLineHit>& hits) const
{
    const int32_t* w = line.Widths();
    const int32_t count = line.Count();
    std::string text;
    CWidthStats stats;
    int32_t widthSpread = 0;
    for (int32_t i = 1; i + 9 < count; i += 2) {
        if (!line.MayFollowQuiet(i, 1.3)) // quiet zone of 5 narrow, elements up to 3.5
            continue;
        uint32_t pattern = 0;
        if (!ClassifyWidest(w + i, 9, 1, 3, pattern))
            continue;
        const int32_t index = Symbology::Code39Index(pattern);
        if (index < 0)
            continue;
        const double narrow = NarrowMean(w + i, 9, pattern);
        const bool started = index == Symbology::Code39StartStop;
        if (started ? !(m_plain || m_check) : !m_withoutAsterisk)
            continue;
        if (!line.IsQuiet(i - 1, (started ? QuietZone : QuietZoneWithoutStart) * narrow))
            continue;
        const int32_t end = ReadCharacters(line, i, narrow, text, stats, widthSpread);
        if (end < 0)
            continue;
        CLineHit hit;
        hit.FirstRun = i;
        hit.LastRun = end - 1;
        if (started) {
            // '*' data '*', and no '*' inside.
            if (text.size() < 3 || text.back() != '*' || text.find('*', 1) != text.size() - 1)
                continue;
            std::string data = text.substr(1, text.size() - 2);
            const int32_t dataLength = int32_t(data.size());
            if (m_check && dataLength >= 2 &&
                Symbology::Code39Characters[Symbology::Code39CheckValue(data.data(), dataLength - 1)] == data.back()) {
                hit.Type = BT_CheckCode39;
                data.pop_back();
            } else if (m_plain) {
                hit.Type = BT_Code39;
            } else {
                continue;
            }
            hit.Text = std::move(data);
        } else {
            const double module = stats.Module();
            if (int32_t(text.size()) < MinimumCharactersWithoutStart || text.find('*') != std::string::npos ||
                !stats.IsUniform(EvenWidths) || widthSpread > std::max(2.0, CharacterWidthSpread * module) ||
                !line.IsQuiet(i - 1, QuietZoneWithoutStart * module) ||
                !line.IsQuiet(end, QuietZoneWithoutStart * module) ||
                !BarsAreLong(line, i, end - 1, MinimumBarLengthWithoutStart * module) ||
                RowContinues(line, i, end - 1, module))
                continue;
            hit.Type = BT_Code39WithoutAsterisk;
            hit.Text = text;
        }
        hits.push_back(std::move(hit));
        i = end - 1;
    }
}
} // namespace VexaBarcodes
