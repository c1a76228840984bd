/*
 * Keeps the workspace's selection, whose items are all of one kind. SetItemSelected keeps the
 * items' marks, the set, the selection's kind and the cached first item in step, and its callers
 * then report the change to the callback. Selecting a range turns on batching, which gathers the
 * single changes in two pending lists and reports them together. The focus item is the fixed end
 * from which ranges are drawn. RebuildSelection derives the set anew from the items' marks.
 */
#include "Workspace/Workspace.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Messages.h"
#include "Services/Log/Log.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/WorkspaceCallback.h"

#include <QHash>

#include <utility>

using namespace Qt::StringLiterals;

namespace
{
// Appends the selected items below the item in pre-order until the array holds count items.
void CollectSelectedItems(const CWorkspaceItem* item, CWorkspaceItemArray& items, int32_t count)
{
    // The item itself is not tested. With the selection's size as count, the walk stops as soon as
    // the last selected item is found.
    for (CWorkspaceItem* child = item->First(); child && items.GetSize() < count; child = child->Next()) {
        if (child->IsSelected())
            items.Add(child);
        CollectSelectedItems(child, items, count);
    }
}

int32_t IndexInBatch(const CWorkspaceItem* item)
{
    return item->GetType() == ItemType::Document ? CheckedCast<CDocument>(item)->GetIndexInBatch()
                                                 : CheckedCast<CPage>(item)->GetIndexInBatch();
}

// Of two items of one kind the one that stands first in the tree; null while one of them has no number
// yet.
CWorkspaceItem* FirstInTree(CWorkspaceItem* a, CWorkspaceItem* b)
{
    const CWorkspaceItem* batchOfA = a->GetBatch();
    const CWorkspaceItem* batchOfB = b->GetBatch();
    if (batchOfA == batchOfB && a->GetType() != ItemType::Batch) {
        const int32_t indexOfA = IndexInBatch(a);
        const int32_t indexOfB = IndexInBatch(b);
        if (indexOfA < 0 || indexOfB < 0)
            return nullptr;
        return indexOfA < indexOfB ? a : b;
    }
    // Reached for two batches or for items of different batches: if the batch of b follows that of
    // a, then a is first, otherwise b.
    for (const CWorkspaceItem* batch = batchOfA->Next(); batch; batch = batch->Next()) {
        if (batch == batchOfB)
            return a;
    }
    return b;
}

// Whether the item may be selected together with the first selected item, as far as the items tell: of one
// kind, and documents and pages of one batch. Which batches go together is a matter of the batch list.
bool MayBeSelectedWith(const CWorkspaceItem* first, const CWorkspaceItem* item)
{
    return item->GetType() == first->GetType() &&
           (item->GetType() == ItemType::Batch || item->GetBatch() == first->GetBatch());
}

// Clears a flag when it leaves the scope, also by an exception.
class CFlagScope
{
public:
    // The destructor sets false rather than the earlier value, so two scopes on one flag must not
    // be nested.
    explicit CFlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~CFlagScope() { m_flag = false; }

private:
    bool& m_flag;
};
} // namespace

// Fills the array in tree order, whatever order the set yields, and discards what it held before.
void CWorkspace::GetSelection(CWorkspaceItemArray& items) const
{
    items.DeleteAt(0, items.GetSize());
    const int32_t count = GetSelectionCount();
    if (count == 0)
        return;
    if (m_selectionType == ItemType::Batch) {
        for (CWorkspaceItem* batch = First(); batch && items.GetSize() < count; batch = batch->Next()) {
            if (batch->IsSelected())
                items.Add(batch);
        }
    } else if (!SortSelectionByPlace(items)) {
        // The failed sort may already have added some items; they must go before the tree is
        // walked, or they would appear twice.
        items.DeleteAt(0, items.GetSize());
        CollectSelectedItems(this, items, count);
    }
    // Fails when the items' marks and the set of selected items no longer agree.
    PY_ASSERT(items.GetSize() == count);
}

// Sorts by index instead of walking the whole tree. Returns false as soon as one item has no
// index, possibly with the array partly filled.
bool CWorkspace::SortSelectionByPlace(CWorkspaceItemArray& items) const
{
    PY_ASSERT(m_selectionType == ItemType::Document || m_selectionType == ItemType::Page);
    const CWorkspaceItem* batch = nullptr;
    bool severalBatches = false;
    for (CWorkspaceItem* item : m_selectedItems) {
        if (IndexInBatch(item) < 0)
            return false;
        // Comparing each item with the one before is enough: if no neighbours differ, all are in
        // one batch.
        severalBatches = severalBatches || (batch && item->GetBatch() != batch);
        batch = item->GetBatch();
        items.Add(item);
    }
    // The batches' order is looked up only for a selection that a move has spread over several batches.
    QHash<const CWorkspaceItem*, int32_t> batchPlaces;
    // Batches are numbered 0, 1, 2 in tree order. For a single batch the table stays empty, so
    // each lookup gives 0 and the index alone decides.
    for (const CWorkspaceItem* child = severalBatches ? First() : nullptr; child; child = child->Next())
        batchPlaces.insert(child, batchPlaces.size());
    items.QuickSort([&batchPlaces](CWorkspaceItem* a, CWorkspaceItem* b) {
        const int32_t batchOfA = batchPlaces.value(a->GetBatch());
        const int32_t batchOfB = batchPlaces.value(b->GetBatch());
        return batchOfA != batchOfB ? batchOfA < batchOfB : IndexInBatch(a) < IndexInBatch(b);
    });
    return true;
}

void CWorkspace::RebuildSelection()
{
    // The marks as the file holds them: the first one in tree order decides what the others may be, as the
    // first item selected does when the operator selects (CanSelect).
    m_selectedItems.clear();
    m_selectionType = 0;
    const CWorkspaceItem* first = nullptr;
    int32_t dropped = 0;
    for (CWorkspaceItem* item = First(); item;) {
        // If the first mark is on a page of the first batch, a later mark on a document or on a
        // page of the second batch is removed and counted.
        if (item->IsSelected() && first && !MayBeSelectedWith(first, item)) {
            item->SetSelected(false);
            ++dropped;
        } else if (item->IsSelected()) {
            first = first ? first : item;
            m_selectedItems.insert(item);
        }
        if (item->HasChildren()) {
            item = item->First();
            continue;
        }
        // No children are left below: climb to the nearest ancestor with a next sibling. Arriving
        // at the workspace itself ends the walk.
        while (item != this && !item->Next())
            item = item->Parent();
        item = item != this ? item->Next() : nullptr;
    }
    m_selectionType = first ? first->GetType() : 0;
    ForgetFirstSelected();
    if (dropped > 0) {
        WriteLogRecord(Messages::Format(u"MSG_PY_LOG_SELECTION_MARKS_DROPPED"_s, {QString::number(dropped)}), {}, true,
                       false);
    }
    // The counter is reset as it is read, so the next rebuild does not log the same marks again.
    if (const int32_t odd = std::exchange(m_oddSelectionMarks, 0); odd > 0)
        WriteLogRecord(Messages::Format(u"MSG_PY_LOG_SELECTION_MARKS_ODD"_s, {QString::number(odd)}), {}, true, false);
}

// A change may be told in two calls, first the deselected items and then the selected ones; final
// is true only for the last of them.
void CWorkspace::NotifySelectionChanged(const CWorkspaceItemArray& items, bool final)
{
    PY_ASSERT(!items.IsEmpty());
    if (m_callback)
        m_callback->OnSelectionChanged(items, final);
}

void CWorkspace::OnItemSelectionChanged(CWorkspaceItem* item, bool final)
{
    PY_ASSERT(item);
    NotifySelectionChanged({item}, final);
}

bool CWorkspace::CanSelect(CWorkspaceItem* item) const
{
    // An empty selection takes an item of any kind; that item then sets the kind for those that
    // follow.
    if (GetSelectionCount() == 0)
        return true;
    if (item->GetType() != m_selectionType)
        return false;
    if (m_selectionType == ItemType::Batch) {
        // The type filter and the tab are known only through the callback; without one, batches
        // can be combined freely.
        if (!m_callback)
            return true;
        const CBatch* batch = CheckedCast<CBatch>(item);
        if (m_callback->IsBatchTypeFilterOn() && batch->GetTypeUID(false) != m_currentBatchTypeUID)
            return false;
        return m_callback->IsRescanTaskTabActive() == (batch->QVTaskID != -1);
    }
    const CWorkspaceItem* first = GetFirstSelected();
    PY_ASSERT(first);
    return item->GetBatch() == first->GetBatch();
}

CWorkspaceItem* CWorkspace::GetFirstSelected() const
{
    if (GetSelectionCount() == 0)
        return nullptr;
    if (GetSelectionCount() == 1)
        return *m_selectedItems.begin();
    if (m_selectionType == ItemType::Batch) {
        for (CWorkspaceItem* batch = First(); batch; batch = batch->Next()) {
            if (batch->IsSelected())
                return batch;
        }
        PY_INTERNAL_ERROR();
    }
    // Filled only on demand, since it needs the sorted selection, and kept until SetItemSelected
    // or another change resets it.
    if (!m_firstSelected) {
        CWorkspaceItemArray selection;
        GetSelection(selection);
        m_firstSelected = selection[0];
    }
    return m_firstSelected;
}

// Finds the first or last selected item, in the given batch or, with null, anywhere. A selection
// of batches has no end inside a batch and gives null.
CWorkspaceItem* CWorkspace::GetSelectedEnd(const CBatch* batch, bool last) const
{
    if (GetSelectionCount() == 0 || (batch && m_selectionType == ItemType::Batch))
        return nullptr;
    // A single item, or the first one overall, is known without sorting the selection.
    if (GetSelectionCount() == 1 || (!batch && !last)) {
        CWorkspaceItem* first = GetFirstSelected();
        return !batch || first->GetBatch() == batch ? first : nullptr;
    }
    CWorkspaceItemArray selection;
    GetSelection(selection);
    const int32_t count = selection.GetSize();
    for (int32_t i = 0; i < count; ++i) {
        // Counts from the wanted end: with three items and last set, the indexes run 2, 1, 0.
        CWorkspaceItem* item = selection[last ? count - 1 - i : i];
        if (!batch || item->GetBatch() == batch)
            return item;
    }
    return nullptr;
}

// Changes one item and the records that go with it, but tells no one; reporting is up to the
// caller. An item already in the wanted state changes nothing. A new item must be of the
// selection's kind, so callers test CanSelect or empty the selection first.
void CWorkspace::SetItemSelected(CWorkspaceItem* item, bool select, bool keepActive)
{
    PY_ASSERT(item);
    if (item->IsSelected() == select)
        return;
    if (GetSelectionCount() == 0) {
        PY_ASSERT(select);
        m_selectionType = item->GetType();
    } else if (select) {
        PY_ASSERT(item->GetType() == m_selectionType);
    }
    item->SetSelected(select);
    if (select)
        m_selectedItems.insert(item);
    else
        m_selectedItems.remove(item);
    const int32_t count = GetSelectionCount();
    if (count == 0)
        m_selectionType = 0;
    // Keeps the cached first item without sorting: if page 5 is selected and page 2 is added, page
    // 2 takes over. Deselecting the cached item, or an undecided comparison, empties the cache; it
    // then stays empty while items are added, until GetFirstSelected fills it.
    if (count == 0 || m_selectionType == ItemType::Batch || (!select && item == m_firstSelected))
        m_firstSelected = nullptr;
    else if (select && count == 1)
        m_firstSelected = item;
    else if (select && m_firstSelected)
        m_firstSelected = FirstInTree(m_firstSelected, item);
    // During a range the active batch must not change at every step; for a range of batches
    // SelectItemCore sets it once at the end.
    if (m_selectionBatching)
        return;

    if (select) {
        if (CBatch* batch = item->GetBatch(); batch != m_activeBatch)
            SetActiveBatch(batch);
        return;
    }
    // Only deselecting the active batch calls for a successor. Callers that replace or clear the
    // whole selection pass keepActive, so that the active batch does not jump through the
    // remaining ones.
    if (item != m_activeBatch || keepActive || GetSelectionCount() == 0)
        return;
    // The nearest selected batch before the one deselected, else the first selected one after it.
    PY_ASSERT(m_selectionType == ItemType::Batch);
    // With batches 1, 2 and 5 still selected, deselecting the active batch 4 passes 3 and takes 2.
    // The selection is not empty here, so one of the loops finds a batch.
    CWorkspaceItem* next = nullptr;
    for (CWorkspaceItem* batch = item->Prev(); batch && !next; batch = batch->Prev()) {
        if (batch->IsSelected())
            next = batch;
    }
    for (CWorkspaceItem* batch = item->Next(); batch && !next; batch = batch->Next()) {
        if (batch->IsSelected())
            next = batch;
    }
    SetActiveBatch(CheckedCast<CBatch>(next));
}

void CWorkspace::SelectItem(CWorkspaceItem* item, bool add, bool range)
{
    PY_ASSERT(item);
    // A range to an item of the same kind leaves the focus item alone, so repeated ranges start
    // from the same end. Any other selection makes the item the new end.
    if (!range || !m_focusItem || m_focusItem->GetType() != item->GetType())
        m_focusItem = item;
    SelectItemCore(item, add, range);
}

void CWorkspace::SelectItemCore(CWorkspaceItem* item, bool add, bool range)
{
    PY_ASSERT(item);
    if (!add && !range) {
        SelectOnly(item);
        return;
    }
    if (range && m_focusItem) {
        CWorkspaceItem* anchor = m_focusItem;
        // A range from an item to itself is an ordinary selection of that item.
        if (anchor == item) {
            SelectItemCore(item, add, false);
            return;
        }
        CWorkspaceItem* start = anchor->IsSelected() ? anchor : item;
        CWorkspaceItem* end = start == anchor ? item : anchor;
        // An earlier range that ended by an exception may have left entries here, and SelectOnly
        // requires the list of deselected items to be empty.
        m_pendingSelected.DeleteAt(0, m_pendingSelected.GetSize());
        m_pendingDeselected.DeleteAt(0, m_pendingDeselected.GetSize());
        CFlagScope batching(m_selectionBatching);
        // Must run before SelectRange, which reads the selection's kind. Without add it goes
        // through SelectOnly and replaces the old selection; the rest of the range is then always
        // added.
        SelectItemCore(start, add, false);
        SelectRange(item, anchor);
        SelectItemCore(end, true, false);
        // Items that were deselected at the start and selected again by the range have not changed
        // and are not reported. The loop runs backwards so that a deletion does not shift entries
        // still to be tested.
        for (int32_t i = m_pendingDeselected.GetSize() - 1; i >= 0; --i) {
            if (m_pendingDeselected[i]->IsSelected())
                m_pendingDeselected.DeleteAt(i);
        }
        if (!m_pendingDeselected.IsEmpty()) {
            NotifySelectionChanged(m_pendingDeselected, m_pendingSelected.IsEmpty());
            m_pendingDeselected.DeleteAt(0, m_pendingDeselected.GetSize());
        }
        if (!m_pendingSelected.IsEmpty()) {
            // SetItemSelected left the active batch alone during the range, so the batch added
            // last becomes active now.
            if (m_pendingSelected[0]->GetType() == ItemType::Batch)
                SetActiveBatch(m_pendingSelected[m_pendingSelected.GetSize() - 1]->GetBatch());
            NotifySelectionChanged(m_pendingSelected, true);
            m_pendingSelected.DeleteAt(0, m_pendingSelected.GetSize());
        }
        return;
    }
    // An item that does not fit is passed over without notice; this also keeps items of other
    // kinds or batches out of a range.
    if (!CanSelect(item))
        return;
    SetItemSelected(item, true, false);
    if (m_selectionBatching)
        m_pendingSelected.Add(item);
    else
        OnItemSelectionChanged(item, true);
}

void CWorkspace::SelectRange(CWorkspaceItem* item, CWorkspaceItem* anchor)
{
    // The items shown between the two ends are selected, walking from the end that comes first when the
    // numbers tell which, else from the top. Items of the selection's kind hold none of that kind: while the
    // range is of that kind, the walk does not open them.
    CWorkspaceItem* first = item->GetType() == anchor->GetType() ? FirstInTree(item, anchor) : nullptr;
    const int32_t closed = item->GetType() == m_selectionType ? m_selectionType : 0;
    int state = first ? 1 : 0;
    for (CWorkspaceItem* current = first ? NextShown(first, closed) : First(); current;
         current = NextShown(current, closed)) {
        if (current == item || current == anchor) {
            PY_ASSERT(state < 2);
            if (++state == 2)
                return;
        } else if (state == 1) {
            SelectItemCore(current, true, false);
        }
    }
}

// The next entry in the order of the tree, or null after the last. Children of collapsed entries
// are skipped; without a callback every entry counts as open.
CWorkspaceItem* CWorkspace::NextShown(CWorkspaceItem* item, int32_t closedKind) const
{
    if (item->HasChildren() && item->GetType() != closedKind && (!m_callback || m_callback->IsItemExpanded(item)))
        return item->First();
    while (item != this && !item->Next())
        item = item->Parent();
    return item != this ? item->Next() : nullptr;
}

void CWorkspace::SelectOnly(CWorkspaceItem* item)
{
    PY_ASSERT(m_pendingDeselected.IsEmpty());
    // The selection is copied out first, since SetItemSelected changes the set during the loop.
    GetSelection(m_pendingDeselected);
    for (CWorkspaceItem* selected : m_pendingDeselected)
        SetItemSelected(selected, false, true);
    // While batching, the list is kept for SelectItemCore, which first removes the items that the
    // range selects again.
    if (!m_pendingDeselected.IsEmpty() && !m_selectionBatching) {
        NotifySelectionChanged(m_pendingDeselected, false);
        m_pendingDeselected.DeleteAt(0, m_pendingDeselected.GetSize());
    }
    SetItemSelected(item, true, false);
    if (m_selectionBatching)
        m_pendingSelected.Add(item);
    else
        OnItemSelectionChanged(item, true);
}

// Toggles the item and makes it the start of later ranges, even when the toggle deselects it.
void CWorkspace::SetFocusItem(CWorkspaceItem* item)
{
    PY_ASSERT(item);
    m_focusItem = item;
    if (item->IsSelected())
        DeselectItem(item);
    else
        SelectItem(item, true, false);
}

void CWorkspace::ToggleSelection(const CWorkspaceItemArray& items)
{
    PY_ASSERT(!items.IsEmpty());
    CWorkspaceItemArray deselected;
    CWorkspaceItemArray selected;
    // Each item is judged against the selection as the earlier ones left it: once the last
    // selected item is deselected, the next may start a selection of another kind.
    for (CWorkspaceItem* item : items) {
        if (item->IsSelected()) {
            SetItemSelected(item, false, false);
            deselected.Add(item);
        } else if (CanSelect(item)) {
            if (GetSelectionCount() == 0)
                m_focusItem = item;
            SetItemSelected(item, true, false);
            selected.Add(item);
        }
    }
    if (!deselected.IsEmpty())
        NotifySelectionChanged(deselected, selected.IsEmpty());
    if (!selected.IsEmpty())
        NotifySelectionChanged(selected, true);
}

void CWorkspace::DeselectItem(CWorkspaceItem* item)
{
    PY_ASSERT(item);
    if (!item->IsSelected())
        return;
    SetItemSelected(item, false, false);
    OnItemSelectionChanged(item, true);
}

void CWorkspace::DeselectItems(const CWorkspaceItemArray& items)
{
    PY_ASSERT(!items.IsEmpty());
    // Items that are not selected stay unchanged here, but the notification still names them, so
    // callers pass selected ones.
    for (CWorkspaceItem* item : items)
        SetItemSelected(item, false, false);
    NotifySelectionChanged(items, true);
}

void CWorkspace::ClearSelection()
{
    if (GetSelectionCount() == 0)
        return;
    CWorkspaceItemArray selection;
    GetSelection(selection);
    // The active batch is kept, although its own mark may be cleared.
    for (CWorkspaceItem* item : selection)
        SetItemSelected(item, false, true);
    NotifySelectionChanged(selection, true);
}

void CWorkspace::DeselectSubtree(CWorkspaceItem* item)
{
    PY_ASSERT(item);
    // The selection is of one kind, and kinds stand below one another in the order of their numbers: only
    // the selected items below are told.
    if (GetSelectionCount() == 0 || m_selectionType <= item->GetType())
        return;
    CWorkspaceItemArray selected;
    // Only items below are collected; the item itself keeps its mark.
    CollectSelectedItems(item, selected, GetSelectionCount());
    if (!selected.IsEmpty())
        DeselectItems(selected);
}

// Stores a click's item without selecting anything yet; RestoreFocus carries it out later, or
// ForgetFocusItem drops it.
void CWorkspace::RememberFocusItem(CWorkspaceItem* item, bool toggle)
{
    PY_ASSERT(item);
    m_rememberedItem = item;
    m_rememberedToggle = toggle;
}

void CWorkspace::RestoreFocus(bool dragStarting)
{
    // Taken out as it is read, so a second call does nothing.
    CWorkspaceItem* item = std::exchange(m_rememberedItem, nullptr);
    if (!item)
        return;
    if (dragStarting) {
        // An item already selected is left alone, so that the whole selection is dragged and not
        // reduced to this item.
        if (!item->IsSelected())
            SetFocusItem(item);
    } else if (m_rememberedToggle) {
        // Without a drag, the item is toggled or becomes the only selected one; if it already is,
        // nothing is reported again.
        SetFocusItem(item);
    } else if (!item->IsSelected() || GetSelectionCount() != 1) {
        SelectItem(item, false, false);
    }
}

void CWorkspace::ForgetFocusItem()
{
    m_rememberedItem = nullptr;
}

void CWorkspace::SetDragInProgress(bool inProgress)
{
    // A drag must not start while another is running, but ending one twice is allowed.
    PY_ASSERT(!(inProgress && m_dragInProgress));
    m_dragInProgress = inProgress;
}
