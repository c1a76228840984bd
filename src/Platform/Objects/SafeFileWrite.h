#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <optional>

class CFile;

namespace FileSystem
{
// What a safe write puts on the disk before its rename: the file itself, or also the files written before
// it without syncing and their folders (page images named by the workspace or an export description).
enum class TDurable
{
    File,
    WithWrittenFiles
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
// was; it is noted (NoteWrittenFile) and reaches the disk with the next SyncWrittenFiles. For the many files
// (page images) that a safely written file (the workspace, an export description) names afterwards.
void WriteFileWhole(const CUnicodeString& path, const std::function<void(CFile& file)>& write,
                    std::optional<unsigned> permissions = std::nullopt);

// Creates a new empty file beside the target under a name no one else uses (hidden, the target's name
// and a random suffix) and gives its path; for writers that must make the new content themselves.
CUnicodeString NewFileBeside(const CUnicodeString& path);
// The name of the target whose new file NewFileBeside names so (".48.tif.1ieb6g6qy9e4d" is one of "48.tif");
// empty for a name of any other shape.
CUnicodeString TargetOfFileBeside(const CUnicodeString& name);

// Notes a file that was written or moved without syncing; the next SyncWrittenFiles puts its data and its
// folder's entry on the disk.
void NoteWrittenFile(const CUnicodeString& path);
// Syncs the data of every file noted since the last call and each of their folders once (files removed
// meanwhile are passed over), so that what names them may be written durably. Failures throw.
void SyncWrittenFiles();

// Syncs the folder of each path once (several at once), so that files removed from them stay removed after
// a crash. Failures throw.
void SyncFoldersOf(const QStringList& paths);

// Renames a finished file over the target and syncs the folder, so that the rename itself survives.
void RenameFileDurably(const CUnicodeString& destination, const CUnicodeString& source);
} // namespace FileSystem
