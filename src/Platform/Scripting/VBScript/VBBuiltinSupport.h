#pragma once

#include "Platform/Scripting/VBScript/VBBuiltins.h"

#include <QHash>

// What the files of the language's functions share: their table and the helpers for arguments and results.
using VBBuiltinTable = QHash<QString, CVBBuiltin>;

// Each group of functions adds its own to the table.
void AddVBStringBuiltins(VBBuiltinTable& table);
void AddVBArrayBuiltins(VBBuiltinTable& table);
void AddVBMathBuiltins(VBBuiltinTable& table);
void AddVBConversionBuiltins(VBBuiltinTable& table);
void AddVBDateBuiltins(VBBuiltinTable& table);
void AddVBRuntimeBuiltins(VBBuiltinTable& table);
void AddVBHostBuiltins(VBBuiltinTable& table);

namespace VBArgs
{
using Args = std::span<CVariant>;

// An integer in the smallest of Integer and Long that holds it (a Double beyond).
CVariant Integer(int64_t value);
// A Long (a Double beyond).
CVariant Long(int64_t value);
// The argument is there and Null.
bool IsMissingOrNull(Args args, size_t index);
// The argument as a Long, or the fallback when it is missing.
int32_t Arg(Args args, size_t index, int32_t fallback);
CVariant MakeArray(QList<CVariant> elements);
// The argument as text.
CUnicodeString Text(const CVariant& value);
// An argument that is missing or Empty counts as not given (optional arguments left out).
bool IsGiven(Args args, size_t index);
} // namespace VBArgs
