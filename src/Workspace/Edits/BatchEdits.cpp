/*
 * Changes the content of a batch: puts in and takes out documents and pages, changes priority and
 * type, and checks pages for missing images and for size. Adding a single item builds one restore
 * record and goes through the same insertion as a whole set of records, then runs an event script.
 * Insertions and removals made through records keep the tree, the item numbers, the workspace's
 * notices and the undo stack in step. Direct deletion is the exception, as it records no undo.
 */
#include "Workspace/Items/Batch.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/Edits/BatchEvents.h"
#include "Workspace/Edits/BatchItemEvents.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Scripts/EventScriptRunner.h"
#include "Workspace/Workspace.h"

#include <QStringList>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{
template <class Record>
void CopyItemTables(const Record& record, CWorkspaceItem& item)
{
    item.TakeOverTables(record.CustomProperties, record.AttachmentIDs, record.LoadedAttachments);
}

// The place a record puts its item: the item made from the previous record, or the item of its key.
template <class Record>
CWorkspaceItem* FindPlace(const CWorkspace& workspace, const Record& record, const CWorkspaceItemArray& created,
                          bool& inside)
{
    // A BatchId of -1 chains a record to the one before it: with a first record placed after P and
    // two chained ones, the order becomes P, A, B, C. The first record therefore needs a real key.
    if (record.Place.BatchId == -1) {
        PY_ASSERT(!created.IsEmpty());
        inside = false;
        return created[created.GetSize() - 1];
    }
    // Looked up by key at the time of insertion, because an item may have been deleted and built
    // anew since the record was made, and a kept pointer would then be stale.
    CWorkspaceItem* place = workspace.FindItem(record.Place);
    PY_ASSERT(place);
    inside = record.Inside;
    return place;
}

void PutAt(CWorkspaceItem* item, CWorkspaceItem* place, bool inside)
{
    // Inside means at the front of the place's children, as no predecessor is given; otherwise the
    // item becomes the next sibling of the place.
    if (inside)
        place->InsertChildAfter(item, nullptr);
    else
        place->Parent()->InsertChildAfter(item, place);
}

int32_t IndexInBatch(const CWorkspaceItem* item)
{
    // Whatever is not a document is cast to a page, so a batch must not be passed here.
    return item->GetType() == ItemType::Document ? static_cast<const CDocument*>(item)->GetIndexInBatch()
                                                 : static_cast<const CPage*>(item)->GetIndexInBatch();
}

void SortByIndexInBatch(CWorkspaceItemArray& items)
{
    // Documents and pages are numbered separately, so the order has a meaning only for items of
    // one kind.
    items.QuickSort([](CWorkspaceItem* a, CWorkspaceItem* b) { return IndexInBatch(a) < IndexInBatch(b); });
}

// Where renumbering starts after items were put in: the old item with the lowest number among those right
// before a run of new ones; null when a run starts the batch. Earlier items keep their numbers.
CWorkspaceItem* LastUnchanged(const CWorkspaceItemArray& created,
                              const std::function<CWorkspaceItem*(CWorkspaceItem*)>& previous)
{
    CHashTable<CWorkspaceItem*> isNew;
    for (CWorkspaceItem* item : created)
        isNew.Add(item);
    CWorkspaceItem* last = nullptr;
    for (CWorkspaceItem* item : created) {
        CWorkspaceItem* before = previous(item);
        // A new item at the very front shifts all the others, so no old item can serve as the
        // starting point.
        if (!before)
            return nullptr;
        // A predecessor that is itself new has no valid number yet and is passed over. With new
        // items after the old numbers 1 and 4, the result is item 1, and renumbering begins right
        // behind it.
        if (!isNew.Has(before) && (!last || IndexInBatch(before) < IndexInBatch(last)))
            last = before;
    }
    return last;
}

bool HasImageFile(const CPage& page)
{
    // One of the three files is enough. A RawId of -1 means that there is no raw file to look for.
    return FileSystem::Exists(GetWorkspaceItemFilePath(page.Id, PageFileProcessed)) ||
           (page.RawId != -1 && FileSystem::Exists(GetWorkspaceItemFilePath(page.RawId, PageFileRaw))) ||
           FileSystem::Exists(GetWorkspaceItemFilePath(page.Id, PageFileImage));
}
} // namespace

CDocument* CBatch::AddDocument(CWorkspaceItem* place, bool inside, bool quiet, const CUnicodeString& barcode,
                               int32_t priority, const CRegistrationParams* registrationParameters,
                               const CUnicodeString& name, const CUnicodeString& nameSchema, int32_t qvDocumentId,
                               const CUnicodeString& comment, const CUnicodeString& templateName)
{
    // Documents are direct children of the batch, so the place is either the batch itself or one
    // of its children.
    PY_ASSERT(place && (inside ? place == this : place->Parent() == this));
    CWorkspace& workspace = GetWorkspace();
    CArray<CDocumentRestoreInfo> records;
    records.SetSize(1);
    CDocumentRestoreInfo& record = records[0];
    // Allocated here because InsertDocuments uses the ID in the record as it stands, which lets a
    // restored document keep its old one.
    record.ItemId = workspace.AllocateDocumentItemID();
    record.Name = name;
    record.NameSchema = nameSchema;
    record.Priority = priority;
    record.Barcode = barcode;
    if (registrationParameters)
        record.RegistrationParameters = *registrationParameters;
    record.QVDocumentID = qvDocumentId;
    record.Comment = comment;
    record.TemplateName = templateName;
    record.Place = place->GetItemKey();
    record.Inside = inside;

    CWorkspaceItemArray created;
    InsertDocuments(records, created, nullptr, quiet, false);
    PY_ASSERT(created.GetSize() == 1);
    // The key is taken before the script runs: the script may delete the new document, and the
    // pointer in the array would then dangle. In that case the lookup finds nothing and the caller
    // gets null.
    const CWorkspaceItemKey key = created[0]->GetItemKey();
    workspace.RunEventScript(ScriptEvent::OnDocumentCreated, {}, created, false);
    CWorkspaceItem* document = workspace.FindItem(key);
    return document ? CheckedCast<CDocument>(document) : nullptr;
}

void CBatch::InsertDocuments(const CArray<CDocumentRestoreInfo>& records, CWorkspaceItemArray& created,
                             CHashTable<CUnicodeString>* reusableNames, bool quiet, bool nameAtPlace)
{
    PY_ASSERT(!records.IsEmpty() && created.IsEmpty());
    CheckNotExporting();
    CWorkspace& workspace = GetWorkspace();
    for (const CDocumentRestoreInfo& record : records) {
        bool inside = false;
        CWorkspaceItem* place = FindPlace(workspace, record, created, inside);
        PY_ASSERT(inside ? place == this : place->Parent() == this);
        CUnicodeString name = record.Name;
        CUnicodeString nameSchema = record.NameSchema;
        // A replay takes the recorded name unchanged, so that undo and redo bring back the same
        // document name. Otherwise the name is made here, with the neighbouring place as a help
        // only when nameAtPlace asks for it.
        if (!workspace.UndoStack.IsReplaying())
            name =
                MakeDocumentName(nameAtPlace ? place : nullptr, record.Barcode, nameSchema, record.Name, reusableNames);
        auto document = std::make_unique<CDocument>(record.ItemId, name, nameSchema, record.Priority, record.Barcode,
                                                    &record.RegistrationParameters, record.QVDocumentID, record.Comment,
                                                    record.TemplateName);
        // Done before the item enters the tree, so that the notices below meet it with its
        // properties and attachments.
        CopyItemTables(record, *document);
        // Up to here an exception frees the document; from here on the tree is to own it.
        CDocument* inserted = document.release();
        PutAt(inserted, place, inside);
        RegisterItem(inserted);
        created.Add(inserted);
    }
    PY_ASSERT(created.GetSize() == records.GetSize());
    workspace.OnItemsAdded(created);
    // Asked before the renumbering, while the old items still carry the numbers that the
    // comparison uses.
    CWorkspaceItem* unchanged = LastUnchanged(created, [this](CWorkspaceItem* item) { return GetPrevDocument(item); });
    UpdateDocumentIndicesFrom(unchanged ? GetNextDocument(unchanged) : GetFirstDocument());
    workspace.OnItemModified(this);
    // The reverse of an insertion is a removal of the same items, so the event is made once all of
    // them are in place.
    workspace.UndoStack.AddEvent(new CBatchItemsRemoveEvent(created, quiet));
}

CPage* CBatch::AddPage(CWorkspaceItem* place, bool inside, int32_t rawId, int32_t rawIndex, int32_t id,
                       const CPageSourceInfo& sourceInfo, int32_t qvPageId, int32_t qvPageVersion, bool quiet)
{
    PY_ASSERT(place && place->GetBatch() == this);
    // A page may go inside the batch or a document but not inside another page, and beside
    // anything except the batch itself.
    PY_ASSERT(inside ? place->GetType() != ItemType::Page : place != this);
    CWorkspace& workspace = GetWorkspace();
    CArray<CPageRestoreRecord> records;
    records.SetSize(1);
    CPageRestoreRecord& record = records[0];
    record.ItemId = workspace.AllocatePageItemID();
    record.RawId = rawId;
    record.RawIndex = rawIndex;
    record.Id = id;
    record.SourceInfo = sourceInfo;
    record.QVPageID = qvPageId;
    record.QVPageVersion = qvPageVersion;
    record.Place = place->GetItemKey();
    record.Inside = inside;

    CWorkspaceItemArray created;
    InsertPages(records, created, quiet);
    PY_ASSERT(created.GetSize() == 1);
    // As with documents, the script may remove the page again, so it is found anew by its key and
    // the result can be null.
    const CWorkspaceItemKey key = created[0]->GetItemKey();
    workspace.RunEventScript(ScriptEvent::OnPageAdded, {}, created, false);
    CWorkspaceItem* page = workspace.FindItem(key);
    return page ? CheckedCast<CPage>(page) : nullptr;
}

void CBatch::InsertPages(const CArray<CPageRestoreRecord>& records, CWorkspaceItemArray& created, bool quiet)
{
    PY_ASSERT(!records.IsEmpty() && created.IsEmpty());
    CheckNotExporting();
    CWorkspace& workspace = GetWorkspace();
    CWorkspaceItemArray documents;
    for (const CPageRestoreRecord& record : records) {
        bool inside = false;
        CWorkspaceItem* place = FindPlace(workspace, record, created, inside);
        PY_ASSERT(place->GetBatch() == this);
        PY_ASSERT(inside ? place->GetType() != ItemType::Page : place != this);
        auto page =
            std::make_unique<CPage>(record.ItemId, record.RawId, record.RawIndex, record.Id, record.ModificationNumber,
                                    record.SourceInfo, record.QVPageID, record.QVPageVersion);
        CopyItemTables(record, *page);
        CPage* inserted = page.release();
        PutAt(inserted, place, inside);
        RegisterItem(inserted);
        created.Add(inserted);
        // Each document that received pages is listed once for a common notice. Pages directly
        // under the batch need no entry, since the batch gets a notice of its own below.
        if (CWorkspaceItem* parent = inserted->Parent(); parent != this && !documents.Has(parent))
            documents.Add(parent);
    }
    PY_ASSERT(created.GetSize() == records.GetSize());
    workspace.OnItemsAdded(created);
    CWorkspaceItem* unchanged = LastUnchanged(created, [this](CWorkspaceItem* item) { return GetPrevPage(item); });
    UpdatePageIndicesFrom(unchanged ? GetNextPage(unchanged) : GetFirstPage(), false);
    if (!documents.IsEmpty()) {
        SortByIndexInBatch(documents);
        workspace.OnItemsModified(documents);
    }
    workspace.OnItemModified(this);
    workspace.UndoStack.AddEvent(new CBatchItemsRemoveEvent(created, quiet));
    // A copy: what a page's change notice sets off may change the batch types.
    const CPageSizeCheckingOptions limits = GetPageSizeLimits();
    // Comes after the numbering and the undo event, because a check can set off further notices
    // that should meet a finished insertion.
    for (CWorkspaceItem* page : created)
        CheckedCast<CPage>(page)->CheckPageSize(limits);
}

void CBatch::RemoveItems(const CWorkspaceItemArray& givenItems, bool quiet)
{
    PY_ASSERT(!givenItems.IsEmpty() && givenItems[0]);
    // The first item decides the kind, and a mixture of documents and pages is not accepted.
    const int32_t kind = givenItems[0]->GetType();
    PY_ASSERT(kind == ItemType::Document || kind == ItemType::Page);
    CHashTable<CWorkspaceItem*> given;
    for (CWorkspaceItem* item : givenItems) {
        PY_ASSERT(item && item->GetType() == kind && item->GetBatch() == this);
        given.Add(item);
    }
    // In tree order, so that each restore record can name its place by an item that is there when the
    // records are replayed one after the other.
    CWorkspaceItemArray items;
    for (CWorkspaceItem* item : givenItems) {
        // Delete succeeds only the first time for an item, so repeated entries drop out: A, B, A
        // gives A, B.
        if (given.Delete(item))
            items.Add(item);
    }
    SortByIndexInBatch(items);
    CWorkspace& workspace = GetWorkspace();
    // In a batch that belongs to a server task, documents may go only if the task wants the whole
    // batch again. Pages are exempt, and so is a replay, which repeats a step already allowed.
    if (QVTaskID != -1 && !NeedRescanEntirely && kind != ItemType::Page && !workspace.UndoStack.IsReplaying())
        GenerateCheck(u"ERR_PY_MODIFY_QV_BATCH"_s);
    CheckNotExporting();
    if (AnyItemIsLocked(items))
        GenerateCheck(u"ERR_PY_REMOVING_LOCKED_ITEMS"_s);

    // Documents must come back before their pages: both events go into one group.
    CUndoGroupGuard group(workspace.UndoStack);
    // Sent while the items are still in the tree and can be asked for their place.
    workspace.OnItemsRemoving(items, false);

    // Prefers the next item of the same kind, then the previous one, then the parent. Of pages 1
    // to 6, removing 3 and 4 leads to 5, and removing 5 and 6 leads to 4.
    const auto focusCandidate = [this, kind](CWorkspaceItem* first, CWorkspaceItem* last) -> CWorkspaceItem* {
        CWorkspaceItem* candidate = nullptr;
        if (kind == ItemType::Page) {
            candidate = GetNextPage(last);
            if (!candidate)
                candidate = GetPrevPage(first);
        } else {
            candidate = GetNextDocument(last);
            if (!candidate)
                candidate = GetPrevDocument(first);
        }
        return candidate ? candidate : first->Parent();
    };
    // The list is sorted, so what lies behind its last item or before its first is not itself
    // being removed.
    CWorkspaceItem* focus = focusCandidate(items[0], items[items.GetSize() - 1]);
    // The numbers before the first item removed stay.
    CPage* pageBefore = GetPrevPage(items[0]);
    CDocument* documentBefore = kind == ItemType::Document ? GetPrevDocument(items[0]) : nullptr;

    auto pagesEvent = std::make_unique<CPagesRestoreEvent>(&workspace, quiet || kind == ItemType::Document);
    std::unique_ptr<CDocumentsRestoreEvent> documentsEvent;
    if (kind == ItemType::Document)
        documentsEvent = std::make_unique<CDocumentsRestoreEvent>(&workspace, quiet);
    // All records are made before the first item is detached, since a record describes the place
    // of its item in the tree. The pages of a document are recorded apart from it.
    for (CWorkspaceItem* item : items) {
        if (kind == ItemType::Page) {
            pagesEvent->AddPage(item);
        } else {
            documentsEvent->AddDocument(CheckedCast<CDocument>(item));
            for (CWorkspaceItem* page = item->First(); page; page = page->Next())
                pagesEvent->AddPage(page);
        }
        UnregisterItem(item);
    }
    // The pages event goes on the stack first and the documents event last: undo works from the
    // end, so the documents are back when their pages need them. Empty documents alone give no
    // pages event.
    if (!pagesEvent->IsEmpty())
        workspace.UndoStack.AddEvent(pagesEvent.release());
    if (documentsEvent)
        workspace.UndoStack.AddEvent(documentsEvent.release());

    CWorkspaceItemArray changed;
    for (CWorkspaceItem* item : items) {
        if (focus == item)
            focus = focusCandidate(item, item);
        CWorkspaceItem* parent = item->Parent();
        // The focus is a document only when no page is left beyond the removed ones. If they all
        // came from that document, it stays in focus; if another document lost pages too, the
        // batch is taken instead.
        if (kind == ItemType::Page && focus->GetType() == ItemType::Document && focus != parent)
            focus = this;
        if (parent != this && !changed.Has(parent))
            changed.Add(parent);
        // Detaching hands over the item, which lives until the end of this pass, so the notice
        // below still gets a valid pointer.
        std::unique_ptr<CWorkspaceItem> removed(item->Detach());
        workspace.OnItemDeleted(item);
    }

    // The starting points were fetched before the loop, because the first removed item no longer
    // exists and cannot be asked for its neighbour. Pages are renumbered for documents as well, as
    // theirs went with them.
    UpdatePageIndicesFrom(pageBefore ? GetNextPage(pageBefore) : GetFirstPage(), false);
    if (kind == ItemType::Document)
        UpdateDocumentIndicesFrom(documentBefore ? GetNextDocument(documentBefore) : GetFirstDocument());
    if (!changed.IsEmpty()) {
        SortByIndexInBatch(changed);
        workspace.OnItemsModified(changed);
    }
    workspace.OnItemModified(this);
    if (!quiet)
        workspace.SelectItem(focus, false, false);
}

// Works without an undo event and without the export and lock checks of RemoveItems. The item is
// deleted on return, so the caller must not use it afterwards.
void CBatch::DeleteDirectly(CWorkspaceItem* item)
{
    UnregisterItem(item);
    std::unique_ptr<CWorkspaceItem> removed(item->Detach());
    GetWorkspace().OnItemDeleted(item);
    // What the file holds of the batch changed, also while it is read.
    Modified = true;
}

void CBatch::RemoveEmptyDocuments(bool direct, bool clearUndo)
{
    if (BusyFlag.IsLocked())
        return;
    // The documents of a server rescan task stay, unless the task asks for the whole batch again.
    if (QVTaskID != -1 && !NeedRescanEntirely)
        return;
    CWorkspaceItemArray empty;
    // Collected first and removed later, because deleting during the walk would take away the
    // document from which the next one is found.
    for (CDocument* document = GetFirstDocument(); document; document = GetNextDocument(document)) {
        if (!document->HasChildren())
            empty.Add(document);
    }
    if (empty.IsEmpty())
        return;
    if (direct) {
        for (CWorkspaceItem* document : empty)
            DeleteDirectly(document);
        return;
    }
    CWorkspace& workspace = GetWorkspace();
    // Quiet, so the operator's selection is not moved.
    RemoveItems(empty, true);
    // Empties the whole stack, including steps recorded before this removal.
    if (clearUndo)
        workspace.UndoStack.Clear();
}

void CBatch::MarkPagesWithoutImages()
{
    CArray<CPage*> pages;
    // Pages already marked are left out, so that a repeated call does not report them again.
    for (CPage* page = GetFirstPage(); page; page = GetNextPage(page)) {
        if (!page->IsImageMissing)
            pages.Add(page);
    }
    MarkPagesWithoutImages(pages);
}

CArray<CPage*> CBatch::MarkPagesWithoutImages(const CArray<CPage*>& pages)
{
    CArray<CPage*> marked;
    QStringList missing;
    for (CPage* page : pages) {
        // The test on the IDs comes first and spares the disk access for pages that may not be
        // marked anyway.
        if (!MayMarkImageMissing(*page) || HasImageFile(*page))
            continue;
        page->IsImageMissing = true;
        marked.Add(page);
        missing << page->GetName();
    }
    // One warning names all newly marked pages, instead of one message for each.
    if (!missing.isEmpty())
        Warning(Messages::Format(u"MSG_PY_PAGE_FILES_MISSING"_s, {m_name, missing.join(u", "_s)}));
    return marked;
}

bool CBatch::MayMarkImageMissing(const CPage& page) const
{
    // False only when the batch has a task ID and the page an ID of its own from the same source;
    // such a page is left unmarked even without files.
    return QVTaskID == -1 || page.QVPageID == -1;
}

void CBatch::CheckPageSizes()
{
    // A copy: what a page's change notice sets off may change the batch types.
    const CPageSizeCheckingOptions limits = GetPageSizeLimits();
    // Not a page to look at, which takes long in a large batch.
    if (!limits.ChecksAny() && !GetWorkspace().MayHavePageSizeWarnings())
        return;
    // Also reached when the type sets no limits but the workspace may have size warnings, so that
    // pages warned about earlier are checked again.
    for (CPage* page = GetFirstPage(); page; page = GetNextPage(page))
        page->CheckPageSize(limits);
}

const CPageSizeCheckingOptions& CBatch::GetPageSizeLimits() const
{
    const CBatchType* type = GetWorkspace().BatchTypes.FindByUID(GetTypeUID(false));
    PY_ASSERT(type);
    // The reference points into a type of the workspace's list and is valid only as long as that
    // type stays there.
    return type->PageSizeChecking;
}

void CBatch::SetPriority(int32_t priority)
{
    // An unchanged priority returns before the export check and leaves no undo step.
    if (priority == m_priority)
        return;
    CheckNotExporting();
    CWorkspace& workspace = GetWorkspace();
    // The event is given only the batch, so it has to be made while the old priority is still in
    // place.
    workspace.UndoStack.AddEvent(new CBatchChangePriorityEvent(this));
    m_priority = priority;
    workspace.OnItemModified(this);
}

void CBatch::ChangeType(const CUnicodeString& typeUID, const CRegistrationParams* registrationParameters,
                        const CUnicodeString& nameSchema)
{
    if (typeUID == m_typeUID)
        return;
    CheckNotExporting();
    CWorkspace& workspace = GetWorkspace();
    // Made before the type, the naming schema and the registration parameters change, so that the
    // event can still take the old ones from the batch.
    workspace.UndoStack.AddEvent(new CBatchChangeTypeEvent(this));
    m_nameSchema = nameSchema;
    m_typeUID = typeUID;
    // Null keeps the present parameters, also under the new type.
    if (registrationParameters)
        RegistrationParameters = *registrationParameters;
    UpdateTypeExists();
    // The workspace follows the type of the active batch, so a change in another batch is not
    // announced as its current type.
    if (workspace.GetActiveBatch() == this)
        workspace.OnBatchTypeChanged(GetTypeUID(false));
    workspace.OnItemModified(this);
    // The new type brings its own limits, so all pages are judged again once the change is
    // complete.
    CheckPageSizes();
}

void CBatch::RestoreExportState(int32_t stage, const CUnicodeString& result, const CUnicodeString& time,
                                const CArray<CExportTask>& partlyExportTasks)
{
    // A running export cannot be restored: the batch must have no export tasks, and the stage must
    // not be Process.
    PY_ASSERT(m_exportTasks.IsEmpty() && stage != ExportStage::Process);
    ExportResult = result;
    ExportTime = time;
    PartlyExportTasks = partlyExportTasks;
    // Set last, so that whatever the change of stage does finds the result, the time and the
    // partly done tasks in place.
    SetExportStage(stage);
}
