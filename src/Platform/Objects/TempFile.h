#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QMutex>
#include <QSet>

// Temporary files of the process. Each is created empty under a unique name and registered; the files
// still registered when the registry is destroyed (for the process-wide one: at exit) are removed.
class CTempFileRegistry
{
public:
    CTempFileRegistry() = default;
    CTempFileRegistry(const CTempFileRegistry&) = delete;
    CTempFileRegistry& operator=(const CTempFileRegistry&) = delete;
    ~CTempFileRegistry();

    // Creates a new empty file (mode 0600) "<prefix><unique>.<extension>" in the folder and registers it.
    CUnicodeString NewFile(const CUnicodeString& folder, const CUnicodeString& prefix, const CUnicodeString& extension);
    // Removes the file (a missing file is fine) and forgets it. A failed removal throws and keeps it registered.
    void Delete(const CUnicodeString& path);
    // Moves the temporary file to the destination and forgets it, so it is kept.
    void MakePermanent(const CUnicodeString& destination, const CUnicodeString& path);
    bool IsTempFile(const CUnicodeString& path) const;
    // Removes every registered file, ignoring failures.
    void DeleteAll();

private:
    mutable QMutex m_mutex;
    QSet<CUnicodeString> m_files;
};

// The process-wide registry.
CTempFileRegistry& TempFiles();

inline CUnicodeString NewTempFile(const CUnicodeString& folder, const CUnicodeString& prefix,
                                  const CUnicodeString& extension)
{
    return TempFiles().NewFile(folder, prefix, extension);
}
inline void DeleteTempFile(const CUnicodeString& path)
{
    TempFiles().Delete(path);
}
// Removes the temporary file the path names, if any, and empties the path; a failed removal is left to the
// registry's clean-up.
void DeleteTempFileQuietly(CUnicodeString& path);
