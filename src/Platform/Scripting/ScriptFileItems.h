#pragma once

#include "Platform/Scripting/Dispatch.h"
#include "Platform/Scripting/FreeThreaded.h"

// The File and Folder objects of the FileSystemObject: a path and what the file system says of it when
// asked. Their default member is the path.
class CScriptFileItem : public IDispatch, public IFreeThreaded
{
public:
    CScriptFileItem(const QString& path, bool folder);

    DISPID GetIDOfName(const CUnicodeString& name) override;
    CVariant Invoke(DISPID id, uint16_t flags, std::span<CVariant> args) override;
    bool IsPropertyRead(DISPID id) override;
    CUnicodeString TypeName() const override { return m_folder ? QStringLiteral("Folder") : QStringLiteral("File"); }

private:
    CVariant FolderItems(bool folders) const;

    QString m_path;
    bool m_folder;
};

// The object of an existing file or folder (53 "File not found" or 76 "Path not found" otherwise).
CVariant MakeScriptFileItem(const QString& path, bool folder);
