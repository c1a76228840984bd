#pragma once

#include "Workspace/Items/WorkspaceItem.h"

class CPage;

// The answers of the operator's Abort, Retry and Ignore question.
namespace AbortRetryIgnore
{
enum : int32_t
{
    Abort = 3,
    Retry = 4,
    Ignore = 5
};
}

// What the workspace tells the main window and asks of it. The main window implements it; the workspace
// skips every call while it has none. Item lists are never empty and hold items of one kind.
class IWorkspaceCallback
{
public:
    virtual ~IWorkspaceCallback() = default;

    // Before the items leave the tree (deleted or moved).
    virtual void OnItemsRemoving(const CWorkspaceItemArray& items) = 0;
    // After the items entered the tree.
    virtual void OnItemsAdded(const CWorkspaceItemArray& items) = 0;
    // After the items changed.
    virtual void OnItemsChanged(const CWorkspaceItemArray& items) = 0;
    // The selection state of the items changed; updateDetails on the last notification of an operation.
    virtual void OnSelectionChanged(const CWorkspaceItemArray& items, bool updateDetails) = 0;
    virtual void ShowPage(CPage* page) = 0;
    virtual void OnActiveBatchChanged() = 0;
    // Whether the batch tree shows the item's children (true without a batch tree).
    virtual bool IsItemExpanded(CWorkspaceItem* item) = 0;
    // Whether the batch tree shows only batches of the current batch type.
    virtual bool IsBatchTypeFilterOn() = 0;
    // Whether the batch tree shows the batches of rescan tasks rather than the others.
    virtual bool IsRescanTaskTabActive() = 0;
    virtual void ShowProgress(int32_t done, int32_t left, bool flag) = 0;
    virtual void ShowProgressText(const CUnicodeString& text) = 0;
    virtual void HideProgress() = 0;
    // Shows the failure with Abort, Retry and Ignore; returns the answer (AbortRetryIgnore).
    virtual int32_t AskOnError(CUnicodeString text, bool networkError) = 0;
    // itemIndex counts the batch's items in pre-order from 1.
    virtual void OnItemExportStateChanged(int32_t taskId, int32_t itemIndex, bool exported) = 0;
    // Repaints the views at once.
    virtual void UpdateViews() = 0;
    // True while the main window must not be disturbed by changes of the workspace.
    virtual bool IsBusy() = 0;
    // True while a command or another operation that changes items runs, also while it waits in a nested event
    // loop (a script's Wait, a dialog): the operator's own changes in the views wait for its end.
    virtual bool IsChangingItems() { return false; }
    virtual void CancelScanning() = 0;
    virtual void OnBatchCountChanged() = 0;
    // Before each file of an image import: runs the waiting export notifications, drops other input and, when
    // Esc was pressed, asks whether to stop; true when the operator chose to stop the import.
    virtual bool DrainBeforeNextImageFile() { return false; }
    // A question with Yes and No; true for Yes.
    virtual bool AskYesNo(const CUnicodeString& /*text*/) { return false; }
    // Whether the pages are shown by their previews: an import then makes the previews of the pages it adds
    // from the decoding that checks them.
    virtual bool ShowsPagePreviews() const { return false; }
};
