#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace Image
{
// Opens the file for writing (O_WRONLY or O_RDWR), created or emptied, and returns its descriptor; a
// failure raises a file error with the system's text. A file that is empty already, as a new temporary
// file is, is not truncated: the file system writes a file it truncated to nothing out to the disk as soon
// as it is closed, which would cost every short-lived file a disk write. The file is noted for the next
// FileSystem::SyncWrittenFiles.
int OpenEmptyFile(const CUnicodeString& path, int access);

// A file being written, with every write checked: a short write (full disk, quota, I/O error) raises a
// file error with the system's text instead of going unnoticed.
class COutputFile
{
public:
    // Creates or empties the file.
    explicit COutputFile(const CUnicodeString& path);
    ~COutputFile();
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Appends at the end.
    void Append(const void* data, size_t size);
    void Append(const QByteArray& bytes) { Append(bytes.constData(), size_t(bytes.size())); }
    // Overwrites bytes that were written before.
    void WriteAt(int64_t offset, const void* data, size_t size);
    // Drops everything from the offset on.
    void Truncate(int64_t size);
    int64_t Size() const { return m_size; }
    const CUnicodeString& Path() const { return m_path; }

private:
    CUnicodeString m_path;
    int m_fd = -1;
    int64_t m_size = 0;
};
} // namespace Image
