#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

// A (string, integer) pair, such as a script member's name and kind. Two pairs are equal when both
// parts are equal (the string compared with case).
struct CStringIntPair
{
    CUnicodeString String;
    int32_t Int = 0;

    friend bool operator==(const CStringIntPair& a, const CStringIntPair& b) = default;
};
