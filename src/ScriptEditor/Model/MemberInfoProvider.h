#pragma once

#include "Platform/Objects/StringIntPair.h"
#include "Platform/Objects/UnicodeString.h"

#include <QHash>
#include <QStringList>

#include <cstdint>
#include <vector>

// Where the caret stood when the member list was asked for.
enum class CaretPlace : uint8_t
{
    Comment = 0,
    String = 1,
    Code = 2,
};

// What the member list shows: the names that may follow the text before the caret and the part of a
// name typed already.
struct CMemberListRequest
{
    CaretPlace Place = CaretPlace::Code;
    int32_t Type = -1;
    std::vector<CStringIntPair> Entries;
    CUnicodeString TypedPrefix;
};

// Works out, from the caret's line, which object's members may follow; the lookup is textual and looks at
// the one name before the last full stop.
class CMemberInfoProvider
{
public:
    void SetLanguage(const CUnicodeString& language);
    void SetScriptKind(int32_t kind);
    void SetProcedureNames(const QStringList& names) { m_procedureNames = names; }
    const CUnicodeString& GetLanguage() const { return m_language; }
    int32_t GetScriptKind() const { return m_scriptKind; }

    // The list for the line's text up to offset; asking before a language and a kind are set, or with a
    // negative offset, is an internal error.
    CMemberListRequest Request(const CUnicodeString& lineText, int32_t offset) const;

    // The procedure names of a global module, in the order found (for VBScript all functions, then all subs).
    static QStringList FindScriptProcedures(const CUnicodeString& language, const CUnicodeString& text);

private:
    CaretPlace ClassifyCaretPlace(const CUnicodeString& prefix) const;
    int32_t GetTargetType(const CUnicodeString& prefix) const;
    std::vector<CStringIntPair> CollectMembers(int32_t type, CaretPlace place) const;

    CUnicodeString m_language;
    int32_t m_scriptKind = 0;
    CUnicodeString m_commentPrefix;
    QStringList m_procedureNames;
    QHash<CUnicodeString, int32_t> m_propertyTypes;
    QHash<CUnicodeString, int32_t> m_callResultTypes;
};

// The name before the last full stop of a line's prefix: one blank for the top level, empty for "all
// members"; isCall when an argument list stood between the name and the full stop.
CUnicodeString GetTargetName(const CUnicodeString& prefix, bool& isCall);
// Whether the first count characters of text end inside a double-quoted string (a comment ends the scan).
bool IsInsideStringLiteral(const CUnicodeString& text, int32_t count, const CUnicodeString& commentPrefix);
