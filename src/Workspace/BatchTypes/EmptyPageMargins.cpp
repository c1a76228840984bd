/*
 * Converts margins by one ratio; the 64-bit product cannot overflow: 567 stored shows as 10, and
 * 10 stores as 569.
 */
#include "Workspace/BatchTypes/EmptyPageMargins.h"

#include "Platform/Objects/RoundDiv.h"

namespace
{
constexpr int32_t kShownUnits = 253;
constexpr int32_t kStoredUnits = 14400;
} // namespace

int32_t ShownEmptyPageMargin(int32_t stored)
{
    return RoundDiv(int64_t(stored) * kShownUnits, kStoredUnits);
}

int32_t StoredEmptyPageMargin(int32_t shown)
{
    return RoundDiv(int64_t(shown) * kStoredUnits, kShownUnits);
}
