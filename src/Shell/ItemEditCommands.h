#pragma once

#include "Workspace/Items/WorkspaceItem.h"

class CBatch;
class CDocument;
class CWorkspace;

// Where new items go: into the item (as its first children) or right after it.
struct CItemsPlace
{
    CWorkspaceItem* item = nullptr;
    bool inside = false;

    bool operator==(const CItemsPlace&) const = default;
};

// Where items of the kind (pages, which image files become, or documents) go at the target: pages into a
// batch or a document, documents into a batch, otherwise after the target. A target with children that is
// not shown open takes them after its last child instead.
CItemsPlace DecideInsertPlace(CWorkspaceItem* target, int32_t kind, bool shownOpen);
// The place for new items at the first selected item, asking the window whether it is shown open.
CItemsPlace DecideInsertPlaceAtSelection(CWorkspace& workspace, int32_t kind);

// Whether each item but the last is a page followed by the next item as its next sibling; an empty list
// and an item that is not a page before the last are internal errors.
bool ArePagesConsecutive(const CWorkspaceItemArray& items);
// Whether a new document can be made of the selected pages: they are consecutive siblings and, in a
// document, not all of its pages.
bool CanMakeDocumentOfPages(const CWorkspaceItemArray& pages);

// A new batch of the current batch type after the last batch, selected; null when its creation script
// removed it.
CBatch* MakeNewBatch(CWorkspace& workspace);
// A new document of the selected pages, selected; null when none was made.
CDocument* MakeDocumentOfSelection(CWorkspace& workspace);
// Takes the selected documents apart: their pages stand where the documents stood, and the documents go.
// False when the deleting event script refused.
bool DissolveSelectedDocuments(CWorkspace& workspace);
// Asks whether to delete the selected items and deletes them: batches as a whole, documents and pages
// with the documents they leave empty. False when the operator or the deleting event script said no.
bool DeleteSelectedItems(CWorkspace& workspace);
// Removes the documents or pages of one batch, and the documents left without pages.
void RemoveBatchItems(CBatch& batch, const CWorkspaceItemArray& items);

// Refuses a selection of which an item is locked ("ERR_PY_REMOVING_LOCKED_ITEMS").
void CheckNoneLocked(const CWorkspaceItemArray& items);
