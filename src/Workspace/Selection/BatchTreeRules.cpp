/*
 * Works out what the batch tree shows for an item, where a drop lands and whether a rename is
 * taken. The display functions derive text, icon and depth from the item, its batch's export stage
 * and its rescan numbers, and keep no state. A drop takes two steps: FindDropPlace turns the entry
 * under the pointer into a marked place, and ResolveDropPlace turns that place into the target for
 * a move or copy. Both ask IBatchTreeShape which entries are open or shown. RenameTreeItem is the
 * one function here that changes the workspace.
 */
#include "Workspace/Selection/BatchTreeRules.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

using namespace Qt::StringLiterals;

namespace
{
// A document without a server document (-1) has nothing to confirm and counts as confirmed.
bool IsConfirmedDocument(const CWorkspaceItem* item)
{
    const auto* document = CheckedCast<CDocument>(item);
    return document->QVDocumentID == -1 || document->IsRescanConfirmed();
}

bool IsBeingExported(int32_t stage)
{
    return stage == ExportStage::Process || stage == ExportStage::PartlyExported;
}

int32_t GetBatchTreeIcon(const CBatch* batch)
{
    switch (batch->GetExportStage()) {
    case ExportStage::Before:
        // A rescan batch without children keeps the ordinary icon: having no unconfirmed documents
        // is not enough to be ready.
        return batch->QVTaskID != -1 && batch->HasChildren() && !batch->HasUnconfirmedServerDocuments()
                   ? BatchTreeIcon::BatchRescanReady
                   : BatchTreeIcon::BatchBefore;
    case ExportStage::Process:
        return BatchTreeIcon::BatchProcess;
    case ExportStage::PartlyExported:
        return BatchTreeIcon::BatchPartlyExported;
    case ExportStage::Complete:
        return BatchTreeIcon::BatchComplete;
    default:
        PY_INTERNAL_ERROR();
    }
}
} // namespace

CUnicodeString GetTreeEntryText(const CWorkspaceItem* item)
{
    // A batch without children shows its bare caption, without a page count.
    if (item->GetType() == ItemType::Batch && item->HasChildren()) {
        const auto* batch = static_cast<const CBatch*>(item);
        return Messages::Format(u"MSG_PY_BATCH_TITLE"_s, {batch->GetCaption(), QString::number(batch->GetPageCount())});
    }
    return item->GetCaption();
}

int32_t GetTreeEntryIcon(const CWorkspaceItem* item)
{
    const CBatch* batch = item->GetBatch();
    const int32_t stage = batch->GetExportStage();
    const int32_t task = batch->GetCurrentExportTaskId();
    switch (item->GetType()) {
    case ItemType::Batch:
        return GetBatchTreeIcon(batch);
    case ItemType::Document:
        // A complete batch settles the question for its documents. While it is being exported,
        // only documents that the current task has exported get the mark.
        if (stage == ExportStage::Complete || (IsBeingExported(stage) && item->IsExportedByTask(task)))
            return BatchTreeIcon::DocumentExported;
        if (batch->QVTaskID != -1 && IsConfirmedDocument(item))
            return BatchTreeIcon::DocumentConfirmed;
        return BatchTreeIcon::Document;
    case ItemType::Page: {
        const CWorkspaceItem* parent = item->Parent();
        const bool inDocument = parent->GetType() == ItemType::Document;
        // The order of the tests sets the priority of the page icons: exported hides a size
        // warning, and a warning hides the confirmed mark.
        if (stage == ExportStage::Complete)
            return BatchTreeIcon::PageExported;
        // A page inside a document counts as exported with its document or on its own; a page
        // directly in the batch only on its own.
        if (IsBeingExported(stage) && ((inDocument && parent->IsExportedByTask(task)) || item->IsExportedByTask(task)))
            return BatchTreeIcon::PageExported;
        if (!CheckedCast<CPage>(item)->CheckWarnings.isEmpty())
            return BatchTreeIcon::PageSizeMessage;
        // A page directly in a rescan batch has no document to wait for, so it counts as confirmed
        // at once.
        if (batch->QVTaskID != -1 && (!inDocument || IsConfirmedDocument(parent)))
            return BatchTreeIcon::PageConfirmed;
        return BatchTreeIcon::Page;
    }
    default:
        PY_INTERNAL_ERROR();
    }
}

int32_t GetTreeEntryDepth(const CWorkspaceItem* item)
{
    switch (item->GetType()) {
    case ItemType::Batch:
        return 0;
    case ItemType::Document:
        return 1;
    case ItemType::Page:
        return item->Parent()->GetType() == ItemType::Document ? 2 : 1;
    default:
        PY_INTERNAL_ERROR();
    }
}

bool CanRenameTreeItem(const CWorkspaceItem* item)
{
    // The rename test comes first because it turns away null, which the workspace lookup would
    // dereference.
    return IsRenamableTreeItem(item) && !item->GetWorkspace().IsCallbackChangingItems();
}

bool IsRenamableTreeItem(const CWorkspaceItem* item)
{
    if (!item)
        return false;
    if (item->GetType() == ItemType::Batch)
        return static_cast<const CBatch*>(item)->QVTaskID == -1;
    if (item->GetType() == ItemType::Document)
        return static_cast<const CDocument*>(item)->QVDocumentID == -1;
    return false;
}

bool CBatchTreeFilters::PassesTab(const CBatch* batch) const
{
    // Compares two truths: the rescan tab passes only batches with a task, the ordinary tab only
    // those without one.
    return RescanTab == (batch->QVTaskID != -1);
}

bool CBatchTreeFilters::PassesBatchType(const CBatch* batch) const
{
    return !BatchTypeFilter || batch->GetTypeUID(false) == batch->GetWorkspace().GetCurrentBatchTypeUID();
}

bool RectsTouch(const QRect& first, const QRect& second)
{
    const auto allZero = [](const QRect& rect) {
        return rect.x() == 0 && rect.y() == 0 && rect.width() == 0 && rect.height() == 0;
    };
    // Without this test an unset rectangle would count as a point at the origin and touch a row
    // that covers (0, 0).
    if (allZero(first) || allZero(second))
        return false;
    const auto isEmpty = [](const QRect& rect) { return rect.width() <= 0 || rect.height() <= 0; };
    // A band of no width still hits a row: with the band at (10, 25), size 0 by 5, and a row at
    // (0, 20), size 100 by 18, the point (10, 25) lies in the row.
    if (isEmpty(first))
        return second.contains(first.topLeft());
    if (isEmpty(second))
        return first.contains(second.topLeft());
    return first.intersects(second);
}

QPoint ClampPointToRect(const QPoint& point, const QRect& rect)
{
    // QRect's right edge is left + width - 1, so a rectangle at 10 with width 0 ends at 9.
    // std::clamp needs ordered bounds; the maximum lifts the upper one to 10.
    return {std::clamp(point.x(), rect.left(), std::max(rect.left(), rect.right())),
            std::clamp(point.y(), rect.top(), std::max(rect.top(), rect.bottom()))};
}

namespace
{
// The drop position that the entry of item marks: into a batch, after a document or a page, and after the
// document of a page that ends it.
int32_t DropPositionAt(const CWorkspaceItem* item)
{
    switch (item->GetType()) {
    case ItemType::Batch:
        return DropPosition::Into;
    case ItemType::Document:
        return DropPosition::After;
    case ItemType::Page:
        return item->Parent()->GetType() == ItemType::Document && !item->Next() ? DropPosition::AfterParent
                                                                                : DropPosition::After;
    default:
        PY_INTERNAL_ERROR();
    }
}
} // namespace

CDropPlace FindDropPlace(const IBatchTreeShape& shape, CWorkspaceItem* hit, bool upperHalf, bool draggingDocuments)
{
    CDropPlace place;
    if (!hit) {
        // Below the last entry: the last shown item ends its document, if it is in one.
        CWorkspaceItem* last = shape.GetLastShownItem();
        PY_ASSERT(last);
        place.Item = last;
        place.Position = DropPositionAt(last);
        return place;
    }

    place.Item = hit;
    if (upperHalf) {
        // The upper half of a row means the gap above it, so the place is told from the entry
        // above. If that is the parent, the items go in as first children. If it is the last page
        // of the previous, open document, they go after that document. Only the top entry has
        // nothing above; it must be a batch and keeps the default Into.
        if (CWorkspaceItem* above = shape.GetItemAbove(hit)) {
            place.Position = hit->Parent() == above ? DropPosition::Into : DropPositionAt(above);
            place.Item = above;
        } else
            PY_ASSERT(hit->GetType() == ItemType::Batch);
    } else
        place.Position = hit->GetType() == ItemType::Page ? DropPosition::After : DropPosition::Into;

    // A document cannot go into another one, so a place inside a document moves behind it. If that
    // document is open, the mark sits at its last page as AfterParent, which ResolveDropPlace
    // resolves to the same document.
    if (draggingDocuments) {
        CWorkspaceItem* document = nullptr;
        if (place.Position == DropPosition::Into && place.Item->GetType() == ItemType::Document)
            document = place.Item;
        else if (place.Position == DropPosition::After && place.Item->Parent()->GetType() == ItemType::Document)
            document = place.Item->Parent();
        if (document) {
            place.Item = document;
            place.Position = DropPosition::After;
            if (document->HasChildren() && shape.IsEntryExpanded(document)) {
                place.Item = document->Last();
                place.Position = DropPosition::AfterParent;
            }
        }
    }
    return place;
}

bool IsDropRefused(const CWorkspaceItem* item, bool batchTypesLocked)
{
    return batchTypesLocked && item->GetBatch()->GetTypeUID(false).isEmpty();
}

CDropTargetPosition ResolveDropPlace(const IBatchTreeShape& shape, const CDropPlace& place)
{
    CDropTargetPosition result;
    CWorkspaceItem* item = place.Item;
    if (!item)
        return result;
    switch (place.Position) {
    case DropPosition::After:
        result.Target = item;
        break;
    case DropPosition::AfterParent:
        result.Target = item->Parent();
        break;
    default:
        // An open or childless entry takes the items at its front. A closed one with children
        // takes them at its end: dropping on a closed batch with documents A and B gives B as
        // target and the batch as the entry to open.
        if (!item->HasChildren() || shape.IsEntryExpanded(item)) {
            result.Target = item;
            result.AsFirstChild = true;
        } else {
            result.Target = item->Last();
            result.Expand = item;
        }
        break;
    }
    return result;
}

CUnicodeString RenameTreeItem(CWorkspaceItem* item, const CUnicodeString& typed)
{
    PY_ASSERT(item);
    const bool isBatch = item->GetType() == ItemType::Batch;
    PY_ASSERT(isBatch || item->GetType() == ItemType::Document);
    const CUnicodeString name = typed.trimmed();
    // An unchanged name, also one typed with spaces around it, ends the rename here, before the
    // check for used names could meet the item's own name.
    if (name == item->GetName())
        return {};
    CUnicodeString message;
    if (!CWorkspace::CheckItemName(name, isBatch, message))
        return message;
    CWorkspace& workspace = item->GetWorkspace();
    // Batch names are compared within the workspace, document names only within their batch.
    if (isBatch ? workspace.HasChildNamed(name) : item->GetBatch()->HasDocumentNamed(name))
        return Messages::Text(u"MSG_PY_USED_ITEM_NAME"_s);
    // The selection changes only after all checks have passed, so a refused name leaves it as it
    // was.
    workspace.SelectItem(item, true, false);
    if (isBatch)
        static_cast<CBatch*>(item)->SetName(name, {});
    else
        CheckedCast<CDocument>(item)->SetName(name, {});
    workspace.Save();
    return {};
}
