/*
 * Converts simple values to text and back. Integers are parsed in two steps: IsPlainDecimal checks
 * the form, then Qt converts and checks the range. A parser returns nullopt for text it refuses,
 * leaving it to the caller to choose a default or report an error.
 */
#include "Services/Text/ValueText.h"

namespace
{
// Digits with an optional sign and nothing else: Qt's own parsers also take blanks and other bases.
bool IsPlainDecimal(const CUnicodeString& text, bool allowMinus)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || (allowMinus && text[i] == u'-')))
        ++i;
    // Empty text and a sign alone have no digits and are refused.
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    return true;
}
} // namespace

namespace ValueText
{
CUnicodeString FromBool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

std::optional<bool> ToBool(const CUnicodeString& text)
{
    if (text.compare(u"true", Qt::CaseInsensitive) == 0 || text == u"1")
        return true;
    if (text.compare(u"false", Qt::CaseInsensitive) == 0 || text == u"0")
        return false;
    return std::nullopt;
}

CUnicodeString FromInt(int32_t value)
{
    return QString::number(value);
}

std::optional<int32_t> ToInt(const CUnicodeString& text)
{
    if (!IsPlainDecimal(text, true))
        return std::nullopt;
    // The form is right by now, so only the range can fail: 2147483647 is read, 2147483648 is not.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int32_t>(value) : std::nullopt;
}

CUnicodeString FromULong(uint32_t value)
{
    return QString::number(value);
}

std::optional<uint32_t> ToULong(const CUnicodeString& text)
{
    // A minus is refused here even before zero, so "-0" gives nullopt.
    if (!IsPlainDecimal(text, false))
        return std::nullopt;
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    return ok ? std::optional<uint32_t>(value) : std::nullopt;
}
} // namespace ValueText
