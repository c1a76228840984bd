#pragma once

#include "Platform/Scripting/Dispatch.h"

#include <initializer_list>
#include <utility>

// Helpers for dispatch objects whose members are a fixed list of names.

// The identifier of the name in the list (compared without regard to case), or DISPID_UNKNOWN.
DISPID FindMemberName(const CUnicodeString& name, std::initializer_list<std::pair<const char16_t*, DISPID>> names);
// Raises DISP_E_BADPARAMCOUNT unless the count of arguments is within the bounds.
void CheckArgCount(std::span<CVariant> args, size_t least, size_t most, const CUnicodeString& member);
// An optional argument as a Boolean: the fallback when it is missing or Empty (left out).
bool OptionalBoolArg(std::span<CVariant> args, size_t index, bool fallback);
