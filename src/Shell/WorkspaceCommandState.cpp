/*
 * Copies what the workspace knows into a CCommandState, overwriting the values of an earlier call.
 * Batch type, active batch and selection are read first. The export rules then query the workspace
 * again, while the navigation rules reuse the active batch, selection count and selection kind
 * gathered here, so those must be filled before them.
 */
#include "Shell/WorkspaceCommandState.h"

#include "Shell/ExportCommandRules.h"
#include "Shell/ItemEditCommands.h"
#include "Shell/NavigationWalk.h"
#include "Shell/RescanTaskBatches.h"
#include "Shell/ScanCommandRules.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Items/WorkspaceItemKey.h"
#include "Workspace/Workspace.h"

namespace
{
// A batch counts as locked when it belongs to a rescan task (QVTaskID is not -1) and is not to be
// rescanned as a whole. A null batch is not locked, so callers may pass the result of a lookup
// directly.
bool IsLockedTaskBatch(const CBatch* batch)
{
    return batch && batch->QVTaskID != -1 && !batch->NeedRescanEntirely;
}
} // namespace

void ReadWorkspaceCommandState(const CWorkspace& workspace, bool batchTypesLocked, CCommandState& state)
{
    const CUnicodeString typeUID = workspace.GetCurrentBatchTypeUID();
    // May be null, so each use below tests it first; the flags about the type are then false.
    const CBatchType* type = workspace.BatchTypes.FindByUID(typeUID);
    state.batchTypesLocked = batchTypesLocked;
    state.hasCurrentBatchType = !typeUID.isEmpty();
    state.currentTypeIsUnsorted = typeUID.isEmpty();
    state.currentTypeHasOwnExportOptions = type && type->UseTypeExportOptions;
    state.currentTypeHasScanSource = type && HasScanSourceChosen(type->ScanSource);
    // Entry 0 is the global module, which is there even in a new type. A count of 1 therefore
    // means that no further scripts exist.
    state.currentTypeHasScripts = type && type->Scripts.GetSize() > 1;
    state.batchTypeCount = workspace.BatchTypes.Types.GetSize();
    state.scriptObjectsConnected = !workspace.GetScriptObjects().IsEmpty();
    state.batchCount = workspace.GetBatchCount();

    const CBatch* active = workspace.GetActiveBatch();
    state.hasActiveBatch = active != nullptr;
    state.activeBatchIsRescanTask = active && active->QVTaskID != -1;
    state.activeBatchNeedsRescanEntirely = active && active->NeedRescanEntirely;
    state.activeBatchHasPages = active && active->GetPageCount() > 0;
    state.activeBatchHasTypeName = active && !active->GetTypeUID(false).isEmpty();
    state.activeBatchHasServerBatch = active && active->QVBatchID != -1;
    state.activeBatchHasWaitingDocument = false;
    // Only batches of a rescan task are searched. The walk follows the batch's own chain of items
    // without descending into documents, and the loop condition ends it at the first waiting
    // document.
    if (active && active->QVTaskID != -1) {
        for (const CWorkspaceItem* item = active->First(); item && !state.activeBatchHasWaitingDocument;
             item = item->Next())
            state.activeBatchHasWaitingDocument =
                item->GetType() == ItemType::Document && IsWaitingServerDocument(static_cast<const CDocument*>(item));
    }
    const CDocument* target = GetRescanConfirmTarget(workspace);
    // A waiting document that holds no item yet does not count.
    state.confirmTargetWaits = IsWaitingServerDocument(target) && target->First() != nullptr;

    state.selectedCount = workspace.GetSelectionCount();
    // The kind is asked for only when something is selected; otherwise 0 is stored.
    state.selectionKind = state.selectedCount > 0 ? workspace.GetSelectionType() : 0;
    // These flags must be cleared here: the loop below only ever adds to them with |=, and with an
    // empty selection the whole block is skipped, which would leave the answers of the previous
    // call standing.
    state.selectedBatchInStage1 = false;
    state.selectedBatchInStage2 = false;
    state.singleSelectedIsLockedTaskBatch = false;
    state.selectedDocumentsOfLockedTaskBatch = false;
    state.selectedIsPageInDocument = false;
    state.selectedPageHasOnlyServerThumbnail = false;
    state.selectedPagesMakeDocument = false;
    if (state.selectedCount > 0) {
        CWorkspaceItemArray selection;
        workspace.GetSelection(selection);
        state.selectedPagesMakeDocument = state.selectionKind == ItemType::Page && CanMakeDocumentOfPages(selection);
        // One matching item is enough to set a flag, and the items after it cannot clear it. With
        // one batch in stage 1 and another in stage 2, both stage flags end up true.
        for (CWorkspaceItem* item : selection) {
            if (item->GetType() == ItemType::Batch) {
                const int32_t stage = static_cast<const CBatch*>(item)->GetExportStage();
                state.selectedBatchInStage1 |= stage == ExportStage::Process;
                state.selectedBatchInStage2 |= stage == ExportStage::PartlyExported;
            } else if (item->GetType() == ItemType::Document) {
                state.selectedDocumentsOfLockedTaskBatch |= IsLockedTaskBatch(item->GetBatch());
            } else if (item->GetType() == ItemType::Page) {
                const auto* page = static_cast<const CPage*>(item);
                // The page has a server identifier and a server thumbnail, and its modification
                // number is still 0. A page whose number has moved on no longer counts.
                state.selectedPageHasOnlyServerThumbnail |=
                    page->QVPageID != -1 && page->ModificationNumber == 0 && page->HasServerThumbnail;
            }
        }
        CWorkspaceItem* first = selection.IsEmpty() ? nullptr : selection[0];
        // These two facts have a meaning for a single item only; with two or more selected they
        // stay false.
        if (state.selectedCount == 1 && first) {
            state.singleSelectedIsLockedTaskBatch =
                first->GetType() == ItemType::Batch && IsLockedTaskBatch(static_cast<const CBatch*>(first));
            // A page that lies directly in the batch has a parent of another kind, so the flag
            // stays false.
            state.selectedIsPageInDocument = first->GetType() == ItemType::Page && first->Parent() &&
                                             first->Parent()->GetType() == ItemType::Document;
        }
    }

    // Here type is an export type number from 0 to 4 that hides the batch type pointer above; it
    // is also the index into exportAllowed.
    for (int32_t type = 0; type < 5; ++type) {
        const int32_t command = GetExportCommandOfType(type);
        state.exportAllowed[type] = IsExportCommandEnabled(workspace, command, false, batchTypesLocked);
    }
    state.exportDefaultAllowed = IsExportCommandEnabled(workspace, Command::ExportDefault, false, batchTypesLocked);
    state.previousPageEnabled =
        IsNavigationStepEnabled(active, state.selectedCount, state.selectionKind, TNavigationStep::PreviousPage);
    state.nextPageEnabled =
        IsNavigationStepEnabled(active, state.selectedCount, state.selectionKind, TNavigationStep::NextPage);
    state.previousDocumentEnabled =
        IsNavigationStepEnabled(active, state.selectedCount, state.selectionKind, TNavigationStep::PreviousDocument);
    state.nextDocumentEnabled =
        IsNavigationStepEnabled(active, state.selectedCount, state.selectionKind, TNavigationStep::NextDocument);

    state.canUndo = workspace.UndoStack.CanUndo();
    state.canRedo = workspace.UndoStack.CanRedo();
    // As with the selection, the kind is read only when marks exist, and 0 stands for none.
    state.clipboardMarkKind = workspace.GetClipboardMarkCount() > 0 ? workspace.GetClipboardMarkKind() : 0;
}
