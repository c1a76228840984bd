#pragma once

#include "Export/ExportScriptContext.h"
#include "Platform/Objects/Map.h"
#include "Services/ScriptingSupport/DispatchImpl.h"

#include <QByteArray>

// The content of one attachment as it was when a script first asked for it.
class CExportAttachmentByteArray : public CDispatchImpl
{
public:
    // Reads the attachment's file; a missing file reads as no bytes.
    CExportAttachmentByteArray(const CUnicodeString& name, int32_t id);

    const CUnicodeString Name;
    const QByteArray& GetBytes() const { return m_bytes; }
    // The byte at the index, 0 to 255; ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE outside the bytes.
    int32_t GetByte(int32_t index) const;

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    QByteArray m_bytes;
};

// The attachments of an exported batch, document or page, read-only: their names, their contents and
// copies of them in files of the script's choice. Names are compared exactly.
class CExportAttachments : public CDispatchImpl
{
public:
    CExportAttachments(const TExportScriptContext& context, const CMap<CUnicodeString, int32_t>* attachments);

    // The names as an array, or Empty without attachments.
    CVariant GetNames() const;
    bool IsEmpty() const;
    bool Has(const CUnicodeString& name) const;
    // The same object for the same name on every call; ERR_PY_ATTACHMENT_ABSENT for a name the item does
    // not hold.
    CPtr<CExportAttachmentByteArray> GetByteArray(const CUnicodeString& name);
    // Copies the attachment over the file at the path (an empty file when the attachment's own file is
    // missing). The file at the path is replaced only by a complete copy.
    void SaveToFile(const CUnicodeString& name, const CUnicodeString& path) const;

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    int32_t GetId(const CUnicodeString& name) const;

    TExportScriptContext m_context;
    const CMap<CUnicodeString, int32_t>* m_attachments;
    QList<CPtr<CExportAttachmentByteArray>> m_byteArrays;
};
