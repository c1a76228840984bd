#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/UnicodeString.h"

class CWorkspace;
class CWorkspaceItem;

// Pastes the items marked for the clipboard at the target: cut items are moved (the marks go), copied
// items are copied (the marks stay, so they can be pasted again). A cut item that is locked refuses the
// paste before anything changes ("ERR_PY_REMOVING_LOCKED_ITEMS").
void PasteMarkedItems(CWorkspace& workspace, CWorkspaceItem* target);
// Pastes image files that another program put on the clipboard as pages at the target; false when the
// paths hold no file.
bool PasteImageFiles(CWorkspace& workspace, CWorkspaceItem* target, const CArray<CUnicodeString>& paths);

// What select-all needs to know of the views.
struct CSelectAllView
{
    bool hasBatchTree = true;
    bool hasPageView = true;
    bool pageViewHasFocus = false;
};

// Selects every item of the level being worked on: the batches the tree shows; the pages of the document
// whose pages are partly selected; the pages of the active batch from the first one shown; or its
// documents.
void SelectAllItems(CWorkspace& workspace, const CSelectAllView& view);
