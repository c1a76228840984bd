#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/UnicodeString.h"

#include <QDateTime>

// Which image files of a folder a scan from a folder takes, and in which order. The scan support calls
// GetReadableFileMasks, ListImageFiles, RemoveUnreadableFiles and SortImageFiles in that order and hands
// the list to the image adder.

// "*.<extension>" for every extension of every format the image library reads, in the library's order of
// formats. Built once per process (again while it is empty).
void GetReadableFileMasks(CArray<CUnicodeString>& masks);

// Replaces files with the paths of the folder's files that match a mask (without regard to case), in the
// order of the masks; a file matching several masks is listed once, at its first. Only regular files are
// listed: symbolic links, folders and special files are skipped. A missing folder gives no files.
void ListImageFiles(CArray<CUnicodeString>& files, const CUnicodeString& folder, const CArray<CUnicodeString>& masks);

// Removes the paths that cannot be imported: no longer a regular file, not readable by this user, or not
// an image the library can read. The others keep their order.
void RemoveUnreadableFiles(CArray<CUnicodeString>& files);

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
