#pragma once

#include "Platform/Scripting/Variant.h"

#include <span>

class CVBInterpreter;

// A function of the language (Len, Mid, DateAdd …) with the number of arguments it takes.
struct CVBBuiltin
{
    CVariant (*function)(CVBInterpreter& interpreter, std::span<CVariant> args);
    int8_t minArgs;
    int8_t maxArgs;
};

// By lower-case name; null when there is none.
const CVBBuiltin* FindVBBuiltin(const QString& key);
// The language's constants (vbCrLf, vbTextCompare …) by lower-case name.
const CVariant* FindVBConstant(const QString& key);
