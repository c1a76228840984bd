#pragma once

#include "Services/ScriptingSupport/DispatchImpl.h"

#include <QHash>

#include <vector>

class CScriptWorkspaceItem;
class CWorkspaceItem;
class CWorkspaceScriptObject;

// The children of one tree item (the workspace's batches, or the children of a batch or document) as
// scripts see them: a view of the tree, not a copy. Its wrappers are the run's, one per item, made when a
// script first reaches the item. The order of the children is read from the tree on first use after the
// run heard of a change below the item, so that a run that looks at nothing costs nothing.
class CScriptWorkspaceItems : public CDispatchImpl
{
public:
    CScriptWorkspaceItems(CWorkspaceItem* treeItem, CWorkspaceScriptObject* run);

    // Set while the tree item is out of the tree (or the run closed): every member then fails with
    // ERR_PY_OBJECT_DELETED.
    void MarkDeleted() { m_deleted = true; }
    void MarkAlive();
    bool IsDeleted() const { return m_deleted; }
    // A child entered or left: the order is read again when next asked for.
    void Invalidate() { m_read = false; }

    int32_t Count() const;
    CPtr<CScriptWorkspaceItem> Item(int32_t index) const;
    // The position of the child, or -1.
    int32_t IndexOf(const CWorkspaceItem* child) const;

    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    void Read() const;

    CWorkspaceItem* m_treeItem;
    CWorkspaceScriptObject* m_run;
    bool m_deleted = false;
    mutable bool m_read = false;
    mutable std::vector<CWorkspaceItem*> m_children;
    mutable QHash<const CWorkspaceItem*, int32_t> m_positions;
};
