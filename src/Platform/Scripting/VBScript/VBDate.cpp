#include "Platform/Scripting/VBScript/VBDate.h"

#include "Platform/Scripting/Variant.h"

#include <QDateTime>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

std::optional<double> ParseVBDate(const CUnicodeString& text)
{
    static const QRegularExpression pattern(
        uR"(^\s*(?:(\d{4})-(\d{1,2})-(\d{1,2})|(\d{1,2})/(\d{1,2})/(\d{2,4}))?)"
        uR"(\s*(?:[T ]?(\d{1,2}):(\d{2})(?::(\d{2}))?\s*([AaPp][Mm])?)?\s*$)"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch() || text.trimmed().isEmpty())
        return std::nullopt;
    QDate date(1899, 12, 30);
    if (match.hasCaptured(1)) {
        date = QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    } else if (match.hasCaptured(4)) {
        int year = match.captured(6).toInt();
        if (match.captured(6).size() == 2)
            year += year < 30 ? 2000 : 1900;
        date = QDate(year, match.captured(4).toInt(), match.captured(5).toInt());
    }
    if (!date.isValid())
        return std::nullopt;
    QTime time(0, 0);
    if (match.hasCaptured(7)) {
        int hour = match.captured(7).toInt();
        const QString half = match.captured(10).toLower();
        if (!half.isEmpty()) {
            if (hour < 1 || hour > 12)
                return std::nullopt;
            hour = hour % 12 + (half == u"pm"_s ? 12 : 0);
        }
        time = QTime(hour, match.captured(8).toInt(), match.captured(9).toInt());
        if (!time.isValid())
            return std::nullopt;
    }
    return OleDateFromDateTime(QDateTime(date, time));
}
