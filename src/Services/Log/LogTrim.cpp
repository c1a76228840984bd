/*
 * Cuts an overlong UTF-16 log down to its recent lines by reading it whole, filtering it in memory
 * and replacing it in one step. A line stays or goes by the date at its start alone, so a line
 * without such a date is dropped too.
 */
#include "Services/Log/LogTrim.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringConverter>
#include <QStringList>

namespace
{
// The decimal number of a run of digits only; -1 for anything else.
int DigitsValue(QStringView text)
{
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return -1;
        // Cannot overflow with the callers' two and four digit pieces: the largest result is 9999.
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

bool IsLogLineKept(QStringView line, const QDate& today)
{
    if (line.size() < 10)
        return false;
    const int year = DigitsValue(line.mid(0, 4));
    const int month = DigitsValue(line.mid(5, 2));
    const int day = DigitsValue(line.mid(8, 2));
    if (year < 0 || month < 0 || day < 0)
        return false;
    const QDate date(year, month, day);
    // Yesterday gives 1 and stays, two days ago gives 2 and goes, tomorrow gives -1 and stays.
    return date.isValid() && date.daysTo(today) <= 1;
}

void TrimLogFile(const CUnicodeString& path, const QDate& today, int64_t threshold)
{
    const QFileInfo info(path);
    if (!info.exists() || info.size() <= threshold)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();

    QStringDecoder decode(QStringDecoder::Utf16LE);
    // The first two bytes are skipped as the byte-order mark.
    const QString text = decode(bytes.mid(2));
    QStringList lines = text.split(u'\n');
    // A final line break leaves an empty piece, which would spoil the comparison of counts below:
    // "a\r\nb\r\n" splits into three pieces but has two lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QString kept;
    qsizetype keptCount = 0;
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!IsLogLineKept(line, today))
            continue;
        kept += line + QLatin1String("\r\n");
        ++keptCount;
    }
    if (keptCount == lines.size())
        return;

    // QSaveFile writes beside the target and replaces it only in commit, so an earlier return
    // leaves the log untouched.
    QSaveFile trimmed(path);
    if (!trimmed.open(QIODevice::WriteOnly))
        return;
    if (keptCount > 0) {
        // Written by hand, since the encoder adds no byte-order mark by default.
        trimmed.write("\xFF\xFE", 2);
        QStringEncoder encode(QStringEncoder::Utf16LE);
        trimmed.write(encode(kept));
    }
    trimmed.commit();
}
