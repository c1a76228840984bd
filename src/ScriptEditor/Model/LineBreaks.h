#pragma once

#include "Platform/Objects/UnicodeString.h"

// The editor keeps one line break, LINE SEPARATOR. Outside text: CR LF is one break, and every other CR or
// LF is a break of its own, so blank lines are never lost.
CUnicodeString ConvertLineBreaks(const CUnicodeString& text);
// The editor's text for the outside: every LINE SEPARATOR becomes CR LF.
CUnicodeString ToExternalLineBreaks(const CUnicodeString& text);

// The characters that separate words for the editor.
bool IsWordDelimiter(QChar c);
