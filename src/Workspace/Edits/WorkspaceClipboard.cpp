/*
 * Cutting and copying only mark the selected documents or pages, which stay where they are; the
 * marked items are found again by walking the tree. The count and kind of the marks are kept
 * beside the tree, and GetClipboardItems asserts that the count agrees with what it finds.
 */
#include "Workspace/Workspace.h"

namespace
{
// Lists a parent before its children and searches below marked items too.
void CollectMarkedItems(const CWorkspaceItem* item, CWorkspaceItemArray& items)
{
    for (CWorkspaceItem* child = item->First(); child; child = child->Next()) {
        if (child->GetClipboardMark() != ClipboardMark::None)
            items.Add(child);
        CollectMarkedItems(child, items);
    }
}
} // namespace

void CWorkspace::CutSelection()
{
    MarkSelectionForClipboard(ClipboardMark::Cut);
}

void CWorkspace::CopySelection()
{
    MarkSelectionForClipboard(ClipboardMark::Copied);
}

void CWorkspace::MarkSelectionForClipboard(int32_t mark)
{
    PY_ASSERT(m_selectionType == ItemType::Document || m_selectionType == ItemType::Page);
    // The old marks go first, while the stored count still describes them.
    ClearClipboardMarks();
    CWorkspaceItemArray selection;
    GetSelection(selection);
    for (CWorkspaceItem* item : selection)
        item->SetClipboardMark(mark);
    m_clipboardMarkCount = GetSelectionCount();
    m_clipboardMarkKind = m_selectionType;
    // Only the views learn of the marks: a cut item has not changed until it is pasted.
    if (mark == ClipboardMark::Cut)
        NotifyItemsRedraw(selection);
}

void CWorkspace::ClearClipboardMarks()
{
    if (m_clipboardMarkCount <= 0) {
        PY_ASSERT(m_clipboardMarkKind == 0);
        return;
    }
    CWorkspaceItemArray items;
    GetClipboardItems(items);
    PY_ASSERT(!items.IsEmpty());
    const int32_t mark = items[0]->GetClipboardMark();
    for (CWorkspaceItem* item : items) {
        PY_ASSERT(item->GetClipboardMark() == mark);
        item->SetClipboardMark(ClipboardMark::None);
    }
    m_clipboardMarkCount = 0;
    m_clipboardMarkKind = 0;
    if (mark == ClipboardMark::Cut)
        NotifyItemsRedraw(items);
}

void CWorkspace::GetClipboardItems(CWorkspaceItemArray& items) const
{
    items.DeleteAt(0, items.GetSize());
    CollectMarkedItems(this, items);
    PY_ASSERT(items.GetSize() == m_clipboardMarkCount);
}

// Lowers the count mark by mark and resets the kind with the last one, as ClearClipboardMarks
// asserts. With three pages marked and two of them in the subtree, the count ends at 1 and the
// kind stays.
void CWorkspace::ClearClipboardMarksInSubtree(CWorkspaceItem* item)
{
    PY_ASSERT(item);
    if (m_clipboardMarkCount == 0)
        return;
    if (item->GetClipboardMark() != ClipboardMark::None) {
        PY_ASSERT(m_clipboardMarkCount > 0);
        item->SetClipboardMark(ClipboardMark::None);
        if (--m_clipboardMarkCount == 0)
            m_clipboardMarkKind = 0;
    }
    for (CWorkspaceItem* child = item->First(); child; child = child->Next())
        ClearClipboardMarksInSubtree(child);
}
