/*
 * Holds the version's four numbers in one place and joins them with dots for display.
 */
#include "Frame/ProgramVersion.h"

#include <QStringList>

std::array<uint16_t, 4> GetProgramVersion()
{
    return {2, 0, 0, 0};
}

CUnicodeString GetProgramVersionText()
{
    QStringList numbers;
    for (const uint16_t number : GetProgramVersion())
        numbers.append(QString::number(number));
    return numbers.join(u'.');
}
