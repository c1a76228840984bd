/*
 * Finds the page or document that a navigation step leads to, and tells whether the step can be
 * offered. Page steps walk the batch's tree in pre-order and skip documents, while document steps
 * move only among the batch's direct children. Both public functions first ask whether the batch
 * has targets at all and then share the same stepping code, so an offered step and its result
 * agree. Nothing is selected or changed here.
 */
#include "Shell/NavigationWalk.h"

#include "Workspace/Items/Batch.h"
#include "Workspace/Items/WorkspaceItemKey.h"
#include "Workspace/Workspace.h"

namespace
{
bool IsPrevious(TNavigationStep step)
{
    return step == TNavigationStep::PreviousPage || step == TNavigationStep::PreviousDocument;
}

bool IsDocumentStep(TNavigationStep step)
{
    return step == TNavigationStep::PreviousDocument || step == TNavigationStep::NextDocument;
}

// The item before or after in the batch's pre-order (the batch itself excluded); documents hold pages only.
CWorkspaceItem* PreOrderNext(const CBatch& batch, CWorkspaceItem* item)
{
    if (item->First())
        return item->First();
    // Climbs until an ancestor has a next sibling. Stopping at the batch keeps the walk from
    // running on into the following batch.
    for (; item && item != &batch; item = item->Parent())
        if (item->Next())
            return item->Next();
    return nullptr;
}

// The item before is the deepest last descendant of the previous sibling, or else the parent. In a
// batch of P1, D (P2, P3) and P4, P3 comes before P4, D before P2 and P1 before D.
CWorkspaceItem* PreOrderPrevious(const CBatch& batch, CWorkspaceItem* item)
{
    if (CWorkspaceItem* previous = item->Prev()) {
        while (previous->Last())
            previous = previous->Last();
        return previous;
    }
    CWorkspaceItem* parent = item->Parent();
    return parent == &batch ? nullptr : parent;
}

// The page after (before) the item in tree order, or null.
CWorkspaceItem* StepPage(const CBatch& batch, CWorkspaceItem* from, bool back)
{
    for (CWorkspaceItem* item = back ? PreOrderPrevious(batch, from) : PreOrderNext(batch, from); item;
         item = back ? PreOrderPrevious(batch, item) : PreOrderNext(batch, item))
        if (item->GetType() == ItemType::Page)
            return item;
    return nullptr;
}

// The document after (before) the item among the batch's children; a page of a document starts from it.
CWorkspaceItem* StepDocument(const CBatch& batch, CWorkspaceItem* from, bool back)
{
    // From a page inside a document, a step back therefore leads to the document before its own,
    // not to its own.
    if (from->Parent() != &batch)
        from = from->Parent();
    for (CWorkspaceItem* item = back ? from->Prev() : from->Next(); item; item = back ? item->Prev() : item->Next())
        if (item->GetType() == ItemType::Document)
            return item;
    return nullptr;
}

CWorkspaceItem* Step(const CBatch& batch, CWorkspaceItem* from, TNavigationStep step)
{
    return IsDocumentStep(step) ? StepDocument(batch, from, IsPrevious(step)) : StepPage(batch, from, IsPrevious(step));
}

bool HasTargets(const CBatch& batch, TNavigationStep step)
{
    return IsDocumentStep(step) ? batch.GetDocumentCount() > 0 : batch.GetPageCount() > 0;
}

// The first (last) page or document of the batch.
CWorkspaceItem* EdgeTarget(const CBatch& batch, TNavigationStep step)
{
    CWorkspaceItem* item = nullptr;
    if (IsDocumentStep(step)) {
        for (item = IsPrevious(step) ? batch.Last() : batch.First(); item && item->GetType() != ItemType::Document;
             item = IsPrevious(step) ? item->Prev() : item->Next()) {
        }
        return item;
    }
    if (IsPrevious(step)) {
        item = batch.Last();
        // A document with pages is entered through its last page; an empty one has no last child
        // and is passed by stepping back.
        while (item && item->GetType() != ItemType::Page)
            item = item->Last() ? item->Last() : PreOrderPrevious(batch, item);
        return item;
    }
    item = batch.First();
    while (item && item->GetType() != ItemType::Page)
        item = PreOrderNext(batch, item);
    return item;
}

bool StepsFromSelection(int32_t selectionKind)
{
    return selectionKind == ItemType::Document || selectionKind == ItemType::Page;
}
} // namespace

CWorkspaceItem* FindNavigationTarget(const CBatch& batch, int32_t selectionKind, TNavigationStep step)
{
    if (!HasTargets(batch, step))
        return nullptr;
    if (StepsFromSelection(selectionKind)) {
        CWorkspaceItem* from = batch.GetWorkspace().GetSelectedEnd(&batch, !IsPrevious(step));
        if (from) {
            CWorkspaceItem* target = Step(batch, from, step);
            // Staying on the starting item keeps the result non-null whenever the batch has
            // targets.
            return target ? target : from;
        }
    }
    // Also reached when the selection kind fits but this batch holds no selected item.
    return EdgeTarget(batch, step);
}

bool IsNavigationStepEnabled(const CBatch* batch, int32_t selectionCount, int32_t selectionKind, TNavigationStep step)
{
    if (!batch || !HasTargets(*batch, step))
        return false;
    // With several items selected the step is useful even at the edge, as it narrows the selection
    // to one item.
    if (selectionCount != 1 || !StepsFromSelection(selectionKind))
        return true;
    CWorkspaceItem* selected = batch->GetWorkspace().GetSelectedEnd(batch, false);
    return !selected || Step(*batch, selected, step) != nullptr;
}
