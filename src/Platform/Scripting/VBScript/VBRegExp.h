#pragma once

#include "Platform/Scripting/FreeThreaded.h"
#include "Platform/Scripting/VBScript/VBValue.h"

#include <QRegularExpression>

// The RegExp object of the language (New RegExp): Pattern, IgnoreCase, Global, Multiline, and Test,
// Execute and Replace. Patterns are written in the language's dialect (that of JScript) and run on
// QRegularExpression after translation.
class CVBRegExp : public IDispatch, public IFreeThreaded
{
public:
    DISPID GetIDOfName(const CUnicodeString& name) override;
    CVariant Invoke(DISPID id, uint16_t flags, std::span<CVariant> args) override;
    bool IsPropertyRead(DISPID id) override { return id >= 1 && id <= 4; }
    CUnicodeString TypeName() const override { return QStringLiteral("IRegExp2"); }

private:
    const QRegularExpression& Compiled();
    // The matches the object's Global flag asks for: all of them or the first.
    QList<QRegularExpressionMatch> Matches(const CUnicodeString& text);
    CUnicodeString Replace(const CUnicodeString& text, const CUnicodeString& replacement);

    CUnicodeString m_pattern;
    bool m_ignoreCase = false;
    bool m_global = false;
    bool m_multiline = false;
    QRegularExpression m_compiled;
    bool m_dirty = true;
};

// The language's pattern as QRegularExpression reads it: '.', '^' and '$' with the language's line ends,
// "\uXXXX" escapes and the classes "[]" and "[^]".
QString TranslateVBPattern(const QString& pattern, bool multiline);
