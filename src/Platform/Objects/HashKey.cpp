/*
 * Hashes each code unit's low byte before its high one, whatever the machine's byte order.
 */
#include "Platform/Objects/HashKey.h"

int32_t HashKey(const CUnicodeString& text)
{
    uint32_t hash = 2166136261u;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        hash = (hash ^ (unit & 0xFFu)) * 16777619u;
        hash = (hash ^ (unit >> 8)) * 16777619u;
    }
    return static_cast<int32_t>(hash);
}
