/*
 * Reworks batches whose pages are already in the workspace, either deleting the pages a content
 * test finds empty or building the documents anew from the pages. Both jobs take one batch at a
 * time in the same order: list the pages, test them under a progress display, ask the deleting
 * event script, then change the tree. Items are locked while tests and scripts run, and the locks
 * are dropped just before the step that moves or deletes those items. The content tests come in
 * from the caller, so nothing here looks at an image itself.
 */
#include "Shell/BatchRework.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Shell/ItemEditCommands.h"
#include "Shell/SeparationPlan.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypeScript.h"
#include "Workspace/Edits/DocumentRestoreInfo.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Items/WorkspaceItemPtrArray.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceCallback.h"

using namespace Qt::StringLiterals;

namespace
{
// The progress display of one batch, ended on every way out.
class CBatchProgress
{
public:
    // The second number given to ShowProgress is what remains, not the total: with 10 pages the
    // display starts at 0 and 10, and after the third page it gets 3 and 7. Without a callback the
    // object does nothing.
    CBatchProgress(CWorkspace& workspace, int32_t count) : m_callback(workspace.GetCallback()), m_count(count)
    {
        if (m_callback)
            m_callback->ShowProgress(0, count, false);
    }
    ~CBatchProgress()
    {
        if (m_callback)
            m_callback->HideProgress();
    }
    CBatchProgress(const CBatchProgress&) = delete;
    CBatchProgress& operator=(const CBatchProgress&) = delete;

    void Done(int32_t done)
    {
        if (m_callback)
            m_callback->ShowProgress(done, m_count - done, false);
    }

private:
    IWorkspaceCallback* m_callback;
    int32_t m_count;
};

// A list taken before any change, so that page numbers stay fixed while the tree is altered.
CWorkspaceItemArray PagesOf(const CBatch& batch)
{
    CWorkspaceItemArray pages;
    for (CPage* page = batch.GetFirstPage(); page; page = batch.GetNextPage(page))
        pages.Add(page);
    return pages;
}

// Asked in both passes of SeparateBatchesAgain, so the batches whose options were checked are the
// ones separated. A batch without pages fails here, which lets SeparateBatch rely on the batch
// having a last item.
bool IsReseparable(const CBatch& batch)
{
    return batch.GetFirstPage() && (batch.QVTaskID == -1 || batch.NeedRescanEntirely);
}

const CBatchType& TypeOf(CWorkspace& workspace, const CBatch& batch)
{
    const CBatchType* type = workspace.BatchTypes.FindByUID(batch.GetTypeUID(false));
    PY_ASSERT(type);
    return *type;
}

// The items of the keys that are still in the tree.
CWorkspaceItemArray FindAgain(CWorkspace& workspace, const CArray<CWorkspaceItemKey>& keys)
{
    CWorkspaceItemArray items;
    for (const CWorkspaceItemKey& key : keys) {
        if (CWorkspaceItem* item = workspace.FindItem(key))
            items.Add(item);
    }
    return items;
}

// Works in two halves. Up to the event scripts it only plans, filling records, moves and
// separators; after them it creates the documents, moves the pages and deletes what is left over.
void SeparateBatch(CWorkspace& workspace, CBatch& batch, const CPageContentTests& tests)
{
    workspace.SetActiveBatch(&batch);
    const CBatchType& type = TypeOf(workspace, batch);
    const CSeparationOptions& options = type.Separation;

    CWorkspaceItemArray documents;
    for (CDocument* document = batch.GetFirstDocument(); document; document = batch.GetNextDocument(document))
        documents.Add(document);
    // Held through the tests, the scripts and the move, and released right before the old
    // documents are deleted.
    CWorkspaceItemPtrArray documentLocks;
    for (CWorkspaceItem* document : documents)
        documentLocks.AddLocked(document);

    const CWorkspaceItemArray pages = PagesOf(batch);
    CWorkspaceItemPtrArray pageLocks;
    CArray<CSeparationStep> steps;
    {
        CBatchProgress progress(workspace, pages.GetSize());
        // Answers for one page: no value means an ordinary page, a text means a separator. An
        // empty-page separator gives the empty text, a barcode separator the value read. Each page
        // asked about is locked from then on.
        steps = PlanSeparation(options, pages.GetSize(), [&](int32_t index) -> std::optional<CUnicodeString> {
            CPage& page = *CheckedCast<CPage>(pages[index]);
            pageLocks.AddLocked(&page);
            std::optional<CUnicodeString> found;
            if (options.DocSeparationEvent == DocSeparationOn::Remote) {
                if (tests.isEmpty(page, options.EmptyPageDetection))
                    found = CUnicodeString();
            } else {
                // A fresh copy for each page, because findBarcode overwrites the mask it is given
                // with the value found.
                CUnicodeString value = options.BarcodeValue;
                if (tests.findBarcode(page, options.BarcodeType, value))
                    found = value;
            }
            progress.Done(index + 1);
            return found;
        });
    }

    CArray<CDocumentRestoreInfo> records;
    CArray<CItemMoveRecord> moves;
    CWorkspaceItemArray separators;
    // steps[i] belongs to pages[i]. With pages A, B and C, where A and C start documents and B
    // does neither, this gives two records and three moves: those of A and C name their new
    // document as destination, that of B sets only its source.
    for (int32_t i = 0; i < steps.GetSize(); ++i) {
        const CSeparationStep& step = steps[i];
        if (step.role == CSeparationStep::Deleted) {
            separators.Add(pages[i]);
            continue;
        }
        CItemMoveRecord move;
        move.Source = pages[i]->GetItemKey();
        if (step.role == CSeparationStep::StartsDocument) {
            CDocumentRestoreInfo record;
            // The id is allocated before the document exists, so that the page's move can already
            // name it as its destination.
            record.ItemId = workspace.AllocateDocumentItemID();
            record.Priority = options.DocumentPriority;
            record.Barcode = step.barcode;
            record.RegistrationParameters = type.DocumentRegistrationParameters;
            // Only the first new document names a real neighbour, the item that is last in the
            // batch now; the later ones carry the key of three -1.
            if (records.IsEmpty()) {
                record.Place = batch.Last()->GetItemKey();
            } else {
                record.Place = {-1, -1, -1};
            }
            move.Destination = {batch.GetId(), record.ItemId, -1};
            move.Inside = true;
            records.Add(record);
        }
        moves.Add(move);
    }

    // Both questions are put before anything in the batch is created or moved, so a refusal can
    // simply return.
    if (!documents.IsEmpty() && !workspace.RunEventScript(ScriptEvent::OnBatchItemDeleting, {}, documents, false))
        return;
    if (!separators.IsEmpty() && !workspace.RunEventScript(ScriptEvent::OnBatchItemDeleting, {}, separators, false))
        return;

    CWorkspaceItemArray created;
    if (!records.IsEmpty()) {
        // The old documents still exist when the new ones are inserted, so their names are passed
        // along as reusable.
        CHashTable<CUnicodeString> reusableNames;
        for (CWorkspaceItem* document : documents)
            reusableNames.Add(document->GetName());
        batch.InsertDocuments(records, created, &reusableNames, true, false);
    }
    // Keys are kept instead of pointers, since the steps below may take a created document out of
    // the tree; FindAgain then leaves it out.
    CArray<CWorkspaceItemKey> createdKeys;
    for (CWorkspaceItem* document : created)
        createdKeys.Add(document->GetItemKey());
    pageLocks.DeleteAll();

    // The pages move first: should that fail, nothing has been deleted yet.
    bool moved = true;
    if (!moves.IsEmpty()) {
        // The exception is caught between Lock and Unlock, so the flag is released after a failed
        // move too, and the failure goes on only as the warning and the cleared moved.
        batch.BusyFlag.Lock();
        try {
            workspace.ExecuteMoveRecords(moves, false);
        } catch (const CException& error) {
            Warning(error);
            moved = false;
        }
        batch.BusyFlag.Unlock();
    }
    documentLocks.DeleteAll();
    if (moved) {
        // Separators go first because they may still lie in the old documents that are removed
        // next.
        if (!separators.IsEmpty())
            batch.RemoveItems(separators, false);
        if (!documents.IsEmpty())
            batch.RemoveItems(documents, false);
    }
    const CWorkspaceItemArray createdNow = FindAgain(workspace, createdKeys);
    if (!createdNow.IsEmpty())
        workspace.RunEventScript(ScriptEvent::OnDocumentCreated, {}, createdNow, false);
    // Runs after a failed move as well, when new documents may stand without pages.
    batch.RemoveEmptyDocuments(false, false);
}
} // namespace

CWorkspaceItemArray ChooseBatchesToRework(CWorkspace& workspace)
{
    CBatch* active = workspace.GetActiveBatch();
    const bool batchesSelected = workspace.GetSelectionCount() > 0 && workspace.GetSelectionType() == ItemType::Batch;
    PY_ASSERT((batchesSelected && workspace.GetSelectionCount() > 1) || (active && active->GetFirstPage()));
    CWorkspaceItemArray batches;
    // A single selected batch also takes this branch if the active batch has pages; the selection
    // then decides, not the active batch.
    if (batchesSelected) {
        workspace.GetSelection(batches);
    } else {
        workspace.SelectItem(active, false, false);
        batches.Add(active);
    }
    return batches;
}

void CheckNoneExporting(const CWorkspaceItemArray& batches)
{
    for (CWorkspaceItem* batch : batches)
        CheckedCast<CBatch>(batch)->CheckNotExporting();
}

int32_t RemoveEmptyPages(CWorkspace& workspace, const CWorkspaceItemArray& batches,
                         const CEmptyPageDetectionOptions& options, const CPageContentTests& tests)
{
    int32_t removed = 0;
    for (CWorkspaceItem* item : batches) {
        CBatch& batch = *CheckedCast<CBatch>(item);
        if (!batch.GetFirstPage())
            continue;
        workspace.SetActiveBatch(&batch);
        const CWorkspaceItemArray pages = PagesOf(batch);
        CWorkspaceItemArray empty;
        {
            // The inner block ends the progress display before the event script runs.
            CBatchProgress progress(workspace, pages.GetSize());
            for (int32_t i = 0; i < pages.GetSize(); ++i) {
                CPage& page = *CheckedCast<CPage>(pages[i]);
                bool isEmpty = false;
                // Starts as Retry to enter the loop. A test that succeeds sets 0 and leaves it,
                // Retry tests the same page again, and Ignore goes on with isEmpty still false, so
                // the page is kept.
                int32_t answer = AbortRetryIgnore::Retry;
                while (answer == AbortRetryIgnore::Retry) {
                    try {
                        isEmpty = tests.isEmpty(page, options);
                        answer = 0;
                    } catch (const CException& error) {
                        answer = workspace.AskAbortRetryIgnore(
                            Messages::Format(u"MSG_PY_FAIL_IMAGE_PROCESSING"_s, {page.GetName(), error.GetMessage()}));
                    }
                }
                if (isEmpty) {
                    // Must come before the locks taken below, which would make the page count as
                    // locked. The refusal leaves this batch untouched, but earlier batches have
                    // already lost their pages.
                    if (page.IsLocked())
                        GenerateCheck(u"ERR_PY_REMOVING_LOCKED_ITEMS"_s);
                    empty.Add(&page);
                }
                // Ends the testing of this batch only. Pages found empty so far still go on to
                // deletion: on Abort at page 5, empty ones among pages 1 to 4 are deleted, and the
                // next batch follows.
                if (answer == AbortRetryIgnore::Abort)
                    break;
                progress.Done(i + 1);
            }
        }
        if (empty.IsEmpty())
            continue;
        CWorkspaceItemPtrArray locks;
        for (CWorkspaceItem* page : empty)
            locks.AddLocked(page);
        // A refusal keeps the pages of this batch; the loop goes on with the next one.
        if (!workspace.RunEventScript(ScriptEvent::OnBatchItemDeleting, {}, empty, false))
            continue;
        locks.DeleteAll();
        // Counted from the batch itself: 12 pages before and 9 after add 3.
        const int32_t before = batch.GetPageCount();
        RemoveBatchItems(batch, empty);
        removed += before - batch.GetPageCount();
    }
    return removed;
}

void SeparateBatchesAgain(CWorkspace& workspace, const CWorkspaceItemArray& batches, const CPageContentTests& tests)
{
    // A pass of checks over all batches before the first is changed. The options are checked only
    // for batches that will be separated, so unusable options of a passed-over batch refuse
    // nothing.
    for (CWorkspaceItem* item : batches) {
        CBatch& batch = *CheckedCast<CBatch>(item);
        batch.CheckNotExporting();
        if (batch.IsLocked())
            GenerateCheck(u"ERR_PY_REMOVING_LOCKED_ITEMS"_s);
        if (IsReseparable(batch))
            CheckSeparationOptions(TypeOf(workspace, batch).Separation);
    }
    // Locked only after the checks, since IsLocked above would otherwise find these very locks.
    CWorkspaceItemPtrArray locks;
    for (CWorkspaceItem* batch : batches)
        locks.AddLocked(batch);
    for (CWorkspaceItem* item : batches) {
        CBatch& batch = *CheckedCast<CBatch>(item);
        if (IsReseparable(batch))
            SeparateBatch(workspace, batch, tests);
    }
}
