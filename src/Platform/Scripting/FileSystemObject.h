#pragma once

#include "Platform/Scripting/Dispatch.h"
#include "Platform/Scripting/FreeThreaded.h"

// Scripting.FileSystemObject: files and folders (exists, create, copy, move, delete), text streams and
// path helpers. Failures are the runtime's numbered errors (53 file not found, 58 file exists, 76 path not
// found, 70 permission denied, 5 invalid argument).
class CFileSystemObject : public IDispatch, public IFreeThreaded
{
public:
    DISPID GetIDOfName(const CUnicodeString& name) override;
    CVariant Invoke(DISPID id, uint16_t flags, std::span<CVariant> args) override;
    bool IsPropertyRead(DISPID) override { return false; }
    CUnicodeString TypeName() const override { return QStringLiteral("FileSystemObject"); }
};

// The operations that the FileSystemObject and its File and Folder objects share. Sources of copies,
// moves and deletions of files may end in a wildcard pattern (* and ?); a destination that ends in '/'
// is a folder.
namespace ScriptFiles
{
QString AbsolutePath(const QString& path);
void CopyFile(const QString& source, const QString& destination, bool overwrite);
void MoveFile(const QString& source, const QString& destination);
void DeleteFile(const QString& path);
void CopyFolder(const QString& source, const QString& destination, bool overwrite);
void MoveFolder(const QString& source, const QString& destination);
void DeleteFolder(const QString& path);
// A text stream on the file, as OpenTextFile's arguments after the name ask (mode, create, format).
CVariant OpenTextFile(const QString& path, std::span<CVariant> options);
CVariant CreateTextFile(const QString& path, bool overwrite, bool unicode);
} // namespace ScriptFiles
