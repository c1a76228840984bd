#include "Platform/Image/TiffFileStream.h"

#include "Platform/Image/OutputFile.h"

#include <tiffio.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace Image
{
namespace
{
// Past this much gathered data (a large page's strips) the stream writes it out before taking more.
constexpr size_t kMostPending = size_t(4) << 20;
} // namespace

// What libtiff calls, each handing over to the stream it was opened with.
struct CTiffFileProcs
{
    static CTiffFileStream& Of(thandle_t handle) { return *static_cast<CTiffFileStream*>(handle); }
    static tmsize_t Read(thandle_t handle, void* buffer, tmsize_t count)
    {
        return count < 0 ? -1 : Of(handle).Read(static_cast<uint8_t*>(buffer), uint64_t(count));
    }
    static tmsize_t Write(thandle_t handle, void* data, tmsize_t count)
    {
        return count < 0 ? -1 : Of(handle).Write(static_cast<const uint8_t*>(data), uint64_t(count));
    }
    static toff_t Seek(thandle_t handle, toff_t offset, int whence) { return Of(handle).Seek(offset, whence); }
    static toff_t Size(thandle_t handle) { return Of(handle).End(); }
    // The stream closes the file itself.
    static int Close(thandle_t) { return 0; }
    // A file being written is not mapped.
    static int Map(thandle_t, void**, toff_t*) { return 0; }
    static void Unmap(thandle_t, void*, toff_t) {}
};

CTiffFileStream::CTiffFileStream(const CUnicodeString& path) : m_path(path), m_fd(OpenEmptyFile(path, O_RDWR))
{
}

CTiffFileStream::~CTiffFileStream()
{
    ::close(m_fd);
}

tiff* CTiffFileStream::Open()
{
    return TIFFClientOpen(QFile::encodeName(m_path).constData(), "w", this, CTiffFileProcs::Read, CTiffFileProcs::Write,
                          CTiffFileProcs::Seek, CTiffFileProcs::Close, CTiffFileProcs::Size, CTiffFileProcs::Map,
                          CTiffFileProcs::Unmap);
}

bool CTiffFileStream::WriteFile(uint64_t offset, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(m_fd, data, size, off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (m_error == 0)
                m_error = written < 0 ? errno : ENOSPC;
            return false;
        }
        data += written;
        offset += uint64_t(written);
        size -= size_t(written);
    }
    return true;
}

bool CTiffFileStream::Flush()
{
    if (m_pending.empty())
        return m_error == 0;
    if (!WriteFile(m_flushed, m_pending.data(), m_pending.size()))
        return false;
    m_flushed += m_pending.size();
    m_pending.clear();
    return m_error == 0;
}

int64_t CTiffFileStream::Write(const uint8_t* data, uint64_t count)
{
    const uint64_t start = m_position;
    if (count > uint64_t(std::numeric_limits<int64_t>::max()) || start > std::numeric_limits<uint64_t>::max() - count)
        return -1;
    // What falls before the gathered end goes straight into the file: the link to a new directory in the
    // one written before it.
    if (start < m_flushed) {
        const uint64_t before = std::min(count, m_flushed - start);
        if (!WriteFile(start, data, size_t(before)))
            return -1;
        data += before;
        m_position += before;
        count -= before;
    }
    if (count > 0) {
        // libtiff starts a directory on a word boundary, a byte past the end: the gap holds a zero, as in a
        // file written past its end.
        const size_t at = size_t(m_position - m_flushed);
        if (m_pending.size() < at + count)
            m_pending.resize(at + size_t(count));
        std::memcpy(m_pending.data() + at, data, size_t(count));
        m_position += count;
        if (m_pending.size() > kMostPending && !Flush())
            return -1;
    }
    return int64_t(m_position - start);
}

int64_t CTiffFileStream::Read(uint8_t* buffer, uint64_t count)
{
    const uint64_t start = m_position;
    const uint64_t end = start + std::min(count, start < End() ? End() - start : 0);
    while (m_position < std::min(end, m_flushed)) {
        const ssize_t read = ::pread(m_fd, buffer, size_t(std::min(end, m_flushed) - m_position), off_t(m_position));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0) {
            if (m_error == 0)
                m_error = read < 0 ? errno : EIO;
            return -1;
        }
        buffer += read;
        m_position += uint64_t(read);
    }
    if (m_position < end) {
        std::memcpy(buffer, m_pending.data() + (m_position - m_flushed), size_t(end - m_position));
        m_position = end;
    }
    return int64_t(m_position - start);
}

uint64_t CTiffFileStream::Seek(uint64_t offset, int whence)
{
    // libtiff passes a step back as the offset's two's complement, as lseek takes it.
    const int64_t base = int64_t(whence == SEEK_CUR ? m_position : whence == SEEK_END ? End() : 0);
    int64_t position = 0;
    if (__builtin_add_overflow(base, int64_t(offset), &position) || position < 0)
        return uint64_t(-1);
    m_position = uint64_t(position);
    return m_position;
}
} // namespace Image
