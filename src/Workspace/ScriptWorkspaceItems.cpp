/*
 * Builds and maintains one level of the wrapper tree that scripts walk, with each wrapper's
 * position recorded both in the wrapper and in a map by identifier. Lookups and selection searches
 * start at this level and recurse through the wrappers' own child collections. Inserting renumbers
 * the level at once, while removing leaves that to the caller. The maps must match the list before
 * the next lookup, insertion or removal, since all of these find positions through them.
 */
#include "Workspace/ScriptWorkspaceItems.h"

#include "Platform/Objects/Exceptions.h"
#include "Workspace/Batch.h"
#include "Workspace/ScriptArguments.h"
#include "Workspace/ScriptWorkspaceItem.h"
#include "Workspace/WorkspaceScriptObject.h"

CScriptWorkspaceItems::CScriptWorkspaceItems(CWorkspaceItem* treeItem, CWorkspaceScriptObject* run,
                                             CScriptWorkspaceItem* owner)
    : m_run(run), m_owner(owner)
{
    PY_ASSERT(treeItem && run);
    int32_t i = 0;
    for (CWorkspaceItem* child = treeItem->First(); child; child = child->Next(), ++i) {
        // The new wrapper gets this collection as its container and its position in it, so i must
        // advance with the siblings exactly as the list grows.
        m_items.append(MakeObject<CScriptWorkspaceItem>(child, this, i, run));
        GetIdMap(child->GetType()).insert(child->GetId(), i);
    }
}

CScriptWorkspaceItems::~CScriptWorkspaceItems()
{
    // Scripts may hold wrappers of this list beyond it: they must never reach it, or their items, again.
    MarkDeleted();
}

QHash<int32_t, int32_t>& CScriptWorkspaceItems::GetIdMap(int32_t kind)
{
    // Reuses the switch of the const overload; the cast takes off the const that as_const added,
    // as this object is not const here.
    return const_cast<QHash<int32_t, int32_t>&>(std::as_const(*this).GetIdMap(kind));
}

const QHash<int32_t, int32_t>& CScriptWorkspaceItems::GetIdMap(int32_t kind) const
{
    switch (kind) {
    case ItemType::Batch:
        return m_batchIds;
    case ItemType::Document:
        return m_documentIds;
    case ItemType::Page:
        return m_pageIds;
    default:
        PY_ASSERT(false);
        return m_pageIds;
    }
}

CPtr<CScriptWorkspaceItem> CScriptWorkspaceItems::GetPrev(int32_t index) const
{
    CheckIndex(index);
    return index == 0 ? nullptr : m_items[index - 1];
}

CPtr<CScriptWorkspaceItem> CScriptWorkspaceItems::GetNext(int32_t index) const
{
    CheckIndex(index);
    return index == m_items.size() - 1 ? nullptr : m_items[index + 1];
}

// A map that has entries shows which kind of child this level holds, so one key works at several
// levels. For batch 5 and document 12, a list of batches looks up 5; a list of documents has an
// empty batch map, falls through and looks up 12.
int32_t CScriptWorkspaceItems::IndexOfKey(const CWorkspaceItemKey& key) const
{
    if (key.GetType() == ItemType::Workspace || m_items.isEmpty())
        return -1;
    if (key.BatchId != -1 && !m_batchIds.isEmpty())
        return m_batchIds.value(key.BatchId, -1);
    if (key.DocumentId != -1 && !m_documentIds.isEmpty())
        return m_documentIds.value(key.DocumentId, -1);
    if (key.PageId != -1 && !m_pageIds.isEmpty())
        return m_pageIds.value(key.PageId, -1);
    return -1;
}

CScriptWorkspaceItem* CScriptWorkspaceItems::FindByKey(const CWorkspaceItemKey& key) const
{
    CheckNotDeleted(m_deleted);
    const int32_t index = IndexOfKey(key);
    if (index < 0)
        return nullptr;
    CScriptWorkspaceItem* wrapper = m_items[index].Get();
    const int32_t kind = wrapper->GetItem()->GetType();
    if (kind == key.GetType())
        return wrapper;
    // Type values grow from the top of the tree down, so an item found on the way to the key's
    // item must have a smaller type than the key.
    PY_ASSERT(kind < key.GetType());
    CScriptWorkspaceItems* children = wrapper->GetChildren();
    return children ? children->FindByKey(key) : nullptr;
}

void CScriptWorkspaceItems::CollectSelected(int32_t kind, int32_t limit, CScriptWorkspaceItemContainer& list) const
{
    CheckNotDeleted(m_deleted);
    for (const CPtr<CScriptWorkspaceItem>& wrapper : m_items) {
        // Checked before each wrapper because the recursive calls append to the same list and may
        // have filled it.
        if (list.Count() >= limit)
            return;
        const CWorkspaceItem* item = wrapper->GetItem();
        // Items above the wanted kind are searched through whether or not they are selected
        // themselves; items below it are skipped.
        if (item->GetType() < kind) {
            if (CScriptWorkspaceItems* children = wrapper->GetChildren())
                children->CollectSelected(kind, limit, list);
        } else if (item->GetType() == kind && item->IsSelected()) {
            list.Append(wrapper);
        }
    }
}

void CScriptWorkspaceItems::RemoveByKey(const CWorkspaceItemKey& key)
{
    const int32_t kind = key.GetType();
    const int32_t id = kind == ItemType::Batch ? key.BatchId : kind == ItemType::Document ? key.DocumentId : key.PageId;
    QHash<int32_t, int32_t>& ids = GetIdMap(kind);
    const int32_t index = ids.value(id, -1);
    PY_ASSERT(index >= 0 && index < m_items.size());
    // Until the caller renumbers, later entries keep their old positions: after taking out index 1
    // of four, the maps still say 2 and 3 for wrappers now at 1 and 2.
    ids.remove(id);
    m_items.removeAt(index);
}

void CScriptWorkspaceItems::InsertItem(CWorkspaceItem* item)
{
    PY_ASSERT(item);
    // After the nearest sibling before it that this list holds; siblings that entered the tree with it
    // may not have been put in yet.
    int32_t position = 0;
    // Suppose the list holds A, and B and C entered the tree after it. If C comes first, B is not
    // found, A is at 0, and C goes to 1; B then also gets 1 and pushes C to 2.
    for (const CWorkspaceItem* prev = item->Prev(); prev; prev = prev->Prev()) {
        const int32_t index = GetIdMap(prev->GetType()).value(prev->GetId(), -1);
        if (index >= 0) {
            position = index + 1;
            break;
        }
    }
    // Taking back the remembered wrapper keeps objects that scripts already hold valid for the
    // returned item. It may come from another collection, so its container is set before it is
    // marked alive.
    CPtr<CScriptWorkspaceItem> wrapper = m_run->TakeRemovedItemWrapper(item);
    if (wrapper) {
        wrapper->SetContainer(this);
        wrapper->MarkAlive();
    } else {
        wrapper = MakeObject<CScriptWorkspaceItem>(item, this, position, m_run);
    }
    m_items.insert(position, wrapper);
    Renumber(nullptr, true);
}

void CScriptWorkspaceItems::Renumber(const CBatch* batch, bool topOnly)
{
    CheckNotDeleted(m_deleted);
    if (batch) {
        const int32_t index = m_batchIds.value(batch->GetId(), -1);
        // The batch's wrapper is found through the current map and must wrap this very object;
        // otherwise nothing is renumbered.
        if (index >= 0 && m_items[index]->GetItem() == batch)
            m_items[index]->GetChildren()->Renumber(nullptr, false);
        return;
    }
    // Emptied first, or identifiers of removed items would still lead to positions that now belong
    // to others.
    m_batchIds.clear();
    m_documentIds.clear();
    m_pageIds.clear();
    for (int32_t i = 0; i < m_items.size(); ++i) {
        CScriptWorkspaceItem* wrapper = m_items[i].Get();
        wrapper->SetIndex(i, topOnly);
        const CWorkspaceItem* item = wrapper->GetItem();
        GetIdMap(item->GetType()).insert(item->GetId(), i);
    }
}
