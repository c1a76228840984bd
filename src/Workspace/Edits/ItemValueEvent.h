#pragma once

#include "Platform/Objects/CheckedCast.h"
#include "Workspace/Edits/UndoStack.h"
#include "Workspace/Items/ItemValue.h"
#include "Workspace/Items/WorkspaceItemKey.h"
#include "Workspace/Workspace.h"

// A stored value of an item that no setter of the item records, as it was before a change (a script's
// change of a page's source or of an item's script properties). Its undo puts the value back through
// ChangeItemValue, which records the event that redo replays.
template <class Item, class T, class Owner>
class CItemValueEvent : public CUndoEvent
{
public:
    using Field = CItemValue<T, Owner> Item::*;

    // reported: whether the change was reported to the workspace, which its undo then is too.
    CItemValueEvent(Item& item, Field field, bool reported)
        : m_workspace(item.GetWorkspace()), m_key(item.GetItemKey()), m_field(field), m_value((item.*field).Get()),
          m_reported(reported)
    {
    }

    void Undo() override;

private:
    CWorkspace& m_workspace;
    CWorkspaceItemKey m_key;
    Field m_field;
    T m_value;
    bool m_reported;
};

// Changes the item's value as a step of the open undo group (a step of its own outside one). A reported
// change tells the workspace, as a change of the item's own fields does; a change of what only scripts
// read just marks the item for the next save.
template <class Item, class T, class Owner, class Edit>
void ChangeItemValue(Item& item, CItemValue<T, Owner> Item::*field, const Edit& edit, bool reported)
{
    CWorkspace& workspace = item.GetWorkspace();
    workspace.UndoStack.AddEvent(new CItemValueEvent<Item, T, Owner>(item, field, reported));
    (item.*field).Change(edit);
    if (reported)
        workspace.OnItemModified(&item);
}

template <class Item, class T, class Owner>
void CItemValueEvent<Item, T, Owner>::Undo()
{
    Item* item = CheckedCast<Item>(m_workspace.FindItem(m_key));
    ChangeItemValue(
        *item, m_field, [this](T& value) { value = m_value; }, m_reported);
    m_workspace.SelectItem(item, false, false);
}
