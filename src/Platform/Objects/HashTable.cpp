/*
 * Picks bucket counts by trial division, searching upwards from an odd start.
 */
#include "Platform/Objects/HashTable.h"

#include <limits>

namespace
{
bool IsPrime(int64_t number)
{
    if (number < 2)
        return false;
    for (int64_t divisor = 2; divisor * divisor <= number; ++divisor) {
        if (number % divisor == 0)
            return false;
    }
    return true;
}
} // namespace

int32_t UpperPrimeNumber(int32_t number)
{
    PY_ASSERT(number >= 0);
    // For 31 the search starts at 63 and stops at 67; 64 bits keep the doubling from overflowing.
    int64_t candidate = 2 * int64_t(number) + 1;
    while (!IsPrime(candidate))
        ++candidate;
    PY_ASSERT(candidate <= std::numeric_limits<int32_t>::max());
    return int32_t(candidate);
}
