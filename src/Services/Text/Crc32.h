#pragma once

#include <cstddef>
#include <cstdint>

// The CRC-32 of IEEE 802.3 (the one of zlib and PNG), fed in pieces of any size. Between calls the state
// is the finished CRC of all bytes fed so far; a new or reset digest holds 0, the CRC of no data.
class CCrc32
{
public:
    void Reset() { m_state = 0; }
    void Update(const void* data, size_t length);
    // The CRC with its bytes in reverse order: stored in little-endian memory it gives the CRC's bytes
    // most significant first.
    void GetDigest(uint32_t& digest) const;

private:
    uint32_t m_state = 0;
};
