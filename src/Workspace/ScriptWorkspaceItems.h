#pragma once

#include "Workspace/ScriptWorkspaceItemContainer.h"
#include "Workspace/WorkspaceItemKey.h"

#include <QHash>

class CBatch;
class CWorkspaceItem;
class CWorkspaceScriptObject;

// The wrappers of the children of one tree item (the batches of the workspace, or the children of a
// batch or document), in tree order, with maps from the children's identifiers to their positions. With
// the collections below it, it is the run's cache of wrappers: one wrapper per tree item, the same one
// every time. The run keeps it in step with the tree from the workspace's notifications.
class CScriptWorkspaceItems : public CScriptWorkspaceItemContainer
{
public:
    // Makes a wrapper for every child, and so for the whole subtree. owner: the wrapper of the tree item
    // (null for the workspace's batches); it holds this collection.
    CScriptWorkspaceItems(CWorkspaceItem* treeItem, CWorkspaceScriptObject* run, CScriptWorkspaceItem* owner);
    ~CScriptWorkspaceItems() override;

    CScriptWorkspaceItem* GetOwner() const { return m_owner; }
    // The wrapper before or after the index (null at the ends).
    CPtr<CScriptWorkspaceItem> GetPrev(int32_t index) const;
    CPtr<CScriptWorkspaceItem> GetNext(int32_t index) const;

    // The position of the child that the key names at this level, or -1.
    int32_t IndexOfKey(const CWorkspaceItemKey& key) const;
    // The wrapper of the item of the key, searched from this level down; null when absent.
    CScriptWorkspaceItem* FindByKey(const CWorkspaceItemKey& key) const;
    // Appends the wrappers of the selected items of the kind, depth first, until the list holds limit.
    void CollectSelected(int32_t kind, int32_t limit, CScriptWorkspaceItemContainer& list) const;

    // Takes the wrapper of the key out of this list (the caller renumbers).
    void RemoveByKey(const CWorkspaceItemKey& key);
    // Puts the wrapper of an item that entered the tree into this list after its previous sibling: the
    // wrapper the run remembered for it when it left, else a new one.
    void InsertItem(CWorkspaceItem* item);
    // Positions and maps again. With a batch, only the children of that batch's wrapper; topOnly leaves
    // the collections below alone.
    void Renumber(const CBatch* batch, bool topOnly);

private:
    QHash<int32_t, int32_t>& GetIdMap(int32_t kind);
    const QHash<int32_t, int32_t>& GetIdMap(int32_t kind) const;

    CWorkspaceScriptObject* m_run;
    CScriptWorkspaceItem* m_owner;
    QHash<int32_t, int32_t> m_batchIds;
    QHash<int32_t, int32_t> m_documentIds;
    QHash<int32_t, int32_t> m_pageIds;
};
