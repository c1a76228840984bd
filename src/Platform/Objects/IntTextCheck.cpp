/*
 * Turns typed text into a 32-bit number or, when it is refused, into a message identifier with
 * parameters. CheckIntText parses first and compares with the bounds afterwards, so a refusal for
 * range still carries the parsed number in Value.
 */
#include "Platform/Objects/IntTextCheck.h"

#include <limits>

bool ParseIntText(const CUnicodeString& text, int32_t& value)
{
    bool ok = false;
    const int32_t parsed = text.toInt(&ok, 10);
    // On failure the caller's variable keeps what it held, which leaves Value at 0 for unreadable
    // text.
    if (ok)
        value = parsed;
    return ok;
}

CIntTextCheck CheckIntText(const CUnicodeString& text, int32_t minimum, int32_t maximum)
{
    CIntTextCheck check;
    if (!ParseIntText(text, check.Value)) {
        check.MessageId = text.trimmed().isEmpty() ? QStringLiteral("MSG_ZEPH_NEED_NOT_EMPTY_TEXT")
                                                   : QStringLiteral("MSG_ZEPH_INVALID_VALUE");
        return check;
    }
    if (check.Value >= minimum && check.Value <= maximum)
        return check;
    constexpr int32_t kOpenMinimum = std::numeric_limits<int32_t>::min();
    constexpr int32_t kOpenMaximum = std::numeric_limits<int32_t>::max();
    // With an open minimum and maximum 10, "11" gives the MAX message with 10 alone.
    if (minimum == kOpenMinimum) {
        check.MessageId = QStringLiteral("MSG_ZEPH_VALUE_OUT_OF_RANGE_MAX");
        check.Params = {QString::number(maximum)};
    } else if (maximum == kOpenMaximum) {
        check.MessageId = QStringLiteral("MSG_ZEPH_VALUE_OUT_OF_RANGE_MIN");
        check.Params = {QString::number(minimum)};
    } else {
        check.MessageId = QStringLiteral("MSG_ZEPH_VALUE_OUT_OF_RANGE");
        check.Params = {QString::number(minimum), QString::number(maximum)};
    }
    return check;
}
