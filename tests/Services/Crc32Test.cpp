/*
 * Checks CCrc32 against a slow bitwise CRC-32 computed here. One test pins the check value for
 * "123456789", the digest of no data and the effect of Reset. The other feeds pseudo-random bytes
 * at varying lengths, offsets and splits, and requires the same digest however the data is cut.
 * Digests are byte-swapped relative to the numeric CRC, so they pass through Swap before meeting
 * the reference.
 */
#include "Services/Text/Crc32.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <vector>

namespace
{
// Bit by bit, as the standard defines it.
uint32_t ReferenceCrc(const uint8_t* data, size_t length)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        c ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

// Reverses the byte order: 0x2639F4CB becomes 0xCBF43926, the form that ReferenceCrc returns.
uint32_t Swap(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

uint32_t Digest(const CCrc32& crc)
{
    uint32_t digest = 0;
    crc.GetDigest(digest);
    return digest;
}
} // namespace

TEST(Crc32Test, CheckValueAndEmptyDigest)
{
    CCrc32 crc;
    EXPECT_EQ(Digest(crc), 0u);
    crc.Update("123456789", 9);
    EXPECT_EQ(Digest(crc), 0x2639F4CBu);
    // The digest's bytes in memory are the CRC 0xCBF43926 most significant first.
    const uint32_t digest = Digest(crc);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&digest);
    EXPECT_EQ(bytes[0], 0xCB);
    EXPECT_EQ(bytes[3], 0x26);
    // A null pointer with length zero must leave the running state alone.
    crc.Update(nullptr, 0);
    EXPECT_EQ(Digest(crc), 0x2639F4CBu);
    crc.Reset();
    EXPECT_EQ(Digest(crc), 0u);
}

TEST(Crc32Test, AnyLengthOffsetAndSplitGivesTheStandardCrc)
{
    // The spare bytes keep the largest case in bounds: offset 3 plus 4096 ends at 4099 of 4104.
    std::vector<uint8_t> buffer(4096 + 8);
    QRandomGenerator random(3);
    for (auto& b : buffer)
        b = uint8_t(random.bounded(256));
    for (size_t length : {0, 1, 3, 4, 5, 31, 32, 33, 63, 64, 65, 1000, 4096}) {
        for (size_t offset = 0; offset < 4; ++offset) {
            const uint8_t* data = buffer.data() + offset;
            const uint32_t expected = ReferenceCrc(data, length);

            CCrc32 whole;
            whole.Update(data, length);
            EXPECT_EQ(Swap(Digest(whole)), expected) << length << " at " << offset;

            CCrc32 bytewise;
            for (size_t i = 0; i < length; ++i)
                bytewise.Update(data + i, 1);
            EXPECT_EQ(Digest(bytewise), Digest(whole)) << length << " at " << offset;

            CCrc32 pieces;
            for (size_t done = 0; done < length;) {
                // Pieces are 1 to 70 bytes, clipped to what is left, so done lands exactly on
                // length.
                const size_t piece = std::min<size_t>(length - done, 1 + random.bounded(70));
                pieces.Update(data + done, piece);
                done += piece;
            }
            EXPECT_EQ(Digest(pieces), Digest(whole)) << length << " at " << offset;
        }
    }
}
