#pragma once

#include "Services/ScriptingSupport/DispatchImpl.h"

class CScriptWorkspaceItem;

// A list of item wrappers as scripts see it (the selection, the items of the event, pages a script
// added). The wrappers are those of the run's cache, so they follow the tree; the list itself does not.
// When the list is let go, the wrappers it held are not touched: the cache owns their marks.
class CScriptWorkspaceItemContainer : public CDispatchImpl
{
public:
    void Append(const CPtr<CScriptWorkspaceItem>& wrapper);
    // Sets or clears the mark of the list and of every wrapper in it (and below them).
    void MarkDeleted();
    void MarkAlive();
    bool IsDeleted() const { return m_deleted; }

    int32_t Count() const;
    CPtr<CScriptWorkspaceItem> Item(int32_t index) const;

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }
    void CheckIndex(int32_t index) const;

    QList<CPtr<CScriptWorkspaceItem>> m_items;
    bool m_deleted = false;
};
