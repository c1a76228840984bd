/*
 * Copies pages and whole documents to a place in the workspace, each copy going after the one
 * before. InsertPages locks the target and the sources, counts the pages for the progress pane and
 * works through the items inside one undo group. For each page, CPageImageCopy copies the image
 * file under new identifiers and the batch's AddPage makes the page from them. The map of raw
 * identifiers lives for the whole call, so that pages sharing a raw file share its copy as well.
 */
#include "Workspace/Workspace.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Items/WorkspaceItemPtrArray.h"
#include "Workspace/WorkspaceCallback.h"

using namespace Qt::StringLiterals;

namespace
{
// The image files of one copied page. Until the new page takes them over, the identifiers are given back
// (and their files deleted) when the copy is abandoned.
class CPageImageCopy
{
public:
    CPageImageCopy(CWorkspace& workspace, CMap<int32_t, int32_t>& rawIds) : m_workspace(workspace), m_rawIds(rawIds) {}
    CPageImageCopy(const CPageImageCopy&) = delete;
    CPageImageCopy& operator=(const CPageImageCopy&) = delete;
    ~CPageImageCopy()
    {
        if (m_committed)
            return;
        if (Id != -1)
            m_workspace.FreePageID(Id);
        if (RawId != -1) {
            // Only the copy that added the map entry removes it. Left behind, it would give later
            // pages an identifier that has been released; removed by another copy, it would break
            // the sharing with pages already made.
            if (m_newRawId)
                m_rawIds.Delete(m_sourceRawId);
            m_workspace.ReleaseRawImage(RawId);
        }
    }

    // Copies the best file the page has: the processed image, else the page image, else the raw image,
    // which pages of one multi-page file copied together share. False when the page has no image file.
    bool Make(const CPage& page)
    {
        for (const TPageFileKind kind : {PageFileProcessed, PageFileImage}) {
            const CUnicodeString source = GetWorkspaceItemFilePath(page.Id, kind);
            if (!FileSystem::Exists(source))
                continue;
            // Stored in the member before the file is copied, so the destructor frees the
            // identifier if copying throws.
            Id = m_workspace.AllocatePageID();
            CopyFileKeepWritable(GetWorkspaceItemFilePath(Id, kind), source);
            return true;
        }
        if (page.RawId == -1 || !FileSystem::Exists(GetWorkspaceItemFilePath(page.RawId, PageFileRaw)))
            return false;
        // The page gets an identifier of its own even when only the raw file is copied.
        Id = m_workspace.AllocatePageID();
        RawIndex = page.RawIndex;
        int32_t mapped = -1;
        // For two pages with RawId 7, the first allocates, say, 20, copies the file and maps 7 to
        // 20. The second finds 20 here and only adds a reference.
        if (m_rawIds.Lookup(page.RawId, mapped)) {
            m_workspace.AddRawImageRef(mapped);
            RawId = mapped;
            return true;
        }
        RawId = m_workspace.AllocateRawImageID(1);
        m_newRawId = true;
        m_sourceRawId = page.RawId;
        // Entered before the file is copied; if that throws, the destructor takes out the entry
        // and releases the identifier.
        m_rawIds.SetAt(page.RawId, RawId);
        CopyFileKeepWritable(GetWorkspaceItemFilePath(RawId, PageFileRaw),
                             GetWorkspaceItemFilePath(page.RawId, PageFileRaw));
        return true;
    }

    // The new page owns the files now.
    void Commit() { m_committed = true; }

    int32_t Id = -1;
    int32_t RawId = -1;
    int32_t RawIndex = 0;

private:
    CWorkspace& m_workspace;
    CMap<int32_t, int32_t>& m_rawIds;
    bool m_newRawId = false;
    int32_t m_sourceRawId = -1;
    bool m_committed = false;
};

// The progress pane of a copy, hidden however the copy ends.
class CCopyProgress
{
public:
    CCopyProgress(IWorkspaceCallback* callback, int32_t total) : m_callback(callback), m_total(total)
    {
        if (m_callback)
            m_callback->ShowProgress(0, m_total, true);
    }
    CCopyProgress(const CCopyProgress&) = delete;
    CCopyProgress& operator=(const CCopyProgress&) = delete;
    ~CCopyProgress()
    {
        if (m_callback)
            m_callback->HideProgress();
    }

    // Passes the pages done and those left: after the second of five, 2 and 3.
    void Step()
    {
        ++m_done;
        if (m_callback)
            m_callback->ShowProgress(m_done, m_total - m_done, true);
    }

private:
    IWorkspaceCallback* m_callback;
    int32_t m_total;
    int32_t m_done = 0;
};

enum class TPageCopyOutcome
{
    Copied,
    // The page has no image file to copy; the progress does not advance.
    Skipped,
    // Copying failed and the operator chose to go on without the page; the progress still
    // advances.
    Ignored,
    Aborted
};
} // namespace

void CWorkspace::InsertPages(const CWorkspaceItemArray& items, CWorkspaceItem*& target, bool inside, bool noSelect)
{
    PY_ASSERT(!items.IsEmpty() && target);
    CheckRescanTaskTarget(target, inside);
    CUndoGroupGuard group(UndoStack);
    target->GetBatch()->CheckNotExporting();
    CWorkspaceItemPtrArray locks;
    // Moves refuse locked items, so the target and the sources keep their places while views
    // update and the operator is asked.
    locks.AddLocked(target);
    for (CWorkspaceItem* item : items)
        locks.AddLocked(item);
    CMap<int32_t, int32_t> rawIds;

    int32_t total = 0;
    // A document counts through its pages, not itself: one page and a document of three make 4.
    for (const CWorkspaceItem* item : items) {
        PY_ASSERT(item->GetType() == ItemType::Page || item->GetType() == ItemType::Document);
        if (item->GetType() == ItemType::Page)
            ++total;
        for (const CWorkspaceItem* page = item->First(); page; page = page->Next())
            ++total;
    }
    CCopyProgress progress(m_callback, total);
    bool anySelected = false;

    // Copies one page to the place, asking the operator when it fails; retrying repeats the whole step,
    // which leaves nothing behind when it fails.
    const auto copyPage = [this, &rawIds](CPage* source, CWorkspaceItem* place, bool inside,
                                          const CUnicodeString& subject, CPage*& made) {
        for (;;) {
            try {
                if (source->QVPageID != -1 && source->ModificationNumber <= 0)
                    GenerateCheck(u"ERR_PY_COPY_QV_PAGE"_s);
                // Declared inside the try block, so an abandoned copy has already given back its
                // identifiers and files when the handler asks the operator. A retry starts with a
                // fresh one.
                CPageImageCopy image(*this, rawIds);
                if (!image.Make(*source))
                    return TPageCopyOutcome::Skipped;
                CBatch* batch = place->GetBatch();
                try {
                    made = batch->AddPage(place, inside, image.RawId, image.RawIndex, image.Id, source->SourceInfo, -1,
                                          -1, false);
                } catch (const CException& e) {
                    // A failure after the page went in: the page keeps its files and is not made again.
                    made = batch->FindPageWithId(image.Id);
                    if (!made)
                        throw;
                    Warning(e);
                }
                image.Commit();
                return TPageCopyOutcome::Copied;
            } catch (const CException& e) {
                const int32_t answer =
                    AskAbortRetryIgnore(Messages::Format(u"MSG_PY_FAIL_IMAGE_PROCESSING"_s, {subject, e.GetMessage()}));
                if (answer == AbortRetryIgnore::Abort)
                    return TPageCopyOutcome::Aborted;
                if (answer != AbortRetryIgnore::Retry)
                    return TPageCopyOutcome::Ignored;
            }
        }
    };
    // Makes the new item the place for the next one, directly after it, and moves the target's
    // lock along. As target is a reference, the caller ends up with the last item made here.
    const auto becomeTarget = [&](CWorkspaceItem* made) {
        locks.RemoveLocked(target);
        locks.AddLocked(made);
        target = made;
        inside = false;
        if (!noSelect) {
            SelectItem(made, anySelected, false);
            anySelected = true;
        }
    };

    for (CWorkspaceItem* item : items) {
        if (item->GetType() == ItemType::Page) {
            CPage* source = CheckedCast<CPage>(item);
            CPage* made = nullptr;
            const TPageCopyOutcome outcome = copyPage(source, target, inside, source->GetName(), made);
            if (outcome == TPageCopyOutcome::Aborted)
                break;
            // A skipped or ignored page leaves the target as it was, so the next copy goes to the
            // same place.
            if (made)
                becomeTarget(made);
            if (outcome != TPageCopyOutcome::Skipped) {
                if (m_callback)
                    m_callback->UpdateViews();
                progress.Step();
            }
            locks.RemoveLocked(item);
            continue;
        }

        CDocument* source = CheckedCast<CDocument>(item);
        // The pages are listed and locked before the first is copied, which fixes what the loop
        // below works through.
        CWorkspaceItemPtrArray pages;
        for (CWorkspaceItem* page = source->First(); page; page = page->Next())
            pages.AddLocked(page);
        CBatch* targetBatch = target->GetBatch();
        // The document keeps its own parameters unless it goes to a batch of another type, whose
        // document defaults then replace them.
        CRegistrationParams parameters = source->RegistrationParameters;
        if (source->GetBatch() != targetBatch &&
            source->GetBatch()->GetTypeUID(false) != targetBatch->GetTypeUID(false)) {
            const CBatchType* type = BatchTypes.FindByUID(targetBatch->GetTypeUID(false));
            PY_ASSERT(type);
            parameters = type->DocumentRegistrationParameters;
        }
        CDocument* copy = targetBatch->AddDocument(target, inside, false, source->GetBarcode(), source->GetPriority(),
                                                   &parameters, source->GetName(), source->GetNameSchema(), -1, {}, {});
        // Without a new document its pages are passed over, but the source is still unlocked
        // below.
        if (copy) {
            becomeTarget(copy);
            for (int32_t i = 0; i < pages.GetSize(); ++i) {
                CPage* page = CheckedCast<CPage>(pages[i]);
                CPage* made = nullptr;
                // Worked out anew for each page: the first copy goes inside the document and later
                // ones after its last child. If the first page is skipped, the second still finds
                // the document empty. The document itself remains the target for the next item.
                const bool empty = !copy->HasChildren();
                const TPageCopyOutcome outcome = copyPage(
                    page, empty ? static_cast<CWorkspaceItem*>(copy) : copy->Last(), empty, source->GetName(), made);
                if (outcome == TPageCopyOutcome::Aborted)
                    break;
                if (outcome != TPageCopyOutcome::Skipped) {
                    if (m_callback)
                        m_callback->UpdateViews();
                    progress.Step();
                }
            }
        }
        locks.RemoveLocked(item);
    }
}
