#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/HashTable.h"
#include "Platform/Objects/UnicodeString.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// Which image files of a folder a scan from a folder takes, and in which order. The scan support calls
// GetReadableFileMasks, ListImageFiles, (for a hot folder) RemoveFilesStillBeingWritten,
// RemoveUnreadableFiles and SortImageFiles in that order, hands the list to the image adder and, once the
// adder is done, tells the operator of the files the pass left in the folder (CPassedOverFiles).

// "*.<extension>" for every extension of every format the image library reads, in the library's order of
// formats. Built once per process (again while it is empty).
void GetReadableFileMasks(CArray<CUnicodeString>& masks);

// Replaces files with the paths of the folder's files that match a mask (without regard to case), in the
// order of the masks; a file matching several masks is listed once, at its first. Only regular files are
// listed: symbolic links, folders and special files are skipped, and added to passedOver when it is given.
// A missing folder gives no files.
void ListImageFiles(CArray<CUnicodeString>& files, const CUnicodeString& folder, const CArray<CUnicodeString>& masks,
                    CArray<CUnicodeString>* passedOver = nullptr);

// Removes the paths that cannot be imported: no longer a regular file, not readable by this user, or not
// an image the library can read; they are added to passedOver when it is given. The others keep their order.
void RemoveUnreadableFiles(CArray<CUnicodeString>& files, CArray<CUnicodeString>* passedOver = nullptr);

// The entries of a folder that its passes leave in it although their names are those of image files, each
// told to the operator once: again only once it changed (another kind, size, time or file under its name)
// or after a pass that did not leave it. Those are the entries that are no image the library can add, and
// the damaged images whose failure the operator answered Ignore: such an image is put to the operator once,
// and again only once it changed; a pass that stops before it (Abort, Cancel) keeps the answer.
class CPassedOverFiles
{
public:
    // The answer to the failure of a damaged image of this pass (AbortRetryIgnore): Ignore when an earlier
    // pass left the file and it is unchanged since, else the operator's answer that ask gives. An image let go
    // either way is noted, as it was when it failed, for Tell.
    int32_t Answer(const CUnicodeString& path, const CUnicodeString& question, const std::function<int32_t()>& ask);

    // Ends the pass. The files that it left: passedOver, no images (ListImageFiles, RemoveUnreadableFiles),
    // and the damaged images that Answer let go. For each one not told yet, a text that names it and says why
    // it stays; a damaged image of which pages went in all the same (filesWithPages) is remembered but not
    // told. A path that no longer names anything is passed over.
    QStringList Tell(const CArray<CUnicodeString>& passedOver, const CHashTable<CUnicodeString>& filesWithPages);

private:
    struct CState
    {
        uint64_t Device = 0;
        uint64_t Inode = 0;
        uint32_t Mode = 0;
        int64_t Size = 0;
        int64_t ModifiedNanoseconds = 0;

        friend bool operator==(const CState&, const CState&) = default;
    };
    struct CEntry
    {
        CState State;
        // A damaged image let go (with the question put about it), rather than no image.
        bool Ignored = false;
        CUnicodeString Question;
    };
    static std::optional<CState> StateOf(const CUnicodeString& path);

    QHash<QString, CEntry> m_told;
    // The damaged images this pass let go, in order.
    QList<QPair<QString, CEntry>> m_ignored;
};

// Whether the path names a regular file itself: links, folders, devices, pipes and sockets are never
// opened as images.
bool IsRegularFile(const CUnicodeString& path);

// How long a file of a folder whose files are moved into the workspace (a hot folder) must have been left
// alone before it is taken: one modified more recently may still be being written.
constexpr qint64 kHotFolderSettleMilliseconds = 2000;

// Removes the paths of the files modified less than kHotFolderSettleMilliseconds before now (or later):
// the next pass takes them. The others keep their order.
void RemoveFilesStillBeingWritten(CArray<CUnicodeString>& files, const QDateTime& now);

// Sorts the paths in natural order of their names (CompareFileNamesLogical): the order of the import.
void SortImageFiles(CArray<CUnicodeString>& files);
