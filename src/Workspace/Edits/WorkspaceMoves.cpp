#include "Workspace/Workspace.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Warning.h"
#include "Workspace/Edits/DocumentEvents.h"
#include "Workspace/Edits/WorkspaceItemMoveEvent.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/ItemNames.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Items/WorkspaceItemPtrArray.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{
int32_t IndexInBatch(const CWorkspaceItem* item)
{
    return item->GetType() == ItemType::Document ? static_cast<const CDocument*>(item)->GetIndexInBatch()
                                                 : static_cast<const CPage*>(item)->GetIndexInBatch();
}

void ReportModifiedInBatchOrder(CWorkspace& workspace, CWorkspaceItemArray documents)
{
    if (documents.IsEmpty())
        return;
    documents.QuickSort([](CWorkspaceItem* a, CWorkspaceItem* b) { return IndexInBatch(a) < IndexInBatch(b); });
    workspace.OnItemsModified(documents);
}

// Where an item stands now, as a move record's destination: after its previous sibling, or first in its
// parent.
void StoreCurrentPlace(const CWorkspaceItem* item, CItemMoveRecord& record)
{
    if (const CWorkspaceItem* previous = item->Prev()) {
        record.Destination = previous->GetItemKey();
        record.Inside = false;
    } else {
        record.Destination = item->Parent()->GetItemKey();
        record.Inside = true;
    }
}

bool IsAtOrBelowAny(const CWorkspaceItem* item, const CHashTable<CWorkspaceItem*>& tops)
{
    for (; item; item = item->Parent()) {
        if (tops.Has(const_cast<CWorkspaceItem*>(item)))
            return true;
    }
    return false;
}

// Adds the item to the list unless the set says it is there already.
void AddOnce(CWorkspaceItem* item, CWorkspaceItemArray& list, CHashTable<CWorkspaceItem*>& listed)
{
    if (listed.Has(item))
        return;
    listed.Add(item);
    list.Add(item);
}

// Documents stand in their batch; pages in their batch or in a document.
void CheckPlace(const CWorkspaceItem* item, const CWorkspaceItem* place, bool inside)
{
    const CWorkspaceItem* parent = inside ? place : place->Parent();
    PY_ASSERT(parent);
    if (item->GetType() == ItemType::Document)
        PY_ASSERT(parent->GetType() == ItemType::Batch);
    else
        PY_ASSERT(parent->GetType() == ItemType::Batch || parent->GetType() == ItemType::Document);
}

// One moved item while the move runs: where it was, whether it is out of the tree or already at its new
// place, and what a document takes along.
struct CMovedItem
{
    CWorkspaceItem* Item = nullptr;
    CWorkspaceItem* OldParent = nullptr;
    // Its sibling before it; null when it was first.
    CWorkspaceItem* OldPrevious = nullptr;
    // Its number in its batch: the moved items are documents only or pages only, all of one batch.
    int32_t OldOrder = 0;
    bool Detached = false;
    bool Placed = false;
    // A document that changes batch type: its parameters before and after.
    bool ChangesParameters = false;
    CRegistrationParams OldParameters;
    CRegistrationParams NewParameters;
    std::unique_ptr<CDocumentChangeRegParamsEvent> ParametersEvent;
    CUnicodeString NewName;
    CUnicodeString NewNameSchema;
};

// Renumbers the pages or the documents of a batch after a move: only those behind the first place that
// items left or reached. It starts after the earliest unmoved item that stands right before such a place,
// and stops at the first unmoved item whose number stays once every such place and every moved item of
// the batch is behind: from there on, as many items stand before each one as before.
template <class Item>
class CRenumbering
{
public:
    using TIsMoved = std::function<bool(const CWorkspaceItem*)>;
    CRenumbering(CBatch* batch, int32_t movedCount, TIsMoved isMoved)
        : m_batch(batch), m_movedCount(movedCount), m_isMoved(std::move(isMoved))
    {
    }

    // An item right before a place that items leave or reach; null for the start of the batch. Moved
    // items are passed over: the place before them is noted too.
    void NoteChangeAfter(Item* item)
    {
        if (item && m_isMoved(item))
            return;
        const int32_t index = item ? item->GetIndexInBatch() : -1;
        if (!m_noted || index < m_firstIndex) {
            m_first = item;
            m_firstIndex = index;
        }
        m_lastIndex = std::max(m_lastIndex, index);
        m_noted = true;
    }

    // The items whose number changed go to renumbered, when given.
    void Run(CWorkspaceItemArray* renumbered)
    {
        if (!m_noted)
            return;
        int32_t movedSeen = 0;
        for (Item *previous = m_first, *item = m_first ? Next(m_first) : First(); item;
             previous = item, item = Next(item)) {
            // Once every moved item is behind, none of those ahead is one.
            const bool moved = movedSeen < m_movedCount && m_isMoved(item);
            movedSeen += moved ? 1 : 0;
            if (item->UpdateIndexInBatch(previous)) {
                if (renumbered)
                    renumbered->Add(item);
            } else if (!moved && movedSeen == m_movedCount && item->GetIndexInBatch() > m_lastIndex) {
                return;
            }
        }
    }

private:
    Item* First() const
    {
        if constexpr (std::is_same_v<Item, CPage>)
            return m_batch->GetFirstPage();
        else
            return m_batch->GetFirstDocument();
    }
    Item* Next(Item* item) const
    {
        if constexpr (std::is_same_v<Item, CPage>) {
            // Most pages stand right before another of their document.
            CWorkspaceItem* next = item->Next();
            return next && next->GetType() == ItemType::Page ? static_cast<CPage*>(next) : m_batch->GetNextPage(item);
        } else
            return m_batch->GetNextDocument(item);
    }

    CBatch* m_batch;
    int32_t m_movedCount;
    TIsMoved m_isMoved;
    bool m_noted = false;
    Item* m_first = nullptr;
    int32_t m_firstIndex = -1;
    int32_t m_lastIndex = -1;
};

// Puts every moved item back where it was, whatever state the move left it in.
void PutBack(std::vector<CMovedItem>& moved, CBatch* sourceBatch, CBatch* destinationBatch)
{
    for (CMovedItem& entry : moved) {
        if (entry.Placed) {
            destinationBatch->UnregisterItem(entry.Item);
            entry.Item->Detach();
            entry.Placed = false;
            entry.Detached = true;
        }
        if (entry.ChangesParameters && entry.Item->GetType() == ItemType::Document)
            static_cast<CDocument*>(entry.Item)->RegistrationParameters = entry.OldParameters;
    }
    // In their old order, so that a moved sibling before an item is back before the item is.
    std::vector<CMovedItem*> order;
    for (CMovedItem& entry : moved) {
        if (entry.Detached)
            order.push_back(&entry);
    }
    std::sort(order.begin(), order.end(),
              [](const CMovedItem* a, const CMovedItem* b) { return a->OldOrder < b->OldOrder; });
    for (CMovedItem* entry : order) {
        entry->OldParent->InsertChildAfter(entry->Item, entry->OldPrevious);
        sourceBatch->RegisterItem(entry->Item);
        entry->Detached = false;
    }
}
} // namespace

void CWorkspace::CheckRescanTaskTarget(const CWorkspaceItem* target, bool inside)
{
    PY_ASSERT(target);
    const CBatch* batch = target->GetBatch();
    if (batch->QVTaskID == -1 || batch->NeedRescanEntirely)
        return;
    if (target->GetType() == ItemType::Page || (target->GetType() == ItemType::Document && inside))
        return;
    GenerateCheck(u"ERR_PY_MODIFY_QV_BATCH"_s);
}

bool CWorkspace::MoveItems(const CWorkspaceItemArray& items, CWorkspaceItem* target, bool inside, bool keepSelection)
{
    PY_ASSERT(!items.IsEmpty() && target);
    try {
        CheckRescanTaskTarget(target, inside);
        // Placing items after one of themselves: after the nearest earlier sibling that stays, or first.
        CHashTable<CWorkspaceItem*> moving;
        for (CWorkspaceItem* item : items)
            moving.Add(item);
        while (moving.Has(target)) {
            PY_ASSERT(!inside);
            if (target->Prev()) {
                target = target->Prev();
            } else {
                target = target->Parent();
                inside = true;
            }
        }
        for (CWorkspaceItem* item : items) {
            PY_ASSERT(item);
            if (item->GetType() == ItemType::Document) {
                const CDocument* document = CheckedCast<CDocument>(item);
                if (document->QVDocumentID != -1 &&
                    (target->GetBatch() != document->GetBatch() || !document->GetBatch()->NeedRescanEntirely))
                    GenerateCheck(u"ERR_PY_MODIFY_QV_BATCH"_s);
            } else if (item->GetType() == ItemType::Page && CheckedCast<CPage>(item)->QVPageID != -1) {
                GenerateCheck(u"ERR_PY_MOVE_QV_PAGE"_s);
            }
        }
        CArray<CItemMoveRecord> records;
        records.SetSize(items.GetSize());
        for (int32_t i = 0; i < items.GetSize(); ++i)
            records[i].Source = items[i]->GetItemKey();
        records[0].Destination = target->GetItemKey();
        records[0].Inside = inside;
        ExecuteMoveRecords(records, keepSelection);
        return true;
    } catch (const CException& e) {
        Warning(e);
        return false;
    }
}

void CWorkspace::ExecuteMoveRecords(const CArray<CItemMoveRecord>& records, bool keepSelection)
{
    PY_ASSERT(!records.IsEmpty() && records[0].HasDestination());
    const bool replaying = UndoStack.IsReplaying();

    // Every check before the first change.
    CWorkspaceItemArray items;
    CHashTable<CWorkspaceItem*> itemSet;
    bool clearClipboard = false;
    for (const CItemMoveRecord& record : records) {
        CWorkspaceItem* item = FindItem(record.Source);
        PY_ASSERT(item && !itemSet.Has(item));
        itemSet.Add(item);
        PY_ASSERT(item->GetType() == ItemType::Document || item->GetType() == ItemType::Page);
        if (!items.IsEmpty())
            PY_ASSERT(item->GetType() == items[0]->GetType() && item->GetBatch() == items[0]->GetBatch());
        if (item->IsLocked())
            GenerateCheck(u"ERR_PY_REMOVING_LOCKED_ITEMS"_s);
        if (item->GetType() == ItemType::Page && CheckedCast<CPage>(item)->QVPageID != -1)
            GenerateCheck(u"ERR_PY_MOVE_QV_PAGE"_s);
        if (item->GetClipboardMark() != ClipboardMark::None)
            clearClipboard = true;
        items.Add(item);
    }
    CWorkspaceItem* destination = FindItem(records[0].Destination);
    PY_ASSERT(destination && !IsAtOrBelowAny(destination, itemSet));
    CheckPlace(items[0], destination, records[0].Inside);
    CBatch* sourceBatch = items[0]->GetBatch();
    CBatch* destinationBatch = destination->GetBatch();
    destinationBatch->CheckNotExporting();
    sourceBatch->CheckNotExporting();
    const bool movingDocuments = items[0]->GetType() == ItemType::Document;

    std::vector<CMovedItem> moved(items.GetSize());
    CArray<CItemMoveRecord> undoRecords;
    undoRecords.SetSize(items.GetSize());
    const bool changesType =
        movingDocuments && !replaying && sourceBatch->GetTypeUID(false) != destinationBatch->GetTypeUID(false);
    const CBatchType* destinationType = nullptr;
    if (changesType) {
        destinationType = BatchTypes.FindByUID(destinationBatch->GetTypeUID(false));
        PY_ASSERT(destinationType);
    }
    // Only the numbers behind the places that items leave or reach change.
    const auto isMoved = [&itemSet, movingDocuments](const CWorkspaceItem* item) {
        return itemSet.Has(const_cast<CWorkspaceItem*>(movingDocuments ? item->Parent() : item));
    };
    int32_t movedPages = 0;
    for (CWorkspaceItem* item : items) {
        if (!movingDocuments)
            ++movedPages;
        for (CWorkspaceItem* page = movingDocuments ? item->First() : nullptr; page; page = page->Next())
            ++movedPages;
    }
    CRenumbering<CPage> sourcePages(sourceBatch, sourceBatch == destinationBatch ? movedPages : 0, isMoved);
    CRenumbering<CPage> destinationPages(destinationBatch, movedPages, isMoved);
    CRenumbering<CPage>& samePages = sourceBatch == destinationBatch ? sourcePages : destinationPages;
    const auto isMovedDocument = [&itemSet](const CWorkspaceItem* item) {
        return itemSet.Has(const_cast<CWorkspaceItem*>(item));
    };
    const int32_t movedDocuments = movingDocuments ? items.GetSize() : 0;
    CRenumbering<CDocument> sourceDocuments(sourceBatch, sourceBatch == destinationBatch ? movedDocuments : 0,
                                            isMovedDocument);
    CRenumbering<CDocument> destinationDocuments(destinationBatch, movedDocuments, isMovedDocument);
    for (int32_t i = 0; i < items.GetSize(); ++i) {
        CMovedItem& entry = moved[i];
        entry.Item = items[i];
        entry.OldParent = items[i]->Parent();
        entry.OldPrevious = items[i]->Prev();
        entry.OldOrder = IndexInBatch(items[i]);
        sourcePages.NoteChangeAfter(sourceBatch->GetPrevPage(items[i]));
        if (movingDocuments)
            sourceDocuments.NoteChangeAfter(sourceBatch->GetPrevDocument(items[i]));
        StoreCurrentPlace(items[i], undoRecords[i]);
        if (changesType) {
            CDocument* document = CheckedCast<CDocument>(items[i]);
            entry.ChangesParameters = true;
            entry.OldParameters = document->RegistrationParameters;
            entry.NewParameters = destinationType->DocumentRegistrationParameters;
            SubstituteRegParamMacros(entry.NewParameters);
            entry.ParametersEvent = std::make_unique<CDocumentChangeRegParamsEvent>(document);
        }
    }

    // One undo group even when the caller opened none: the parameters, the move and the renames belong
    // together.
    CUndoGroupGuard group(UndoStack);
    if (clearClipboard)
        ClearClipboardMarks();
    OnItemsRemoving(items, keepSelection);

    // Take the items out and put them in. Should anything fail on the way, every item goes back to where
    // it was before the failure is passed on: nothing is left out of the tree.
    CWorkspaceItemArray documentsLosingPages;
    CHashTable<CWorkspaceItem*> losing;
    CWorkspaceItemArray documentsReceivingPages;
    CHashTable<CWorkspaceItem*> receiving;
    try {
        for (CMovedItem& entry : moved) {
            if (entry.OldParent->GetType() == ItemType::Document)
                AddOnce(entry.OldParent, documentsLosingPages, losing);
            if (entry.ChangesParameters)
                CheckedCast<CDocument>(entry.Item)->RegistrationParameters = entry.NewParameters;
            sourceBatch->UnregisterItem(entry.Item);
            entry.Item->Detach();
            entry.Detached = true;
        }
        CWorkspaceItem* previous = nullptr;
        for (int32_t i = 0; i < records.GetSize(); ++i) {
            CMovedItem& entry = moved[i];
            CWorkspaceItem* place = previous;
            bool inside = false;
            if (records[i].HasDestination()) {
                place = FindItem(records[i].Destination);
                PY_ASSERT(place && place->GetBatch() == destinationBatch);
                inside = records[i].Inside;
            }
            PY_ASSERT(place);
            CheckPlace(entry.Item, place, inside);
            CWorkspaceItem* receiver = inside ? place : place->Parent();
            if (receiver->GetType() == ItemType::Document)
                AddOnce(receiver, documentsReceivingPages, receiving);
            if (movingDocuments) {
                CDocument* document = CheckedCast<CDocument>(entry.Item);
                entry.NewName = document->GetName();
                entry.NewNameSchema = document->GetNameSchema();
                if (!replaying)
                    entry.NewName = destinationBatch->MakeDocumentName(nullptr, {}, entry.NewNameSchema,
                                                                       document->GetName(), nullptr);
            }
            if (inside)
                place->InsertChildAfter(entry.Item, nullptr);
            else
                place->Parent()->InsertChildAfter(entry.Item, place);
            entry.Detached = false;
            entry.Placed = true;
            destinationBatch->RegisterItem(entry.Item);
            undoRecords[i].Source = entry.Item->GetItemKey();
            previous = entry.Item;
        }
    } catch (...) {
        PutBack(moved, sourceBatch, destinationBatch);
        sourceBatch->UpdatePageIndices(true);
        sourceBatch->UpdateDocumentIndices();
        OnItemsAdded(items);
        throw;
    }

    // The items are in place: from here on the move stands, and its undo is recorded before anything else
    // can fail. The undo puts the items back in their old tree order, so that each record's destination
    // is already in place when its turn comes.
    for (CMovedItem& entry : moved) {
        if (entry.ParametersEvent)
            UndoStack.AddEvent(entry.ParametersEvent.release());
    }
    {
        std::vector<int32_t> order(moved.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int32_t>(i);
        std::stable_sort(order.begin(), order.end(),
                         [&moved](int32_t a, int32_t b) { return moved[a].OldOrder < moved[b].OldOrder; });
        CArray<CItemMoveRecord> sorted;
        for (const int32_t index : order)
            sorted.Add(undoRecords[index]);
        UndoStack.AddEvent(new CWorkspaceItemMoveEvent(*this, sorted));
    }

    // The numbering and the active batch are brought up to date before anyone hears of the move, so that
    // a failing listener leaves a consistent tree behind.
    CWorkspaceItemArray renumberedPages;
    CArray<CBatch*> batches;
    if (sourceBatch != destinationBatch)
        batches.Add(sourceBatch);
    batches.Add(destinationBatch);
    for (CMovedItem& entry : moved) {
        samePages.NoteChangeAfter(destinationBatch->GetPrevPage(entry.Item));
        if (movingDocuments)
            (sourceBatch == destinationBatch ? sourceDocuments : destinationDocuments)
                .NoteChangeAfter(destinationBatch->GetPrevDocument(entry.Item));
    }
    if (sourceBatch != destinationBatch) {
        sourcePages.Run(&renumberedPages);
        sourceDocuments.Run(nullptr);
    }
    samePages.Run(&renumberedPages);
    (sourceBatch == destinationBatch ? sourceDocuments : destinationDocuments).Run(nullptr);
    const bool activeBatchMoves = GetActiveBatch() == sourceBatch && sourceBatch != destinationBatch;

    ReportModifiedInBatchOrder(*this, documentsLosingPages);
    OnItemsAdded(items);
    ReportModifiedInBatchOrder(*this, documentsReceivingPages);
    if (!keepSelection)
        ToggleSelection(items);
    if (!renumberedPages.IsEmpty())
        OnPagesRenumbered(renumberedPages);
    for (CBatch* batch : batches)
        OnItemModified(batch);
    if (activeBatchMoves)
        SetActiveBatch(destinationBatch);
    NotifySelectionChanged(items, true);

    for (CMovedItem& entry : moved) {
        if (!movingDocuments) {
            CheckedCast<CPage>(entry.Item)->CheckPageSize();
            continue;
        }
        CDocument* document = CheckedCast<CDocument>(entry.Item);
        if (!entry.NewName.isEmpty() && entry.NewName != document->GetName())
            document->SetName(entry.NewName, entry.NewNameSchema);
    }
}

namespace
{
// Holds a batch's busy flag for a command, so that its empty documents stay until the command ends.
class CBusyBatch
{
public:
    explicit CBusyBatch(CBatch& batch) : m_batch(batch) { m_batch.BusyFlag.Lock(); }
    CBusyBatch(const CBusyBatch&) = delete;
    CBusyBatch& operator=(const CBusyBatch&) = delete;
    ~CBusyBatch()
    {
        if (m_held)
            m_batch.BusyFlag.Unlock();
    }
    void Release()
    {
        m_held = false;
        m_batch.BusyFlag.Unlock();
    }

private:
    CBatch& m_batch;
    bool m_held = true;
};
} // namespace

CDocument* CWorkspace::CreateDocumentFromPages(const CWorkspaceItemArray& pages, const CUnicodeString& name)
{
    PY_ASSERT(!pages.IsEmpty());
    for (int32_t i = 0; i < pages.GetSize(); ++i) {
        PY_ASSERT(pages[i] && pages[i]->GetType() == ItemType::Page);
        PY_ASSERT(i == 0 || pages[i - 1]->Next() == pages[i]);
    }
    CWorkspaceItem* first = pages[0];
    CWorkspaceItem* last = pages[pages.GetSize() - 1];
    CBatch* batch = first->GetBatch();
    if (batch->QVTaskID != -1 && !batch->NeedRescanEntirely)
        GenerateCheck(u"ERR_PY_MODIFY_QV_BATCH"_s);

    CWorkspaceItem* parent = first->Parent();
    CDocument* parentDocument = parent->GetType() == ItemType::Document ? CheckedCast<CDocument>(parent) : nullptr;
    const bool startsDocument = parentDocument && !first->Prev();
    CWorkspaceItemArray tail;
    if (!startsDocument && parentDocument) {
        for (CWorkspaceItem* page = last->Next(); page; page = page->Next())
            tail.Add(page);
    }
    if (AnyItemIsLocked(pages) || (!tail.IsEmpty() && AnyItemIsLocked(tail)))
        GenerateCheck(u"ERR_PY_REMOVING_LOCKED_ITEMS"_s);
    const CBatchType* type = BatchTypes.FindByUID(m_currentBatchTypeUID);
    PY_ASSERT(type);

    CWorkspaceItem* place = batch;
    bool inside = true;
    if (!parentDocument || startsDocument) {
        if (CWorkspaceItem* previous = (parentDocument ? parentDocument : first)->Prev()) {
            place = previous;
            inside = false;
        }
    } else {
        place = parentDocument;
        inside = false;
    }

    CWorkspaceItemPtrArray runLocks;
    for (CWorkspaceItem* page : pages)
        runLocks.AddLocked(page);
    CWorkspaceItemPtrArray tailLocks;
    for (CWorkspaceItem* page : tail)
        tailLocks.AddLocked(page);
    const CUnicodeString barcode = parentDocument ? parentDocument->GetBarcode() : CUnicodeString();
    const auto newDocument = [&](CWorkspaceItem* at, bool atInside, const CUnicodeString& documentBarcode) {
        return batch->AddDocument(at, atInside, true, documentBarcode, type->Separation.DocumentPriority,
                                  &type->DocumentRegistrationParameters, name, {}, -1, {}, {});
    };
    CDocument* document = newDocument(place, inside, barcode);
    if (!document)
        return nullptr;
    CWorkspaceItemPtrArray documentLock(document);
    CBusyBatch busy(*batch);

    bool tailMoved = true;
    if (!tail.IsEmpty()) {
        CDocument* second = newDocument(document, false, barcode);
        tailLocks.DeleteAll();
        tailMoved = MoveItems(tail, second ? second : document, true, true);
    }
    runLocks.DeleteAll();
    if (tailMoved)
        MoveItems(pages, document, true, false);

    CDocument* result = document->HasChildren() ? document : nullptr;
    busy.Release();
    documentLock.DeleteAll();
    batch->RemoveEmptyDocuments(false, false);
    return result;
}
