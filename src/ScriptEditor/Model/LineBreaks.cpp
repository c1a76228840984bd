/*
 * Converts text between outside line breaks and LINE SEPARATOR, and tests characters against a
 * fixed delimiter set.
 */
#include "ScriptEditor/Model/LineBreaks.h"

CUnicodeString ConvertLineBreaks(const CUnicodeString& text)
{
    CUnicodeString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            result += QChar(0x2028);
            // Steps over the LF of a CR LF pair: CR LF LF gives two separators, not three.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            result += c;
        }
    }
    return result;
}

CUnicodeString ToExternalLineBreaks(const CUnicodeString& text)
{
    CUnicodeString result = text;
    result.replace(QChar(0x2028), QStringLiteral("\r\n"));
    return result;
}

bool IsWordDelimiter(QChar c)
{
    // Underscore, $ and @ are absent, so they stay inside words.
    static const CUnicodeString delimiters = QStringLiteral(" \t\r\n\u2028\u00AC~!#%^&*()-=+\\|/?><{}[];:.,'\"");
    return delimiters.contains(c);
}
