/*
 * Implements file operations over a byte array and a separate position, which may lie past the
 * end. Read and Write work from m_position and advance it, while Seek moves it without touching
 * the array.
 */
#include "Platform/Objects/MemoryFile.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

CMemoryFile::CMemoryFile(const CUnicodeString& name)
{
    m_path = name;
}

CMemoryFile::CMemoryFile(const QByteArray& data, const CUnicodeString& name) : m_data(data)
{
    m_path = name;
}

void CMemoryFile::CheckOpen() const
{
    PY_ASSERT(m_open);
}

int64_t CMemoryFile::Read(void* buffer, int64_t count)
{
    CheckOpen();
    PY_ASSERT(count >= 0 && (buffer || count == 0));
    // A position past the end makes the difference negative; clamping it to 0 lets Read return 0
    // and stay put.
    const int64_t available = std::max<int64_t>(0, m_data.size() - m_position);
    const int64_t n = std::min(count, available);
    if (n > 0)
        std::memcpy(buffer, m_data.constData() + m_position, size_t(n));
    m_position += n;
    return n;
}

void CMemoryFile::Write(const void* buffer, int64_t count)
{
    CheckOpen();
    PY_ASSERT(count >= 0 && (buffer || count == 0));
    if (count == 0)
        return;
    // Subtracting from the limit keeps the check itself from overflowing, as m_position is never
    // negative.
    if (count > std::numeric_limits<qsizetype>::max() - m_position)
        ThrowMemoryException();
    const int64_t end = m_position + count;
    if (end > m_data.size()) {
        // At least doubling the capacity spares a run of small writes a reallocation each time:
        // from 100, an end of 101 reserves 200, an end of 500 reserves 500.
        if (end > m_data.capacity())
            m_data.reserve(qsizetype(std::max<int64_t>(end, 2 * int64_t(m_data.capacity()))));
        // resize leaves new bytes uninitialized: zero the gap between the old end and the position.
        const qsizetype oldSize = m_data.size();
        m_data.resize(qsizetype(end));
        // With 10 old bytes and position 15, bytes 10 to 14 are zeroed here.
        if (m_position > oldSize)
            std::memset(m_data.data() + oldSize, 0, size_t(m_position - oldSize));
    }
    std::memcpy(m_data.data() + m_position, buffer, size_t(count));
    m_position = end;
}

int64_t CMemoryFile::Seek(int64_t offset, TSeekFrom from)
{
    CheckOpen();
    const int64_t base = from == SeekBegin ? 0 : from == SeekCurrent ? m_position : m_data.size();
    // The overflow test comes first so that the sum is formed only when it fits; a refused seek
    // leaves the position unchanged.
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
        FileSystem::ThrowSystemError(EINVAL, m_path);
    m_position = base + offset;
    return m_position;
}

void CMemoryFile::SetLength(int64_t length)
{
    CheckOpen();
    PY_ASSERT(length >= 0);
    if (length > std::numeric_limits<qsizetype>::max())
        ThrowMemoryException();
    const qsizetype oldSize = m_data.size();
    // The position does not follow, so shortening can leave it past the new end.
    m_data.resize(qsizetype(length));
    if (length > oldSize)
        std::memset(m_data.data() + oldSize, 0, size_t(length - oldSize));
}
