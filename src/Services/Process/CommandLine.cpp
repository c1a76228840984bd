/*
 * Looks up switches in a list of arguments. Both searches strip the prefix and keyword with
 * StartsWithSwitch and decide by what is left.
 */
#include "Services/Process/CommandLine.h"

namespace
{
// The length of the switch prefix of the argument, or 0 when it has none.
qsizetype PrefixLength(const QString& argument)
{
    // Tested before the single "-", which would match too and leave "-install" as the name in
    // "--install".
    if (argument.startsWith(QLatin1String("--")))
        return 2;
    if (argument.startsWith(u'-') || argument.startsWith(u'/') || argument.startsWith(u'\\'))
        return 1;
    return 0;
}

// Whether the argument starts with a switch of the keyword; rest gets what follows the keyword.
bool StartsWithSwitch(const QString& argument, const CUnicodeString& keyword, QStringView& rest)
{
    const qsizetype prefix = PrefixLength(argument);
    if (prefix == 0 || keyword.isEmpty())
        return false;
    const QStringView name = QStringView(argument).mid(prefix);
    if (!name.startsWith(keyword, Qt::CaseInsensitive))
        return false;
    // A view into the argument, valid only while that string lives.
    rest = name.mid(keyword.size());
    return true;
}
} // namespace

bool HasCommandLineSwitch(const QStringList& arguments, const CUnicodeString& keyword)
{
    for (const QString& argument : arguments) {
        QStringView rest;
        if (StartsWithSwitch(argument, keyword, rest) && rest.isEmpty())
            return true;
    }
    return false;
}

bool FindCommandLineSwitchValue(const QStringList& arguments, const CUnicodeString& keyword, CUnicodeString& value)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QStringView rest;
        if (!StartsWithSwitch(arguments[i], keyword, rest))
            continue;
        if (rest.isEmpty()) {
            if (i + 1 < arguments.size()) {
                // The next argument is taken as it is, even when it looks like a switch.
                value = arguments[i + 1];
                return true;
            }
            continue;
        }
        // "-BatchTypes=" yields an empty value and true; "-BatchTypesX=1" leaves "X=1", which is
        // another word, and the search goes on.
        if (rest.front() == u'=' || rest.front() == u':') {
            value = rest.mid(1).toString();
            return true;
        }
    }
    return false;
}
