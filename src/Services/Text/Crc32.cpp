/*
 * Computes the CRC in two steps: tables built at compile time, then a loop that takes four bytes
 * at a time and single bytes at both ends. Update carries the value from call to call in the
 * object, so pieces must be fed in order.
 */
#include "Services/Text/Crc32.h"

#include <array>

namespace
{
using Table = std::array<uint32_t, 256>;

// Slice-by-4: table 0 is the byte table of the reflected polynomial; table k advances table k-1 by one
// more zero byte.
constexpr std::array<Table, 4> MakeTables()
{
    std::array<Table, 4> tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        tables[0][i] = c;
    }
    for (size_t k = 1; k < 4; ++k) {
        for (size_t i = 0; i < 256; ++i)
            tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
    }
    return tables;
}

constexpr std::array<Table, 4> kTables = MakeTables();

inline uint32_t Byte(uint32_t c, uint8_t byte)
{
    return (c >> 8) ^ kTables[0][(c ^ byte) & 0xFF];
}

inline uint32_t Word(uint32_t c, const uint8_t* p)
{
    // Put together byte by byte, the word is the same on hosts of either byte order.
    c ^= uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    // The lowest byte came first and has three more bytes behind it, so it needs table 3; the last
    // byte needs table 0.
    return kTables[3][c & 0xFF] ^ kTables[2][(c >> 8) & 0xFF] ^ kTables[1][(c >> 16) & 0xFF] ^ kTables[0][c >> 24];
}
} // namespace

static_assert(kTables[0][1] == 0x77073096u && kTables[0][255] == 0x2D02EF8Du);

void CCrc32::Update(const void* data, size_t length)
{
    const auto* p = static_cast<const uint8_t*>(data);
    // The stored value is the finished, inverted CRC; inverting it again restores the running
    // register, so 0 becomes the start value 0xFFFFFFFF.
    uint32_t c = ~m_state;
    for (; length > 0 && reinterpret_cast<uintptr_t>(p) % 4 != 0; --length)
        c = Byte(c, *p++);
    for (; length >= 32; length -= 32, p += 32) {
        c = Word(c, p);
        c = Word(c, p + 4);
        c = Word(c, p + 8);
        c = Word(c, p + 12);
        c = Word(c, p + 16);
        c = Word(c, p + 20);
        c = Word(c, p + 24);
        c = Word(c, p + 28);
    }
    for (; length >= 4; length -= 4, p += 4)
        c = Word(c, p);
    for (; length > 0; --length)
        c = Byte(c, *p++);
    m_state = ~c;
}

void CCrc32::GetDigest(uint32_t& digest) const
{
    // For example, 0x11223344 becomes 0x44332211.
    digest = (m_state >> 24) | ((m_state >> 8) & 0xFF00u) | ((m_state << 8) & 0xFF0000u) | (m_state << 24);
}
