#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <array>
#include <optional>

// The three keys of the password scrambler, 13 UTF-16 units each. They are configuration of the
// installation: every station and helper that reads what another one wrote uses the same keys.
struct CScrambleKeys
{
    static constexpr int Length = 13;
    std::array<std::array<char16_t, Length>, 3> key{};

    bool operator==(const CScrambleKeys&) const = default;
};

// The reversible scrambling of stored passwords. Scrambling a text of n units gives 2n units: n scrambled
// units and n digits "0" to "2" naming the key used at each position; no scrambled unit is 0 or ";" when
// the keys allow it. Unscrambling returns a text that is not of that form unchanged.
CUnicodeString ScrambleText(const CUnicodeString& text, bool scramble, const CScrambleKeys& keys);

// Text form of the keys: three groups of 52 hexadecimal digits (4 per unit) separated by blanks.
CUnicodeString ScrambleKeysToText(const CScrambleKeys& keys);
std::optional<CScrambleKeys> ScrambleKeysFromText(const CUnicodeString& text);

// New random keys of printable ASCII units, chosen so that at every position at least one key gives a
// scrambled unit other than 0 and ";" for any clear unit.
CScrambleKeys MakeRandomScrambleKeys();
