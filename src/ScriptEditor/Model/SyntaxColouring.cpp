/*
 * Splits a script line into coloured runs: blanks, comments, strings, keywords, member names and
 * plain words. SetLanguage picks the keywords, the comment prefix and the case rule, and
 * SetScriptKind picks the member names; both sets hold words in the form the case rule asks for.
 * Classify then finds the run around one position from the line alone, so no state passes from one
 * line to the next.
 */
#include "ScriptEditor/Model/SyntaxColouring.h"

#include "Platform/Objects/Exceptions.h"
#include "ScriptEditor/Model/LineBreaks.h"
#include "ScriptEditor/Model/MemberCatalogue.h"

namespace
{
const char16_t* const JScriptKeywords =
    u"ActiveXObject break case catch continue debugger default do else false finally for function if in new "
    u"null return switch this throw true try typeof var with while";
const char16_t* const VBScriptKeywords =
    u"^ * / \\ Mod + - & + = Is < <= > >= <> And Not Or Xor End Call Class Const Dim As Do While Until Exit "
    u"Loop Erase Execute ExecuteGlobal ReDim For Each In Next To Function Resume GoTo Stop Sub Wend With Public "
    u"Default Private Me If Then ElseIf Else Option Explicit On Error Property Get Let Set Randomize Rem Select "
    u"Case Empty Null False True Nothing MsgBox InputBox ";

// With upper, words are stored in capitals, to match the lookups of a language that ignores case.
// Repeated words merge in the set.
QSet<CUnicodeString> SplitWords(const CUnicodeString& list, bool upper)
{
    QSet<CUnicodeString> words;
    for (const QString& word : list.split(u' ', Qt::SkipEmptyParts))
        words.insert(upper ? word.trimmed().toUpper() : word.trimmed());
    return words;
}
} // namespace

void CSyntaxColouring::SetLanguage(const CUnicodeString& language)
{
    if (language == u"JavaScript") {
        m_commentPrefix = QStringLiteral("//");
        m_isCaseSensitive = true;
        m_keywords = SplitWords(QString::fromUtf16(JScriptKeywords), false);
    } else if (language == u"VBScript") {
        m_commentPrefix = QStringLiteral("'");
        m_isCaseSensitive = false;
        m_keywords = SplitWords(QString::fromUtf16(VBScriptKeywords), true);
    } else {
        return;
    }
    // The member names are stored by the case rule, so a new language needs them filled again.
    // While the kind is still 0 this waits for SetScriptKind.
    if (m_scriptKind != 0)
        FillMemberNames();
}

void CSyntaxColouring::SetScriptKind(int32_t kind)
{
    PY_ASSERT(kind >= 1 && kind <= 4);
    m_scriptKind = kind;
    FillMemberNames();
}

void CSyntaxColouring::FillMemberNames()
{
    m_memberNames.clear();
    for (const CUnicodeString& name : CMemberCatalogue::ColouredNames(m_scriptKind))
        m_memberNames.insert(m_isCaseSensitive ? name : name.toUpper());
}

bool CSyntaxColouring::IsKeyword(const CUnicodeString& word) const
{
    // The word must be folded just as the stored ones were, or it would not be found.
    return m_keywords.contains(m_isCaseSensitive ? word : word.toUpper());
}

bool CSyntaxColouring::IsMemberName(const CUnicodeString& word) const
{
    return m_memberNames.contains(m_isCaseSensitive ? word : word.toUpper());
}

// Each double quote switches between inside and outside a string, and a prefix counts only
// outside. With the prefix //, the line a = "//" // b gives 9, as the slashes at 5 and 6 lie in
// the string.
int32_t CSyntaxColouring::FindComment(const CUnicodeString& line) const
{
    if (m_commentPrefix.isEmpty())
        return -1;
    bool inString = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'"')
            inString = !inString;
        else if (!inString && line.mid(i, m_commentPrefix.size()) == m_commentPrefix)
            return int32_t(i);
    }
    return -1;
}

// A delimiter is a word of its own, [i, i + 1). If + is one, position 3 in "ab+cd" gives [3, 5)
// and position 2 gives [2, 3). The position must lie inside the line.
void FindWordInLine(const CUnicodeString& line, int32_t i, int32_t& start, int32_t& end)
{
    start = i;
    while (start > 0 && !IsWordDelimiter(line[start - 1]) && !IsWordDelimiter(line[start]))
        --start;
    end = i + 1;
    if (!IsWordDelimiter(line[i]))
        while (end < line.size() && !IsWordDelimiter(line[end]))
            ++end;
}

CColourToken CSyntaxColouring::Classify(const CUnicodeString& line, int32_t i, bool readOnly) const
{
    return Classify(line, i, readOnly, FindComment(line));
}

// The order of the tests decides the colour: blanks come first and are plain even within a comment
// or string, and comments come before strings, so a quote in a comment opens none. The comment
// argument must be FindComment's result for this same line.
CColourToken CSyntaxColouring::Classify(const CUnicodeString& line, int32_t i, bool readOnly, int32_t comment) const
{
    const auto length = int32_t(line.size());
    PY_ASSERT(i >= 0 && i < length);
    const ColourRole plain = readOnly ? ColourRole::GreyText : ColourRole::Text;
    if (line[i] == u' ') {
        CColourToken token{i, i + 1, plain};
        while (token.Start > 0 && line[token.Start - 1] == u' ')
            --token.Start;
        while (token.End < length && line[token.End] == u' ')
            ++token.End;
        return token;
    }
    if (comment >= 0 && i >= comment)
        return {comment, length, ColourRole::Comment};
    // Strings: each double quote outside a comment opens one, closed by the next quote or the line's end.
    for (int32_t q = 0; q <= i && q < length; ++q) {
        if (line[q] != u'"')
            continue;
        int32_t close = int32_t(line.indexOf(u'"', q + 1));
        const int32_t end = close < 0 ? length : close + 1;
        if (i < end)
            return {q, end, ColourRole::String};
        // Jumps over the closed string, so its closing quote is not taken for an opening one. In
        // "a"+"b" with position 5, the first string ends at 3, the next quote is at 4, and the run
        // is [4, 7).
        q = end - 1;
    }
    CColourToken token;
    FindWordInLine(line, i, token.Start, token.End);
    const CUnicodeString word = line.mid(token.Start, token.End - token.Start).trimmed();
    // A word in both sets is coloured as a keyword.
    token.Role = IsKeyword(word) ? ColourRole::Keyword : IsMemberName(word) ? ColourRole::MemberName : plain;
    return token;
}
