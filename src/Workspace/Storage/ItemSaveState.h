#pragma once

#include <cstdint>
#include <vector>

class CWorkspaceItem;

// What the last save (the workspace file and its journal) holds of an item, and which of the item's
// changes since then the next save must write. It is kept up where items change, so that a save looks at
// the changed items only.
struct CItemSaveState
{
    // The item's key among its siblings in the last save. The keys of an item's saved children rise in the
    // children's order; the children of an item written whole have the keys 0, SlotStep, 2 SlotStep...
    int64_t Slot = 0;
    static constexpr int64_t SlotStep = int64_t(1) << 32;
    // The item is where the last save put it: it was saved as a child of its parent.
    bool Saved = false;
    // The item's own part (its element without its children) changed.
    bool OwnChanged = false;
    // The item is in its parent's list of changed children: it changed, or something below it did.
    bool Listed = false;
    // The changed children, in no particular order, linked through their Prev/NextChanged.
    CWorkspaceItem* FirstChanged = nullptr;
    CWorkspaceItem* PrevChanged = nullptr;
    CWorkspaceItem* NextChanged = nullptr;
    // The slots of saved children that have left the item.
    std::vector<int64_t> RemovedSlots;
};
