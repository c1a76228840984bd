#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QByteArray>

#include <functional>
#include <optional>

class CFile;

namespace FileSystem
{
// What a safe write puts on the disk before its rename: the file itself, or the whole file system it lies
// on, so that the files it names that were written before it without syncing (page images named by the
// workspace or an export description) are on the disk too.
enum class TDurable
{
    File,
    FileSystem
};

// Writes a file that must survive a crash or a full disk. The content goes to a new file beside the
// target; every write is checked, the data is synced as `durable` says, the new file is renamed over the
// target and the folder is synced. Any failure removes the new file, leaves the target as it was and throws
// CFileException with the system's reason and the target's path. The file gets the permissions given;
// without them a replaced file keeps its own and a new one gets the usual ones (0666 less the umask).
void WriteFileSafely(const CUnicodeString& path, const std::function<void(CFile& file)>& write,
                     std::optional<unsigned> permissions = std::nullopt, TDurable durable = TDurable::File);
void WriteFileSafely(const CUnicodeString& path, const QByteArray& content,
                     std::optional<unsigned> permissions = std::nullopt);

// The same, without syncing: the file appears whole or not at all and a full disk leaves the target as it
// was, but it reaches the disk with the next safe write that syncs its file system. For the many files (page
// images) that a safely written file (the workspace, an export description) names afterwards.
void WriteFileWhole(const CUnicodeString& path, const std::function<void(CFile& file)>& write,
                    std::optional<unsigned> permissions = std::nullopt);

// Creates a new empty file beside the target under a name no one else uses (hidden, the target's name
// and a random suffix) and gives its path; for writers that must make the new content themselves.
CUnicodeString NewFileBeside(const CUnicodeString& path);

// Renames a finished file over the target and syncs the folder, so that the rename itself survives.
void RenameFileDurably(const CUnicodeString& destination, const CUnicodeString& source);
} // namespace FileSystem
