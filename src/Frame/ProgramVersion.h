#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <array>
#include <cstdint>

// The program's version: its four numbers, and as the About dialog shows it ("2.0.0.0").
std::array<uint16_t, 4> GetProgramVersion();
CUnicodeString GetProgramVersionText();
