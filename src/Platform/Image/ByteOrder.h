/*
 * Puts numbers together from single bytes, so the pointer needs no alignment and the machine's own
 * byte order does not matter. Nothing checks the length: the caller must have 2, 4 or 8 readable
 * bytes at p.
 */
#pragma once

#include <cstdint>

// Numbers stored in files, least (Le) or most (Be) significant byte first.
namespace Image
{
inline uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

inline uint32_t Le32(const uint8_t* p)
{
    // Each byte is widened to unsigned first; a top byte of 0x80 or more, shifted by 24, would not
    // fit a signed int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint64_t Le64(const uint8_t* p)
{
    return uint64_t(Le32(p)) | (uint64_t(Le32(p + 4)) << 32);
}

inline uint16_t Be16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

inline uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline uint64_t Be64(const uint8_t* p)
{
    return (uint64_t(Be32(p)) << 32) | Be32(p + 4);
}
} // namespace Image
