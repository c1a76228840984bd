#pragma once

#include "Platform/Scripting/Variant.h"

#include <vector>

enum class VBToken : uint8_t
{
    End,      // end of the code
    NewLine,  // end of a statement: a line end or ':'
    Name,     // a name or a keyword
    Literal,  // a number, string or date
    Operator, // one of ( ) , . = < > <= >= <> + - * / \ ^ &
};

struct CVBToken
{
    VBToken type = VBToken::End;
    CUnicodeString text; // as written (a name, an operator)
    CUnicodeString key;  // names: lower case
    CVariant value;      // literals
    int line = 0;
    int column = 0;
    // Names: written right after a '.'; operators: written right after the token before, with no blank.
    bool joined = false;
    // A name written in brackets ([Exit]): never a word of the language, whatever it spells.
    bool escaped = false;
};

// Splits code into tokens: names are compared without case, comments (' and Rem) and line continuations
// (" _" at a line's end) are dropped. A malformed literal raises CVBSyntaxError.
std::vector<CVBToken> TokenizeVBScript(const CUnicodeString& code);
