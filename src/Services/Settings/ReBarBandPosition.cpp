/*
 * Converts a toolbar band to and from the bracketed text kept in the settings; reading accepts
 * extra spaces and signed numbers that ToString itself need not produce.
 */
#include "Services/Settings/ReBarBandPosition.h"

#include "Services/Text/ValueText.h"

#include <QRegularExpression>

CUnicodeString CReBarBandPosition::ToString() const
{
    return QStringLiteral("[%1 %2 %3 %4]").arg(id).arg(width).arg(visible ? 1 : 0).arg(lineBreak ? 1 : 0);
}

std::optional<CReBarBandPosition> CReBarBandPosition::FromString(const CUnicodeString& text)
{
    // Static, so the pattern is compiled once and not for every band.
    static const QRegularExpression pattern(
        QStringLiteral("^\\[ *([-+]?\\d+) +([-+]?\\d+) +([-+]?\\d+) +([-+]?\\d+) *\\]$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    int32_t numbers[4];
    for (int i = 0; i < 4; ++i) {
        // The pattern does not limit the number of digits, so the conversion can still fail.
        // Capture 0 is the whole match, hence i + 1.
        const auto number = ValueText::ToInt(match.captured(i + 1));
        if (!number)
            return std::nullopt;
        numbers[i] = *number;
    }
    return CReBarBandPosition{numbers[0], numbers[1], numbers[2] != 0, numbers[3] != 0};
}
