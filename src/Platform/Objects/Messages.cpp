/*
 * Reads the message resource into a hash on first use and answers lookups from it. Format fetches
 * a text by identifier and passes it to Substitute for its parameters. If the resource cannot be
 * opened the catalog stays empty, and Text then returns bracketed identifiers.
 */
#include "Platform/Objects/Messages.h"

#include <QFile>
#include <QHash>

namespace
{
QString Unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash pair is consumed together, so an escaped backslash before n stays a
        // backslash and an n. A lone backslash at the end is kept.
        if (text[i] == u'\\' && i + 1 < text.size()) {
            const QChar c = text[++i];
            out += c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t') : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

QHash<QString, QString> LoadCatalog()
{
    QHash<QString, QString> catalog;
    QFile file(QStringLiteral(":/messages.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return catalog;
    const QString all = QString::fromUtf8(file.readAll());
    for (QStringView line : QStringView(all).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without "=" or with nothing before it. Only the first "=" separates, so
        // "A=b=c" gives "b=c".
        if (eq <= 0)
            continue;
        // Trimming before unescaping preserves escaped newlines and tabs at the text's ends. A
        // repeated identifier takes the later line.
        catalog.insert(line.left(eq).trimmed().toString(), Unescape(line.mid(eq + 1).trimmed()));
    }
    return catalog;
}

const QHash<QString, QString>& Catalog()
{
    static const QHash<QString, QString> catalog = LoadCatalog();
    return catalog;
}
} // namespace

namespace Messages
{
bool Has(const CUnicodeString& id)
{
    return Catalog().contains(id);
}

CUnicodeString Text(const CUnicodeString& id)
{
    const auto it = Catalog().constFind(id);
    return it != Catalog().cend() ? *it : QLatin1Char('[') + id + QLatin1Char(']');
}

CUnicodeString Substitute(const CUnicodeString& text, const QStringList& params)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only one digit is read: "%12" is parameter 1 followed by "2". Inserted parameters are
        // not scanned again.
        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1].isDigit()) {
            const int index = text[i + 1].digitValue();
            if (index < params.size())
                out += params[index];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

CUnicodeString Format(const CUnicodeString& id, const QStringList& params)
{
    return Substitute(Text(id), params);
}

QStringList AllIds()
{
    return Catalog().keys();
}
} // namespace Messages
