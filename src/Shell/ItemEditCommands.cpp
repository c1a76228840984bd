/*
 * Carries out the edit commands on batches, documents and pages, and decides where inserted items
 * go. The commands read the workspace's selection into an array first and work on that copy.
 * Deleting and dissolving follow a fixed order: check for locked items, ask the user (deleting
 * only), run the event script, and only then change the tree. A refusal at any of these steps
 * therefore leaves the items as they were.
 */
#include "Shell/ItemEditCommands.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypes/BatchTypeScript.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceCallback.h"

using namespace Qt::StringLiterals;

CItemsPlace DecideInsertPlace(CWorkspaceItem* target, int32_t kind, bool shownOpen)
{
    PY_ASSERT(target);
    const int32_t targetKind = target->GetType();
    // A batch takes in every kind and a document takes in pages only. A document dropped on a
    // document, or a page on a page, goes beside the target.
    const bool into = targetKind == ItemType::Batch || (kind == ItemType::Page && targetKind == ItemType::Document);
    if (!into)
        return {target, false};
    // A closed target with children gets the new items after its last child. An empty one has no
    // last child to name, so it is entered directly, open or not.
    if (target->HasChildren() && !shownOpen)
        return {target->Last(), false};
    return {target, true};
}

CItemsPlace DecideInsertPlaceAtSelection(CWorkspace& workspace, int32_t kind)
{
    CWorkspaceItemArray selection;
    workspace.GetSelection(selection);
    PY_ASSERT(!selection.IsEmpty());
    CWorkspaceItem* target = selection[0];
    IWorkspaceCallback* callback = workspace.GetCallback();
    // Without a callback there is no view to ask, and the target counts as open.
    return DecideInsertPlace(target, kind, !callback || callback->IsItemExpanded(target));
}

bool ArePagesConsecutive(const CWorkspaceItemArray& items)
{
    PY_ASSERT(!items.IsEmpty());
    for (int32_t i = 0; i + 1 < items.GetSize(); ++i) {
        PY_ASSERT(items[i]->GetType() == ItemType::Page);
        // Both the order in the list and the shared parent matter: pages B, A fail although they
        // are neighbours, and so do pages of two documents.
        if (items[i]->Next() != items[i + 1])
            return false;
    }
    return true;
}

bool CanMakeDocumentOfPages(const CWorkspaceItemArray& pages)
{
    if (pages.IsEmpty() || pages[0]->GetType() != ItemType::Page || !ArePagesConsecutive(pages))
        return false;
    const CWorkspaceItem* parent = pages[0]->Parent();
    // Pages that already make up a whole document are refused. Of a document with pages A, B and
    // C, the run A, B qualifies but A, B, C does not. Comparing both ends is enough because the
    // run has no gaps.
    return parent->GetType() != ItemType::Document || parent->First() != pages[0] ||
           parent->Last() != pages[pages.GetSize() - 1];
}

CBatch* MakeNewBatch(CWorkspace& workspace)
{
    // In an empty workspace this is null.
    auto* last = static_cast<CBatch*>(workspace.Last());
    CBatch* batch = workspace.AddBatch(last, workspace.AllocateBatchItemID(), workspace.GetCurrentBatchTypeUID(), -1,
                                       false, {}, nullptr, {}, {}, nullptr, nullptr, false);
    if (batch)
        workspace.SelectItem(batch, false, false);
    return batch;
}

CDocument* MakeDocumentOfSelection(CWorkspace& workspace)
{
    PY_ASSERT(workspace.GetSelectionCount() > 0 && workspace.GetSelectionType() == ItemType::Page);
    CWorkspaceItemArray pages;
    workspace.GetSelection(pages);
    CDocument* document = workspace.CreateDocumentFromPages(pages, {});
    if (document)
        workspace.SelectItem(document, false, false);
    return document;
}

void CheckNoneLocked(const CWorkspaceItemArray& items)
{
    // The callers get no result to test, so they rely on GenerateCheck not returning.
    if (AnyItemIsLocked(items))
        GenerateCheck(u"ERR_PY_REMOVING_LOCKED_ITEMS"_s);
}

bool DissolveSelectedDocuments(CWorkspace& workspace)
{
    CWorkspaceItemArray documents;
    workspace.GetSelection(documents);
    PY_ASSERT(!documents.IsEmpty() && documents[0]->GetType() == ItemType::Document);
    CheckNoneLocked(documents);
    if (!workspace.RunEventScript(ScriptEvent::OnBatchItemDeleting, {}, documents, false))
        return false;
    workspace.ClearSelection();
    CBatch* batch = documents[0]->GetBatch();
    CArray<CItemMoveRecord> moves;
    for (CWorkspaceItem* document : documents) {
        PY_ASSERT(document->GetBatch() == batch);
        // The moves are only recorded here and run later in one go, so the page chain does not
        // change while it is being walked.
        for (CWorkspaceItem* page = document->First(); page; page = page->Next()) {
            CItemMoveRecord move;
            move.Source = page->GetItemKey();
            // Only the first page of each document names a destination, the document itself.
            // Documents of 2 and 3 pages give five records, of which the first and third have one.
            if (page == document->First())
                move.Destination = document->GetItemKey();
            moves.Add(move);
        }
    }
    if (!moves.IsEmpty())
        workspace.ExecuteMoveRecords(moves, false);
    // The documents go after their pages have been moved out. The flag says whether there were
    // pages to move.
    batch->RemoveItems(documents, !moves.IsEmpty());
    return true;
}

void RemoveBatchItems(CBatch& batch, const CWorkspaceItemArray& items)
{
    batch.BusyFlag.Lock();
    try {
        batch.RemoveItems(items, false);
    } catch (...) {
        // The flag must be released on failure too, or the batch would stay busy after the
        // exception has passed on.
        batch.BusyFlag.Unlock();
        throw;
    }
    batch.BusyFlag.Unlock();
    // Deleting pages can leave documents with none, so this sweep follows the removal, once the
    // flag is released.
    batch.RemoveEmptyDocuments(false, false);
}

bool DeleteSelectedItems(CWorkspace& workspace)
{
    CWorkspaceItemArray items;
    workspace.GetSelection(items);
    PY_ASSERT(!items.IsEmpty());
    CheckNoneLocked(items);
    IWorkspaceCallback* callback = workspace.GetCallback();
    // Without a callback nobody can confirm, so nothing is deleted.
    if (!callback || !callback->AskYesNo(Messages::Text(u"MSG_PY_DELETE_SELECTED_ITEMS_PROMPT"_s)))
        return false;
    if (!workspace.RunEventScript(ScriptEvent::OnBatchItemDeleting, {}, items, false))
        return false;
    // The first item's kind stands for the whole selection. Batches are removed by the workspace,
    // other items by the batch that holds them.
    if (items[0]->GetType() == ItemType::Batch) {
        workspace.DeleteBatches(items, false);
        return true;
    }
    CBatch* batch = items[0]->GetBatch();
    PY_ASSERT(batch);
    RemoveBatchItems(*batch, items);
    return true;
}
