/*
 * Recognizes patch codes on one scan line by proportions alone. Decode tries each bar as a start,
 * takes a tenth of the seven runs' total as the narrow width, sorts the runs into narrow and wide,
 * and looks the wide bars up in the table.
 */
#include "Platform/Barcode/PatchCodeDecoder.h"

#include "Platform/Barcode/BarcodeTypes.h"
#include "Platform/Barcode/Symbologies.h"

namespace VexaBarcodes
{
namespace
{
// Nominally 0.08 inch narrow and 0.20 inch wide elements: a symbol is ten narrow widths wide.
constexpr double NarrowAtMost = 1.6;
constexpr double NarrowAtLeast = 0.5;
constexpr double WideAtLeast = 1.8;
constexpr double WideAtMost = 3.5;
constexpr double QuietZone = 2.0;
} // namespace

CPatchCodeDecoder::CPatchCodeDecoder(int32_t minimumNarrow) : m_minimumNarrow(minimumNarrow)
{
}

void CPatchCodeDecoder::Decode(const CLineReading& line, std::vector<CLineHit>& hits) const
{
    const int32_t* w = line.Widths();
    for (int32_t i = 1; i + 7 < line.Count(); i += 2) {
        if (!line.MayFollowQuiet(i, 0.7)) // quiet zone of 2 narrow, elements up to 2.8
            continue;
        int32_t total = 0;
        for (int32_t k = 0; k < 7; ++k)
            total += w[i + k];
        const double narrow = total / 10.0;
        if (narrow < m_minimumNarrow || !line.IsQuiet(i - 1, QuietZone * narrow) ||
            !line.IsQuiet(i + 7, QuietZone * narrow))
            continue;
        bool valid = true;
        uint32_t bars = 0;
        for (int32_t k = 0; k < 7 && valid; ++k) {
            const double width = w[i + k] / narrow;
            const bool wide = width >= WideAtLeast && width <= WideAtMost;
            // Even k are bars, and only they may be wide. A width between 1.6 and 1.8 is neither
            // and rejects the place.
            valid = wide ? k % 2 == 0 : width >= NarrowAtLeast && width <= NarrowAtMost;
            // The first bar sets 0x8 and the last 0x1, so wide outer bars give 0x9.
            if (wide)
                bars |= 0x8u >> (k / 2);
        }
        if (!valid)
            continue;
        for (const auto& patch : Symbology::PatchCodes)
            if (patch.Bars == bars) {
                hits.push_back({BT_Patch, patch.Text, i, i + 6});
                // With the loop's own step the search resumes at the bar after the closing space.
                i += 6;
                break;
            }
    }
}
} // namespace VexaBarcodes
