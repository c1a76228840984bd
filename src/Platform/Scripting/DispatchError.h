#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

// Raises the COM exception of a dispatch failure (HResult.h) with a text that tells the script writer
// what went wrong; the member's name, when given, is part of the text.
[[noreturn]] void ThrowDispatchError(int32_t hresult, const CUnicodeString& member = {});
