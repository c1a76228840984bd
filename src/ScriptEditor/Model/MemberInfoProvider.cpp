/*
 * Answers a completion request from the text of one line up to the caret. Request first classifies
 * the caret as standing in code, a string or a comment, then takes the name before the last full
 * stop, looks it up in one of two name-to-type maps and turns the type into a member list. The
 * maps depend on both language and script kind, so either setter rebuilds them. The second half
 * scans a whole script for procedure names, which can be handed back through SetProcedureNames as
 * the entries of a global module.
 */
#include "ScriptEditor/Model/MemberInfoProvider.h"

#include "Platform/Objects/Exceptions.h"
#include "ScriptEditor/Model/LineBreaks.h"
#include "ScriptEditor/Model/MemberCatalogue.h"

namespace
{
// Searches strictly before the given position, so passing a delimiter's own index finds the one
// before it. The result -1 lets callers add 1 and start at the beginning of the text.
int32_t LastDelimiter(const CUnicodeString& text, int32_t before)
{
    for (int32_t i = before - 1; i >= 0; --i)
        if (IsWordDelimiter(text[i]))
            return i;
    return -1;
}
} // namespace

void CMemberInfoProvider::SetLanguage(const CUnicodeString& language)
{
    if (language == m_language)
        return;
    m_language = language;
    m_commentPrefix = language == u"VBScript" ? QStringLiteral("'") : QStringLiteral("//");
    // The maps' keys are upper-cased for VBScript only, so a new language needs them rebuilt. This
    // runs after m_language is set because SetScriptKind reads it; with no kind set yet it does
    // nothing, and the later SetScriptKind call builds them.
    SetScriptKind(m_scriptKind);
}

void CMemberInfoProvider::SetScriptKind(int32_t kind)
{
    if (kind == 0)
        return;
    m_scriptKind = kind;
    const bool upper = m_language == u"VBScript";
    m_propertyTypes = CMemberCatalogue::PropertyTypes(kind, upper);
    m_callResultTypes = CMemberCatalogue::CallResultTypes(kind, upper);
}

CaretPlace CMemberInfoProvider::ClassifyCaretPlace(const CUnicodeString& prefix) const
{
    // An empty prefix would equal the empty mid() at the first character outside a string and turn
    // code into a comment.
    PY_ASSERT(!m_commentPrefix.isEmpty());
    bool inString = false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        // A doubled quote inside a string flips the flag twice and so leaves it unchanged. In a =
        // "x//y" the slashes are passed over because the flag is set there.
        if (prefix[i] == u'"')
            inString = !inString;
        else if (!inString && prefix.mid(i, m_commentPrefix.size()) == m_commentPrefix)
            return CaretPlace::Comment;
    }
    return inString ? CaretPlace::String : CaretPlace::Code;
}

CUnicodeString GetTargetName(const CUnicodeString& prefix, bool& isCall)
{
    isCall = false;
    const auto length = int32_t(prefix.size());
    // A partly typed name is skipped here: for "Doc.It" the last delimiter is the full stop at 3,
    // so the target is "Doc". If the last delimiter is something else, nothing qualifies the typed
    // word and the blank for the top level is returned.
    const int32_t dot = LastDelimiter(prefix, length);
    if (dot < 0 || prefix[dot] != u'.')
        return QStringLiteral(" ");
    if (dot == 0)
        return {};
    int32_t end = dot;
    isCall = prefix[dot - 1] == u')';
    if (isCall) {
        int32_t depth = 0;
        int32_t open = -1;
        // Walks back to the bracket that opens the argument list, starting left of the closing
        // one. In "Doc.Items(f(1))." the inner pair raises depth to 1 and lowers it to 0, so the
        // bracket after "Items" is taken and the name is "Items".
        for (int32_t i = dot - 2; i >= 0; --i) {
            if (prefix[i] == u')') {
                ++depth;
            } else if (prefix[i] == u'(') {
                if (depth == 0) {
                    open = i;
                    break;
                }
                --depth;
            }
        }
        // Either the bracket has no partner or it is the first character; in both cases no name
        // stands before it.
        if (open <= 0)
            return {};
        end = open;
    }
    const int32_t start = LastDelimiter(prefix, end) + 1;
    return prefix.mid(start, end - start);
}

int32_t CMemberInfoProvider::GetTargetType(const CUnicodeString& prefix) const
{
    bool isCall = false;
    CUnicodeString name = GetTargetName(prefix, isCall);
    if (name.isEmpty())
        return CMemberCatalogue::AllMembers;
    if (name == u" ")
        return CMemberCatalogue::TopLevel;
    // The lookup needs the same case as the keys, which SetScriptKind builds in upper case for
    // VBScript.
    if (m_language == u"VBScript")
        name = name.toUpper();
    const QHash<CUnicodeString, int32_t>& map = isCall ? m_callResultTypes : m_propertyTypes;
    return map.value(name, -1);
}

std::vector<CStringIntPair> CMemberInfoProvider::CollectMembers(int32_t type, CaretPlace place) const
{
    // An unknown name in code falls back to the members of all types, while a string or comment,
    // for which Request also passes -1, gets an empty list.
    if (type == -1)
        return place == CaretPlace::Code
                   ? CMemberCatalogue::Members(CMemberCatalogue::AllMembers, m_scriptKind, m_language)
                   : std::vector<CStringIntPair>();
    if (type == CMemberCatalogue::GlobalModule) {
        std::vector<CStringIntPair> entries;
        for (const QString& name : m_procedureNames)
            AddMemberEntry(entries, {name, MemberEntryKind::Method});
        return entries;
    }
    return CMemberCatalogue::Members(type, m_scriptKind, m_language);
}

CMemberListRequest CMemberInfoProvider::Request(const CUnicodeString& lineText, int32_t offset) const
{
    PY_ASSERT(!m_language.isEmpty() && m_scriptKind != 0 && offset >= 0);
    CMemberListRequest request;
    const CUnicodeString prefix = lineText.left(offset);
    request.Place = ClassifyCaretPlace(prefix);
    // The type is looked up only in code, so a full stop within a string or comment offers
    // nothing.
    request.Type = request.Place == CaretPlace::Code ? GetTargetType(prefix) : -1;
    request.Entries = CollectMembers(request.Type, request.Place);
    // In a string the typed part is everything after the opening quote, blanks included; elsewhere
    // it starts after the last delimiter.
    const int32_t from = request.Place == CaretPlace::String ? int32_t(prefix.lastIndexOf(u'"'))
                                                             : LastDelimiter(prefix, int32_t(prefix.size()));
    request.TypedPrefix = prefix.mid(from + 1);
    return request;
}

// Unlike ClassifyCaretPlace this accepts an empty comment prefix, which switches the comment test
// off, and a count beyond the end of the text.
bool IsInsideStringLiteral(const CUnicodeString& text, int32_t count, const CUnicodeString& commentPrefix)
{
    bool inString = false;
    for (int32_t i = 0; i < count && i < text.size(); ++i) {
        if (!inString && !commentPrefix.isEmpty() && text.mid(i, commentPrefix.size()) == commentPrefix)
            return false;
        if (text[i] == u'"')
            inString = !inString;
    }
    return inString;
}

namespace
{
bool IsInCommentOrString(const CUnicodeString& text, qsizetype p, const CUnicodeString& commentPrefix)
{
    // At position 0 the search must be skipped, since lastIndexOf takes -1 as the last character
    // and could return a line break further down.
    const qsizetype lineStart = p > 0 ? text.lastIndexOf(u'\n', p - 1) + 1 : 0;
    bool inString = false;
    for (qsizetype i = lineStart; i < p; ++i) {
        if (!inString && text.mid(i, commentPrefix.size()) == commentPrefix)
            return true;
        if (text[i] == u'"')
            inString = !inString;
    }
    return inString;
}

CUnicodeString GetProcedureName(const CUnicodeString& text, qsizetype p)
{
    // The keywords searched for end in a blank, so this finds that blank and the name starts after
    // any further ones.
    qsizetype i = text.indexOf(u' ', p);
    if (i < 0)
        return {};
    while (i < text.size() && text[i] == u' ')
        ++i;
    qsizetype end = i;
    while (end < text.size() && !IsWordDelimiter(text[end]))
        ++end;
    return text.mid(i, end - i).trimmed();
}

// Searching without case keeps the text's positions, which upper-casing a copy would not (one character
// may become two).
void FindCandidates(const CUnicodeString& text, const QString& keyword, Qt::CaseSensitivity cs,
                    const CUnicodeString& commentPrefix, QStringList& names)
{
    for (qsizetype p = text.indexOf(keyword, 0, cs); p >= 0; p = text.indexOf(keyword, p + 1, cs)) {
        if (IsInCommentOrString(text, p, commentPrefix))
            continue;
        const CUnicodeString name = GetProcedureName(text, p);
        if (!name.isEmpty())
            names.append(name);
    }
}
} // namespace

QStringList CMemberInfoProvider::FindScriptProcedures(const CUnicodeString& language, const CUnicodeString& text)
{
    QStringList names;
    if (language == u"JavaScript") {
        FindCandidates(text, QStringLiteral("function "), Qt::CaseSensitive, QStringLiteral("//"), names);
    } else if (language == u"VBScript") {
        FindCandidates(text, QStringLiteral("FUNCTION "), Qt::CaseInsensitive, QStringLiteral("'"), names);
        FindCandidates(text, QStringLiteral("SUB "), Qt::CaseInsensitive, QStringLiteral("'"), names);
    }
    return names;
}
