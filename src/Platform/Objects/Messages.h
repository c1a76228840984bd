#pragma once

#include "Platform/Objects/UnicodeString.h"

// The message catalog: every identifier the program shows (ERR_…, MSG_…, MSH_…) has an English text in
// resources/messages.txt, with "%0", "%1" … standing for the parameters.
namespace Messages
{
bool Has(const CUnicodeString& id);
// The text of an identifier; an unknown identifier gives the identifier itself in brackets.
CUnicodeString Text(const CUnicodeString& id);
// The text with "%0", "%1" … replaced by the parameters (missing ones by nothing).
CUnicodeString Format(const CUnicodeString& id, const QStringList& params);
CUnicodeString Substitute(const CUnicodeString& text, const QStringList& params);
QStringList AllIds();
} // namespace Messages
