#pragma once

#include "Services/ScriptingSupport/DispatchImpl.h"

#include <QByteArray>

class CWorkspaceItem;

// A script's view of the content of one attachment of an item, found by its name among the item's
// loaded attachments at every call. Changes mark the item modified; they reach the attachment's file when
// the workspace is saved.
class CAttachmentByteArray : public CDispatchImpl
{
public:
    CAttachmentByteArray(CWorkspaceItem* item, const CUnicodeString& name);

    const CUnicodeString& GetName() const { return m_name; }
    void MarkDeleted() { m_deleted = true; }
    void MarkAlive() { m_deleted = false; }

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    // The loaded content; ERR_PY_OBJECT_DELETED while the mark is set or when another view of the item
    // has deleted the attachment.
    const QByteArray& Data() const;
    void Change(const std::function<void(QByteArray&)>& change);

    CWorkspaceItem* m_item;
    CUnicodeString m_name;
    bool m_deleted = false;
};
