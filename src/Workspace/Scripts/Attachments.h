#pragma once

#include "Services/ScriptingSupport/DispatchImpl.h"
#include "Workspace/Scripts/AttachmentByteArray.h"

class CLoadedAttachment;
class CWorkspaceItem;

// A script's view of the named attachments of one workspace item. It hands out one byte list per
// attachment name and marks it deleted when the attachment is deleted or the item leaves the tree.
class CAttachments : public CDispatchImpl
{
public:
    explicit CAttachments(CWorkspaceItem* item);
    ~CAttachments() override;

    void MarkDeleted();
    void MarkAlive();

    CVariant Names() const;
    bool IsEmpty() const;
    bool Has(const CUnicodeString& name) const;
    CPtr<CAttachmentByteArray> ByteArray(const CUnicodeString& name);
    CPtr<CAttachmentByteArray> AddNew(const CUnicodeString& name);
    void AddFromFile(const CUnicodeString& name, const CUnicodeString& path);
    void SaveToFile(const CUnicodeString& name, const CUnicodeString& path);
    void Delete(const CUnicodeString& name);
    void DeleteAll();

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    // The attachment's identifier; ERR_PY_ATTACHMENT_ABSENT when the item has none of the name.
    int32_t IdOf(const CUnicodeString& name) const;
    // MSG_PY_NAME_IS_BAD for a blank, too long or present name.
    void CheckNewName(const CUnicodeString& name) const;
    // A new identifier under a name that passed the checks.
    int32_t Register(const CUnicodeString& name);
    const CLoadedAttachment* FindLoaded(const CUnicodeString& name) const;
    CPtr<CAttachmentByteArray> Hold(const CUnicodeString& name);
    void LetGo(const CUnicodeString& name);

    CWorkspaceItem* m_item;
    QList<CPtr<CAttachmentByteArray>> m_byteArrays;
    bool m_deleted = false;
};
