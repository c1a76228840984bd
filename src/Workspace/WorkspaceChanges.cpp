/*
 * Passes changes of the item tree on to the script objects first and to the main window after
 * them, once the workspace's own state fits the change: selection, focus, export marks and
 * Modified flags. The forms for a single item wrap it in a list and call the list forms. A removal
 * is announced while the items are still in the tree, an addition when they are already there.
 * Lists must not be empty, except for a redraw. Without a callback the main window's part is
 * skipped, and its questions get a fixed answer.
 */
#include "Workspace/Workspace.h"

#include "Platform/Objects/CheckedCast.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Scripts/ScriptWorkspace.h"
#include "Workspace/WorkspaceCallback.h"

#include <QScopeGuard>

#include <algorithm>
#include <utility>

void CWorkspace::OnItemsAdded(const CWorkspaceItemArray& items)
{
    PY_ASSERT(!items.IsEmpty());
    // Items new to the tree leave the order of those selected before as it was; items put back (a move that
    // keeps the selection) may carry selected ones to another place. Kinds stand below one another in the
    // order of their numbers: an item holds selected ones only when the selection is of a later kind.
    const bool carriesSelection = std::any_of(items.begin(), items.end(), [this](const CWorkspaceItem* item) {
        return item->IsSelected() || (item->HasChildren() && m_selectionType > item->GetType());
    });
    if (carriesSelection)
        ForgetFirstSelected();
    for (CWorkspaceItem* item : items) {
        if (item->GetType() == ItemType::Page)
            PendingMoves.NotePageIn(CheckedCast<CPage>(item)->Id, item->GetId());
    }
    for (CScriptWorkspace* object : m_scriptObjects) {
        for (CWorkspaceItem* item : items)
            object->OnItemAdded(item);
    }
    if (m_callback)
        m_callback->OnItemsAdded(items);
}

void CWorkspace::OnItemAdded(CWorkspaceItem* item)
{
    PY_ASSERT(item);
    OnItemsAdded({item});
}

void CWorkspace::OnItemsModified(const CWorkspaceItemArray& items)
{
    ReportItemsModified(items, true);
}

// The pages' own Modified flags stay as they are and their batch is marked instead; the export
// marks are cleared as for any other change.
void CWorkspace::OnPagesRenumbered(const CWorkspaceItemArray& pages)
{
    ReportItemsModified(pages, false);
}

void CWorkspace::ReportItemsModified(const CWorkspaceItemArray& items, bool markItems)
{
    PY_ASSERT(!items.IsEmpty());
    CWorkspaceItemArray parents;
    CHashTable<CWorkspaceItem*> noted;
    CWorkspaceItemArray pages;
    // The first item decides for the whole list, since a list holds items of one kind.
    if (items[0]->GetType() == ItemType::Batch) {
        for (CWorkspaceItem* item : items) {
            CBatch* batch = CheckedCast<CBatch>(item);
            if (batch->GetExportStage() == ExportStage::Complete)
                batch->SetExportStage(ExportStage::Before);
            // Every change of a batch must reach the file, not only those that reset its export.
            batch->Modified = true;
        }
    } else {
        // Items come in runs of one parent (the pages renumbered after a move): what a parent needs is done
        // once for its run.
        const CWorkspaceItem* previousParent = nullptr;
        for (CWorkspaceItem* item : items) {
            item->ClearExportedByTasks();
            CWorkspaceItem* parent = item->Parent();
            // An item without a parent never continues a run, so its batch is marked each time.
            const bool sameParent = parent && parent == previousParent;
            previousParent = parent;
            if (parent && parent->GetType() == ItemType::Document) {
                if (!sameParent) {
                    parent->ClearExportedByTasks();
                    static_cast<CDocument*>(parent)->SetRescanConfirmed(false);
                    // A parent can return in a later run. For pages with the parents A, A, B, A,
                    // the marks of A are cleared twice, but A enters the list once.
                    if (!noted.Has(parent)) {
                        noted.Add(parent);
                        parents.Add(parent);
                    }
                }
            } else if (item->GetType() == ItemType::Document) {
                // A changed document takes its pages along: they lose their export marks too and
                // are collected for the views.
                for (CWorkspaceItem* page = item->First(); page; page = page->Next()) {
                    page->ClearExportedByTasks();
                    pages.Add(page);
                }
                static_cast<CDocument*>(item)->SetRescanConfirmed(false);
            }
            if (markItems)
                item->Modified = true;
            else if (!sameParent)
                item->GetBatch()->Modified = true;
        }
    }
    // Script objects hear only of the items passed in, not of the parents and pages collected
    // above.
    for (CScriptWorkspace* object : m_scriptObjects) {
        for (CWorkspaceItem* item : items)
            object->OnItemModified(item);
    }
    if (!m_callback)
        return;
    // Items, parents and pages go out in separate calls, because a list given to the callback must
    // hold one kind.
    m_callback->OnItemsChanged(items);
    if (!parents.IsEmpty())
        m_callback->OnItemsChanged(parents);
    if (!pages.IsEmpty())
        m_callback->OnItemsChanged(pages);
}

void CWorkspace::OnItemModified(CWorkspaceItem* item)
{
    PY_ASSERT(item);
    OnItemsModified({item});
}

namespace
{
// A null item gives false, so callers can pass an unset focus item.
bool IsAtOrBelow(const CWorkspaceItem* item, const CWorkspaceItem* ancestor)
{
    for (; item; item = item->Parent()) {
        if (item == ancestor)
            return true;
    }
    return false;
}
} // namespace

void CWorkspace::OnItemsRemoving(const CWorkspaceItemArray& items, bool keepSelection)
{
    PY_ASSERT(!items.IsEmpty());
    ForgetFirstSelected();
    // The list stays the caller's and is known only for the length of this call. The guard puts
    // the outer list back even when an exception ends the call, so a removal announced during
    // another one does not wipe out the outer list.
    const CWorkspaceItemArray* outer = std::exchange(m_itemsLeaving, &items);
    const auto told = qScopeGuard([this, outer] { m_itemsLeaving = outer; });
    if (!keepSelection) {
        for (CWorkspaceItem* item : items) {
            ClearClipboardMarksInSubtree(item);
            DeselectSubtree(item);
        }
        DeselectItems(items);
    }
    // Done also when the selection is kept: neither pointer may go on naming an item that leaves,
    // or one below it.
    for (const CWorkspaceItem* item : items) {
        if (IsAtOrBelow(m_focusItem, item))
            m_focusItem = nullptr;
        if (IsAtOrBelow(m_rememberedItem, item))
            m_rememberedItem = nullptr;
    }
    for (CScriptWorkspace* object : m_scriptObjects) {
        for (CWorkspaceItem* item : items)
            object->OnItemRemoving(item);
    }
    if (m_callback)
        m_callback->OnItemsRemoving(items);
}

// Can be true only while OnItemsRemoving runs; in a nested call the innermost list alone counts.
// Items below a leaving one count too: when a document leaves, its pages give true.
bool CWorkspace::IsLeavingTree(const CWorkspaceItem& item) const
{
    return m_itemsLeaving &&
           std::any_of(m_itemsLeaving->begin(), m_itemsLeaving->end(),
                       [&item](const CWorkspaceItem* leaving) { return IsAtOrBelow(&item, leaving); });
}

void CWorkspace::OnItemRemoving(CWorkspaceItem* item, bool keepSelection)
{
    PY_ASSERT(item);
    OnItemsRemoving({item}, keepSelection);
}

void CWorkspace::OnItemDeleted(CWorkspaceItem* item)
{
    PY_ASSERT(item);
    ForgetFirstSelected();
    for (CScriptWorkspace* object : m_scriptObjects)
        object->OnItemDeleted(item);
}

void CWorkspace::NotifyItemChanged(CPage* page)
{
    if (m_callback)
        m_callback->ShowPage(page);
}

// Tells the main window alone: no Modified flag, export mark or script object is touched. An empty
// list is dropped here, as the callback does not take one.
void CWorkspace::NotifyItemsRedraw(const CWorkspaceItemArray& items)
{
    if (m_callback && !items.IsEmpty())
        m_callback->OnItemsChanged(items);
}

int32_t CWorkspace::AskAbortRetryIgnore(const CUnicodeString& message)
{
    // With nobody to ask, the answer is Abort, so the caller is never told to retry.
    return m_callback ? m_callback->AskOnError(message, false) : AbortRetryIgnore::Abort;
}

bool CWorkspace::IsCallbackBusy() const
{
    return m_callback && m_callback->IsBusy();
}

bool CWorkspace::IsCallbackChangingItems() const
{
    return m_callback && m_callback->IsChangingItems();
}

void CWorkspace::CancelScanning()
{
    if (m_callback)
        m_callback->CancelScanning();
}
