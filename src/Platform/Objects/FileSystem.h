#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

// Path and file helpers. Paths use '/' separators. Operations that copy, move or rename take the
// destination first and the source second. Every failure throws CFileException with errno (or 0), the
// path concerned and the system's text; nothing fails silently.
namespace FileSystem
{
// Joins a folder, a name and an extension: MergePath("/a", "b", "tif") is "/a/b.tif". An empty folder
// gives the bare name, an empty name the folder alone, an empty extension no dot.
CUnicodeString MergePath(const CUnicodeString& folder, const CUnicodeString& name,
                         const CUnicodeString& extension = {});

// The parts of a path: for "/a/b/scan.01.tif" the drive path is "/a/b/" (empty for a bare name), the
// file name "scan.01.tif", the title "scan.01" and the extension "tif" (no dot; empty when none).
CUnicodeString GetDrivePath(const CUnicodeString& path);
CUnicodeString GetFileName(const CUnicodeString& path);
CUnicodeString GetFileTitle(const CUnicodeString& path);
CUnicodeString GetExtension(const CUnicodeString& path);

// Whether something (file or folder) exists at the path; never throws.
bool Exists(const CUnicodeString& path);
bool IsFolder(const CUnicodeString& path);

// Copies the source over the destination, with the source's permissions. The copy is made in a
// temporary file beside the destination and renamed over it, so a failure leaves the destination as it was.
// The copy's data is its own whatever the file system: a clone (copy on write) where it offers one, else a
// copy made by the kernel or through a buffer; a later write of the source never shows in the copy.
// It reaches the disk with the next SyncWrittenFiles (SafeFileWrite.h).
void CopyFile(const CUnicodeString& destination, const CUnicodeString& source);
// Renames within one file system; an existing destination is replaced.
void RenameFile(const CUnicodeString& destination, const CUnicodeString& source);
// Renames, or across file systems copies and then removes the source. The destination and the source's
// folder reach the disk with the next SyncWrittenFiles (SafeFileWrite.h).
void MoveFile(const CUnicodeString& destination, const CUnicodeString& source);
void RemoveFile(const CUnicodeString& path);
// Creates the folder and its missing parents; an existing folder is fine.
void CreateFolder(const CUnicodeString& path);

// The names (without folder) of the files in the folder that match the mask ("*.tif", "scan??.*"),
// compared without regard to case, sorted. Folders are not listed.
QStringList ListFiles(const CUnicodeString& folder, const CUnicodeString& mask);
// The same for every entry of the folder whatever it is: files, folders, links (even dangling ones), pipes.
QStringList ListEntries(const CUnicodeString& folder, const CUnicodeString& mask);
// The names of the hidden entries of the folder (beginning with a dot, but "." and ".."), whatever they are, in
// no order. Nothing but the folder is read, so that even a folder of many files is listed quickly.
QStringList ListHiddenEntries(const CUnicodeString& folder);

// Bytes available to this user on the file system holding the path.
int64_t GetFreeDiskSpace(const CUnicodeString& path);

// Read-only means the owner may not write the file.
bool IsReadOnly(const CUnicodeString& path);
// Whether this process can create files in the folder now, whatever the reason it cannot (permissions, a
// read-only file system): a file is made there and removed at once.
bool CanCreateFilesIn(const CUnicodeString& folder);
// Whether this process can list the folder now: it is opened as a listing does.
bool CanListFolder(const CUnicodeString& folder);
void SetReadOnly(const CUnicodeString& path, bool readOnly);

// Throws CFileException for a failed system call: the errno, the path and the system's text of the errno.
[[noreturn]] void ThrowSystemError(int error, const CUnicodeString& path);

// The full path of the running program.
CUnicodeString GetModuleFileName();

// The folder of this application below the per-user folders ("Quorv/PellaryQV/2.0"), set once at
// start-up; the settings and the application-data folders lie below it. Using it unset is an internal error.
void SetRelativeApplicationPath(const CUnicodeString& relativePath);
CUnicodeString GetRelativeApplicationPath();
} // namespace FileSystem
