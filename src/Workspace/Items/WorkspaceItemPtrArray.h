#pragma once

#include "Workspace/Items/WorkspaceItem.h"

// Items an operation works on, each locked against removal while the array holds it. Operations that
// run scripts or ask the operator keep their items here and look them up again by key afterwards.
class CWorkspaceItemPtrArray
{
public:
    CWorkspaceItemPtrArray() = default;
    explicit CWorkspaceItemPtrArray(CWorkspaceItem* item);
    CWorkspaceItemPtrArray(const CWorkspaceItemPtrArray& other);
    CWorkspaceItemPtrArray& operator=(const CWorkspaceItemPtrArray&) = delete;
    ~CWorkspaceItemPtrArray();

    void AddLocked(CWorkspaceItem* item);
    // The first entry of the item; an item the array does not hold is an internal error.
    void RemoveLocked(CWorkspaceItem* item);
    void DeleteAll();

    int32_t GetSize() const { return m_items.GetSize(); }
    bool IsEmpty() const { return m_items.IsEmpty(); }
    CWorkspaceItem* operator[](int32_t index) const { return m_items[index]; }
    const CWorkspaceItemArray& GetItems() const { return m_items; }

private:
    CWorkspaceItemArray m_items;
};
