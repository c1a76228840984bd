/*
 * Supplies the text conversions that the typed settings use to store and read their values.
 * Numbers and flags go through ValueText and times through CTime, while rectangles are handled
 * here; a failed reading gives no value, and CSetup then uses its default.
 */
#include "Services/Settings/Setup.h"

#include "Services/Text/ValueText.h"

CUnicodeString CSetupText<bool>::ToString(bool value)
{
    return ValueText::FromBool(value);
}

std::optional<bool> CSetupText<bool>::FromString(const CUnicodeString& text)
{
    return ValueText::ToBool(text);
}

CUnicodeString CSetupText<int32_t>::ToString(int32_t value)
{
    return ValueText::FromInt(value);
}

std::optional<int32_t> CSetupText<int32_t>::FromString(const CUnicodeString& text)
{
    return ValueText::ToInt(text);
}

CUnicodeString CSetupText<uint32_t>::ToString(uint32_t value)
{
    return ValueText::FromULong(value);
}

std::optional<uint32_t> CSetupText<uint32_t>::FromString(const CUnicodeString& text)
{
    return ValueText::ToULong(text);
}

CUnicodeString CSetupText<CTime>::ToString(const CTime& value)
{
    return value.ToString();
}

std::optional<CTime> CSetupText<CTime>::FromString(const CUnicodeString& text)
{
    CTime time;
    if (!CTime::FromString(text, time))
        return std::nullopt;
    return time;
}

CUnicodeString CSetupText<QRect>::ToString(const QRect& value)
{
    // QRect(10, 20, 100, 50) has its last pixel at 109, 69 and is stored as "10 20 110 70". The
    // 64-bit sum keeps the largest coordinate from overflowing.
    return QStringLiteral("%1 %2 %3 %4")
        .arg(value.left())
        .arg(value.top())
        .arg(qint64(value.right()) + 1)
        .arg(qint64(value.bottom()) + 1);
}

std::optional<QRect> CSetupText<QRect>::FromString(const CUnicodeString& text)
{
    // Empty parts are kept, so a doubled space gives more than four parts and is refused.
    const QStringList parts = text.split(u' ');
    if (parts.size() != 4)
        return std::nullopt;
    int32_t edges[4];
    for (int i = 0; i < 4; ++i) {
        const auto edge = ValueText::ToInt(parts[i]);
        if (!edge)
            return std::nullopt;
        edges[i] = *edge;
    }
    // QRect keeps the last pixel inside; the stored right and bottom edges lie one beyond it.
    if (edges[2] == INT32_MIN || edges[3] == INT32_MIN)
        return std::nullopt;
    // The smallest integer was refused above because taking one from it would overflow.
    return QRect(QPoint(edges[0], edges[1]), QPoint(edges[2] - 1, edges[3] - 1));
}
