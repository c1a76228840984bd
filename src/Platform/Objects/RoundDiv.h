#pragma once

#include "Platform/Objects/Exceptions.h"

#include <cstdint>
#include <limits>

// The exact fraction numerator / denominator rounded to the nearest integer, halves away from zero.
// A zero denominator, or a result beyond 32 bits, is an internal error.
inline int32_t RoundDiv(int64_t numerator, int32_t denominator)
{
    PY_ASSERT(denominator != 0);
    __int128 n = numerator;
    __int128 d = denominator;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    const __int128 magnitude = ((n < 0 ? -n : n) * 2 + d) / (2 * d);
    const __int128 result = n < 0 ? -magnitude : magnitude;
    PY_ASSERT(result >= std::numeric_limits<int32_t>::min() && result <= std::numeric_limits<int32_t>::max());
    return int32_t(result);
}
