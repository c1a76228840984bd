/*
 * Carries out paste and select-all for the main window. Pasting first turns the target into an
 * insert place, which depends on whether the target is shown open, and then moves, copies or adds
 * files there through the item edit commands. Select-all works out the level the user is on from
 * the selection and the views, and selects a run from a first to a last item of that level.
 */
#include "Shell/ClipboardCommands.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Exceptions.h"
#include "Shell/ItemEditCommands.h"
#include "Workspace/Edits/ItemTransfer.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceCallback.h"

namespace
{
// Without a callback there is no view to ask, and every item counts as open.
bool IsShownOpen(CWorkspace& workspace, CWorkspaceItem* item)
{
    IWorkspaceCallback* callback = workspace.GetCallback();
    return !callback || callback->IsItemExpanded(item);
}

// Whether the batch tree lists the batch under its present filters.
bool IsBatchShown(CWorkspace& workspace, const CBatch& batch, bool hasBatchTree)
{
    IWorkspaceCallback* callback = workspace.GetCallback();
    if (!hasBatchTree || !callback)
        return true;
    if (callback->IsBatchTypeFilterOn() && batch.GetTypeUID(false) != workspace.GetCurrentBatchTypeUID())
        return false;
    // The rescan tab lists only batches with a task, the other tab only those without one; a
    // QVTaskID of -1 means no task.
    return callback->IsRescanTaskTabActive() == (batch.QVTaskID != -1);
}

// Starts a new selection at first and extends it to last. A null last, or one equal to first,
// leaves the single item selected.
void SelectRun(CWorkspace& workspace, CWorkspaceItem* first, CWorkspaceItem* last)
{
    workspace.SelectItem(first, false, false);
    if (last && last != first)
        workspace.SelectItem(last, false, true);
}

void SelectShownBatches(CWorkspace& workspace, const CSelectAllView& view)
{
    CWorkspaceItem* first = workspace.First();
    while (first && !IsBatchShown(workspace, *CheckedCast<CBatch>(first), view.hasBatchTree))
        first = first->Next();
    // When no batch is shown, the selection stays as it was.
    if (!first)
        return;
    SelectRun(workspace, first, workspace.GetBatchCount() >= 2 ? workspace.Last() : nullptr);
}
} // namespace

void PasteMarkedItems(CWorkspace& workspace, CWorkspaceItem* target)
{
    const int32_t kind = workspace.GetClipboardMarkKind();
    PY_ASSERT(kind == ItemType::Document || kind == ItemType::Page);
    CWorkspaceItemArray items;
    workspace.GetClipboardItems(items);
    PY_ASSERT(!items.IsEmpty());
    const CItemsPlace place = DecideInsertPlace(target, kind, IsShownOpen(workspace, target));
    // The mark of the first item decides between moving and copying for all of them.
    if (items[0]->GetClipboardMark() == ClipboardMark::Cut) {
        // Checked before the marks are cleared, so after a refusal the items are still marked and
        // can be pasted again.
        CheckNoneLocked(items);
        CUndoGroupGuard group(workspace.UndoStack);
        // The items are already listed in the local array, so clearing the marks does not lose
        // them.
        workspace.ClearClipboardMarks();
        workspace.ClearSelection();
        MoveItemsTo(items, place.item, place.inside);
    } else {
        CopyItemsTo(items, place.item, place.inside);
    }
}

bool PasteImageFiles(CWorkspace& workspace, CWorkspaceItem* target, const CArray<CUnicodeString>& paths)
{
    // Files become pages, so the place is decided as for pages.
    const CItemsPlace place = DecideInsertPlace(target, ItemType::Page, IsShownOpen(workspace, target));
    return AddImageFilesTo(workspace, paths, place.item, place.inside);
}

void SelectAllItems(CWorkspace& workspace, const CSelectAllView& view)
{
    CBatch* active = workspace.GetActiveBatch();
    const int32_t count = workspace.GetSelectionCount();
    const int32_t kind = count > 0 ? workspace.GetSelectionType() : 0;
    // Selected batches lead on to pages or documents only when the page view has the focus and the
    // active batch has children; otherwise the batches are selected.
    if (count == 0 || (kind == ItemType::Batch &&
                       (!active || !active->HasChildren() || !view.hasPageView || !view.pageViewHasFocus))) {
        SelectShownBatches(workspace, view);
        return;
    }
    PY_ASSERT(active);
    if (active->GetFirstPage()) {
        if (kind == ItemType::Page) {
            CWorkspaceItemArray pages;
            workspace.GetSelection(pages);
            CWorkspaceItem* parent = pages[0]->Parent();
            // Stays true only if all selected pages share one parent and that parent is a
            // document; pages lying directly in the batch fail at once.
            bool oneDocument = parent->GetType() == ItemType::Document;
            for (CWorkspaceItem* page : pages)
                oneDocument = oneDocument && page->Parent() == parent;
            int32_t pagesOfDocument = 0;
            for (CWorkspaceItem* page = oneDocument ? parent->First() : nullptr; page; page = page->Next())
                ++pagesOfDocument;
            // Widens in two steps: with 2 of 5 pages selected the whole document is selected, and
            // a further select-all finds 5 of 5 and goes on to the pages of the batch.
            if (oneDocument && pages.GetSize() < pagesOfDocument) {
                SelectRun(workspace, parent->First(), parent->Last());
                return;
            }
        }
        if (kind != ItemType::Document) {
            // Finds the first visible page: a page directly in the batch, or the first page of an
            // open document. If the first document is closed and the second open, the run starts
            // in the second.
            for (CWorkspaceItem* child = active->First(); child; child = child->Next()) {
                CWorkspaceItem* page = child->GetType() == ItemType::Page ? child : nullptr;
                if (!page && child->HasChildren() && IsShownOpen(workspace, child))
                    page = child->First();
                if (page) {
                    SelectRun(workspace, page, active->GetLastPage());
                    return;
                }
            }
        }
    }
    // Reached with documents selected, or with batches selected and no page visible. A page
    // selection must have been dealt with above.
    PY_ASSERT(kind != ItemType::Page);
    if (CDocument* first = active->GetFirstDocument())
        SelectRun(workspace, first, active->GetDocumentCount() >= 2 ? active->GetLastDocument() : nullptr);
}
