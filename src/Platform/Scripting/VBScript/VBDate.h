#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <optional>

// Reads a date, a time or both as a date value (days since 30 December 1899): ISO dates (2024-05-31),
// month/day/year dates (5/31/2024), times with optional seconds and AM/PM; nothing else.
std::optional<double> ParseVBDate(const CUnicodeString& text);
