#pragma once

#include "Platform/Objects/HashTable.h"
#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

// Names and places of the files of the workspace in the application-data folder, and the file helpers
// that every subsystem uses to copy, move and remove files whatever their read-only state. Building a path
// never touches the disk.

// The kinds of a page's files; each has its own sub-folder and extension.
enum TPageFileKind : unsigned
{
    PageFileImage = 0,          // "<id>.tif" in the application-data folder itself
    PageFileRaw = 1,            // "Raw/<id>.pyr"
    PageFileProcessed = 2,      // "Image/<id>.pyi"
    PageFileTinyThumbnail = 3,  // "Tiny/<id>.pyt"
    PageFileSmallThumbnail = 4, // "Small/<id>.pys"
    PageFileServerThumbnail = 5 // "QVThumbnail/<id>.pyf", fetched from the data-capture server
};

// A kind outside the table is an internal error.
CUnicodeString GetWorkspaceItemFileExtension(TPageFileKind kind);
CUnicodeString GetWorkspaceItemSubfolder(TPageFileKind kind);
CUnicodeString GetWorkspaceItemFilePath(int32_t id, TPageFileKind kind);
// Whether the name is that of a file of the kind in its folder, as GetWorkspaceItemFilePath names it for some
// identifier ("48.tif" but not "048.tif" nor ".48.tif").
bool IsWorkspaceItemFileName(const CUnicodeString& name, TPageFileKind kind);
// "Attachments/<id>.att".
CUnicodeString GetAttachmentFilePath(int32_t id);
// "<task>i.xml" for the task, "<task>r.xml" for its result.
CUnicodeString GetTaskFilePath(int32_t taskId, bool isTask);
// A new empty temporary file "tmp….tmp" in the application-data folder, registered with the temporary files.
CUnicodeString NewTempFileInAppData();

// A set of identifiers as text: each member in decimal followed by ";" ("3;12;"), in the set's order.
CUnicodeString IndexSetToString(const CHashTable<int32_t>& set);
// Empties the set and adds every ";"-terminated decimal item; other items, what follows the last ";",
// and -1 are skipped.
void IndexSetFromString(const CUnicodeString& text, CHashTable<int32_t>& set);

// Makes the file writable if it exists; trouble is shown as a warning and never raised.
void ClearReadOnlyAttribute(const CUnicodeString& path);
// Copies the source over the destination; the destination ends writable. A failed copy raises.
void CopyFileKeepWritable(const CUnicodeString& destination, const CUnicodeString& source);
// The same with a file's content read already, which the destination gets with the permissions given.
void WriteCopyKeepWritable(const CUnicodeString& destination, const void* content, size_t size, unsigned permissions);
// Moves the source over the destination, replacing it; the destination ends writable. A failure raises
// and leaves an existing destination as it was.
void MoveFileSafe(const CUnicodeString& destination, const CUnicodeString& source);
// Removes the file even when it is read-only; a missing file or a failure is ignored.
void RemoveFileIgnoreErrors(const CUnicodeString& path);
// Removes a file handed over for import: a temporary file of this process through its registry, any
// other file as RemoveFileIgnoreErrors does.
void RemoveHandedOverFile(const CUnicodeString& path);

// Natural order of file names: runs of digits compare by their value ("scan2" before "scan10"), letters
// without regard to case. Names that are equal in that order are ordered by their plain text, so the
// order is total.
bool CompareFileNamesLogical(const CUnicodeString& first, const CUnicodeString& second);
