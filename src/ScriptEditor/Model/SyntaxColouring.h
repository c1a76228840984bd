#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QSet>

#include <cstdint>

// The colours the editor paints with; the window maps them to the system's colours and fixed ones.
enum class ColourRole : uint8_t
{
    Text,
    Background,
    ReadOnlyBackground,
    Selection,
    GreyText,
    Keyword,
    MemberName,
    String,
    Comment,
};

// A run of one line coloured alike: [Start, End) in the line.
struct CColourToken
{
    int32_t Start = 0;
    int32_t End = 0;
    ColourRole Role = ColourRole::Text;
};

// The colouring of one script language: its keywords, comment prefix and case rule, and the member names
// that its kind of script reaches.
class CSyntaxColouring
{
public:
    // "JavaScript" or "VBScript"; other names change nothing.
    void SetLanguage(const CUnicodeString& language);
    // 1 export script, 2 batch-type script, 3 export module, 4 batch-type module; others are an internal
    // error.
    void SetScriptKind(int32_t kind);
    int32_t GetScriptKind() const { return m_scriptKind; }
    bool IsCaseSensitive() const { return m_isCaseSensitive; }
    const CUnicodeString& GetCommentPrefix() const { return m_commentPrefix; }
    bool IsKeyword(const CUnicodeString& word) const;
    bool IsMemberName(const CUnicodeString& word) const;

    // The token of the line that holds position i and its colour (plain words in grey when read-only).
    CColourToken Classify(const CUnicodeString& line, int32_t i, bool readOnly) const;
    // The same with the line's comment start known (FindComment).
    CColourToken Classify(const CUnicodeString& line, int32_t i, bool readOnly, int32_t comment) const;
    // Where the comment of a line begins, -1 when it has none (a prefix inside a string starts none).
    int32_t FindComment(const CUnicodeString& line) const;

private:
    void FillMemberNames();

    bool m_isCaseSensitive = true;
    CUnicodeString m_commentPrefix;
    int32_t m_scriptKind = 0;
    QSet<CUnicodeString> m_keywords;
    QSet<CUnicodeString> m_memberNames;
};

// The word of a line around position i, bounded by the editor's word delimiters.
void FindWordInLine(const CUnicodeString& line, int32_t i, int32_t& start, int32_t& end);
