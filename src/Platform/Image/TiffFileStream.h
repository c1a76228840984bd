#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>
#include <vector>

struct tiff;

namespace Image
{
// The file a TIFF writer writes through libtiff, with the end of the file gathered in memory: libtiff's
// many small writes, seeks and reads of a page (its strips, its directory, the link to it) cost no system
// call, and Flush puts the page into the file in one write. What libtiff writes is the same byte for byte.
class CTiffFileStream
{
public:
    // Creates or empties the file; a failure raises a file error.
    explicit CTiffFileStream(const CUnicodeString& path);
    ~CTiffFileStream();
    CTiffFileStream(const CTiffFileStream&) = delete;
    CTiffFileStream& operator=(const CTiffFileStream&) = delete;

    // libtiff writing through this stream; null when libtiff refuses (its message is told to the current
    // CLibraryMessages).
    tiff* Open();
    // Writes what is gathered into the file; false on a failure, whose system error Error() gives.
    bool Flush();
    // The system error of the first failed write, read or seek; 0 when there was none.
    int Error() const { return m_error; }

private:
    friend struct CTiffFileProcs;

    int64_t Read(uint8_t* buffer, uint64_t count);
    int64_t Write(const uint8_t* data, uint64_t count);
    uint64_t Seek(uint64_t offset, int whence);
    // Writes straight into the file at the offset; false on a failure.
    bool WriteFile(uint64_t offset, const uint8_t* data, size_t size);
    uint64_t End() const { return m_flushed + m_pending.size(); }

    CUnicodeString m_path;
    int m_fd = -1;
    // The file holds everything before m_flushed; m_pending holds what follows.
    uint64_t m_flushed = 0;
    std::vector<uint8_t> m_pending;
    uint64_t m_position = 0;
    int m_error = 0;
};
} // namespace Image
