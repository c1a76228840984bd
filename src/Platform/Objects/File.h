#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

// A file on disk, unbuffered, over a POSIX descriptor. Every failure throws CFileException with errno,
// the path and the system's text; a read at the end of the file is reported by its count, never hidden.
// CMemoryFile replaces the storage with memory, so archives work over either.
class CFile
{
public:
    enum TOpenFlags : unsigned
    {
        OpenRead = 0x01,
        OpenWrite = 0x02,
        OpenReadWrite = OpenRead | OpenWrite,
        // Creates the file when it is missing and empties it unless OpenNoTruncate is given as well.
        OpenCreate = 0x04,
        OpenNoTruncate = 0x08,
        // Advisory locks held until Close: other writers (or everybody) that ask for a lock are refused
        // with ERR_FILE_LOCKED's text instead of waiting.
        ShareDenyWrite = 0x10,
        ShareExclusive = 0x20,
    };
    enum TSeekFrom
    {
        SeekBegin,
        SeekCurrent,
        SeekEnd
    };

    CFile() = default;
    CFile(const CUnicodeString& path, unsigned flags);
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    // Closes the file, ignoring errors; call Close to see them.
    virtual ~CFile();

    void Open(const CUnicodeString& path, unsigned flags);
    virtual bool IsOpen() const;
    virtual void Close();

    // The bytes read: fewer than asked only at the end of the file.
    virtual int64_t Read(void* buffer, int64_t count);
    // Reads exactly count bytes; a short read throws CFileException (error code 0, ERR_FILE_END_OF_FILE).
    void ReadExact(void* buffer, int64_t count);
    virtual void Write(const void* buffer, int64_t count);
    virtual int64_t Seek(int64_t offset, TSeekFrom from);
    int64_t SeekToEnd() { return Seek(0, SeekEnd); }
    void SeekToBegin() { Seek(0, SeekBegin); }
    virtual int64_t GetPosition() const;
    virtual int64_t GetLength() const;
    virtual void SetLength(int64_t length);
    // Forces what was written to the disk.
    virtual void Flush();
    // Starts writing what was written to the disk and returns at once; a later sync then waits less.
    virtual void StartWriteBack();

    // The path given to Open (for a memory file: the name given at construction).
    const CUnicodeString& GetPath() const { return m_path; }
    // The system's descriptor of the open file; -1 when it is closed or not a file on disk.
    int GetDescriptor() const { return m_fd; }

protected:
    CUnicodeString m_path;

private:
    [[noreturn]] void ThrowErrno(int error) const;

    int m_fd = -1;
};
