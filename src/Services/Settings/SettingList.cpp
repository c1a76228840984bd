/*
 * Turns a list of texts into one comma-separated text and back, with a backslash keeping commas
 * and backslashes inside an item apart from the separators.
 */
#include "Services/Settings/SettingList.h"

CUnicodeString EscapeSettingListItem(const CUnicodeString& item)
{
    CUnicodeString escaped;
    escaped.reserve(item.size());
    for (QChar c : item) {
        // The item a,b becomes a\,b, and a single backslash becomes two.
        if (c == u',' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

CUnicodeString JoinSettingList(const QStringList& items)
{
    QStringList escaped;
    escaped.reserve(items.size());
    for (const QString& item : items)
        escaped << EscapeSettingListItem(item);
    return escaped.join(u',');
}

std::optional<QStringList> SplitSettingList(const CUnicodeString& text)
{
    QStringList items;
    if (text.isEmpty())
        return items;
    QString current;
    bool escape = false;
    for (QChar c : text) {
        // The character after a backslash is taken as it is, whichever it is.
        if (escape) {
            current += c;
            escape = false;
        } else if (c == u'\\') {
            escape = true;
        } else if (c == u',') {
            items << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (escape)
        return std::nullopt;
    // No comma follows the last item, so it is added here; "a," therefore gives "a" and an empty
    // item.
    items << current;
    return items;
}
