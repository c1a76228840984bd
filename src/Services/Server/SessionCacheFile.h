#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

// The per-user file through which the instances of the program share one server session per server and
// login: the session identifier, how many handles use it, and a task that the next joiner postpones.
// Opening it takes an exclusive lock, waited for in steps of 100 ms up to 512 steps; the lock is held until
// the file is written, deleted or closed.
class CSessionCacheFile
{
public:
    struct CRecord
    {
        int32_t sessionId = -1;
        int32_t count = -1;
        int32_t taskId = -1;
        bool operator==(const CRecord&) const = default;
    };

    // The file of one server address and login, below the application-data folder. The password enters
    // only as its hash.
    static CUnicodeString PathFor(const CUnicodeString& address, const CUnicodeString& userName,
                                  const CUnicodeString& password);
    // The record's text ("session;count[;task].") and its reading; a damaged text gives no record.
    static CUnicodeString FormatRecord(const CRecord& record);
    static CRecord ParseRecord(const CUnicodeString& text);

    // Opens (creating it, mode 0600) and locks the file; throws CFileException when the lock cannot be had.
    explicit CSessionCacheFile(const CUnicodeString& path);
    CSessionCacheFile(const CSessionCacheFile&) = delete;
    CSessionCacheFile& operator=(const CSessionCacheFile&) = delete;
    ~CSessionCacheFile();

    bool IsOpen() const { return m_fd >= 0; }
    CRecord Read();
    // Replaces the record and closes the file.
    void Write(const CRecord& record);
    // Deletes the file and closes it.
    void Delete();
    void Close();

private:
    CUnicodeString m_path;
    int m_fd = -1;
};
