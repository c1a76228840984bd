/*
 * Keeps one lock per entry, so an item added twice is locked twice; removal, clearing and
 * destruction give the locks back.
 */
#include "Workspace/Items/WorkspaceItemPtrArray.h"

CWorkspaceItemPtrArray::CWorkspaceItemPtrArray(CWorkspaceItem* item)
{
    AddLocked(item);
}

// The copy takes locks of its own: an item held by both arrays stays locked until each has let it
// go.
CWorkspaceItemPtrArray::CWorkspaceItemPtrArray(const CWorkspaceItemPtrArray& other)
{
    for (CWorkspaceItem* item : other.m_items)
        AddLocked(item);
}

CWorkspaceItemPtrArray::~CWorkspaceItemPtrArray()
{
    for (CWorkspaceItem* item : m_items)
        item->Unlock();
}

void CWorkspaceItemPtrArray::AddLocked(CWorkspaceItem* item)
{
    PY_ASSERT(item);
    m_items.Add(item);
    item->Lock();
}

void CWorkspaceItemPtrArray::RemoveLocked(CWorkspaceItem* item)
{
    PY_ASSERT(item);
    const int32_t index = m_items.Find(item);
    PY_ASSERT(index >= 0);
    item->Unlock();
    m_items.DeleteAt(index);
}

void CWorkspaceItemPtrArray::DeleteAll()
{
    for (CWorkspaceItem* item : m_items)
        item->Unlock();
    m_items.DeleteAt(0, m_items.GetSize());
}
