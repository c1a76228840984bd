#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>
#include <optional>

// The text forms of simple values, shared by the XML files and the settings: whatever the writers here
// produce, the parsers read back unchanged. The parsers accept no surrounding blanks and refuse values
// outside the type's range.
namespace ValueText
{
CUnicodeString FromBool(bool value);
// "true" or "false" (any letter case), also "1" or "0".
std::optional<bool> ToBool(const CUnicodeString& text);

CUnicodeString FromInt(int32_t value);
// Decimal digits with an optional leading "-" or "+".
std::optional<int32_t> ToInt(const CUnicodeString& text);

CUnicodeString FromULong(uint32_t value);
// Decimal digits with an optional leading "+"; no sign for negative values.
std::optional<uint32_t> ToULong(const CUnicodeString& text);
} // namespace ValueText
