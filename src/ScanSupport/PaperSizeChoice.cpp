#include "ScanSupport/PaperSizeChoice.h"

#include "Platform/Scanner/ScanSettings.h"

using namespace Imbrel;

namespace
{
// A0 to A5, tabloid, legal, letter, quarto, executive, statement, ISO B1 to B6, C3 to C6, JIS B4 to B6.
constexpr int32_t kDisplayOrder[] = {12, 13, 14, 15, 16, 17, 2,  4,  6,  34, 8,  9, 18,
                                     19, 20, 21, 22, 23, 27, 28, 29, 30, 24, 25, 26};
} // namespace

QList<CPaperSizeRecord> BuildPaperSizeRecords(const QList<int32_t>& sourceCodes)
{
    QList<CPaperSizeRecord> records;
    const bool custom = sourceCodes.contains(PS_Custom);
    if (custom)
        records.append({CPaperSizeRecord::PaperSize, PS_Custom});
    if (sourceCodes.contains(PS_Maximum))
        records.append({CPaperSizeRecord::PaperSize, PS_Maximum});
    if (custom)
        records.append({CPaperSizeRecord::CustomButton, 0});
    if (!records.isEmpty())
        records.append({CPaperSizeRecord::Separator, 0});
    for (const int32_t code : kDisplayOrder) {
        if (sourceCodes.contains(code))
            records.append({CPaperSizeRecord::PaperSize, code});
    }
    return records;
}
