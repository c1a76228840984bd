#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

// The system's hash of a text (FNV-1a over its UTF-16 code units). It is the same in every run and every
// build, because file names and the order of hash tables written to files depend on it; texts that
// compare equal (with case) have equal keys.
int32_t HashKey(const CUnicodeString& text);
