/*
 * Imports image files as pages, either in place of the selected pages or at a target that moves
 * along with each page added, and starts batches and documents as the separation options ask.
 * AddFiles hands this object to a file pipeline, and DeliverPage, AfterPage and OnFailure answer
 * it page by page. m_target is the item the next page is placed by. m_newBatchPending and
 * m_newDocumentPending remember a batch or document that is due but not yet made, so they can
 * outlast a dropped separator page.
 */
#include "ImagesImport/ImageAdder.h"

#include "ImagesImport/BarcodeSeparation.h"
#include "ImagesImport/EmptyPageDetection.h"
#include "ImagesImport/ImageFiles.h"
#include "ImagesImport/PageProcessCallback.h"
#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/PageImages/PageImageLibrary.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceCallback.h"

#include <QElapsedTimer>

using namespace Qt::StringLiterals;
using namespace ImageFilePage;

namespace
{
// Where a page goes as the last child of a batch or document: after its last child, or into it when empty.
void PlaceAsLastChild(CWorkspaceItem* parent, CWorkspaceItem*& place, bool& inside)
{
    inside = !parent->HasChildren();
    place = inside ? parent : parent->Last();
}

int32_t CountChildren(const CWorkspaceItem* item)
{
    int32_t count = 0;
    for (const CWorkspaceItem* child = item->First(); child; child = child->Next())
        ++count;
    return count;
}

// The document the item is or lies in; null for a batch or a page directly in its batch.
CDocument* GetEnclosingDocument(CWorkspaceItem* item)
{
    if (item->GetType() == ItemType::Document)
        return CheckedCast<CDocument>(item);
    if (item->GetType() == ItemType::Page)
        return CheckedCast<CPage>(item)->GetDocument();
    return nullptr;
}

// The deskew methods of the image processing options.
int32_t DeskewFlags(const CImageProcessingOptions& options)
{
    if (!options.Deskew)
        return 0;
    // Starts from all methods and takes out the two that can be switched off; the others stay on
    // whenever deskewing is on.
    int32_t flags = Image::DS_All;
    if (!options.DeskewBySeparators)
        flags &= ~Image::DS_ByLines;
    if (!options.DeskewBySquares)
        flags &= ~Image::DS_ByBlackSquares;
    return flags;
}

int32_t RotationDegrees(const CImageProcessingOptions& options)
{
    // The rotation type is looked at only when rotation is on, so an unknown type is an internal
    // error only then.
    if (!options.RotateImages)
        return 0;
    switch (options.ImageRotationType) {
    case ImageRotation::Clockwise:
        return 90;
    case ImageRotation::UpsideDown:
        return 180;
    case ImageRotation::CounterClockwise:
        return -90;
    default:
        PY_INTERNAL_ERROR();
    }
}
} // namespace

CImageAdder::CImageAdder(CWorkspace* workspace, const CSeparationOptions& separationOptions,
                         const CImageProcessingOptions& imageProcessingOptions, IPageProcessCallback* callback,
                         int32_t mode, const CUnicodeString& sourceName)
    : m_workspace(workspace), m_callback(callback), m_separationOptions(separationOptions),
      m_imageProcessingOptions(imageProcessingOptions), m_mode(mode), m_sourceName(sourceName), m_sourceText(sourceName)
{
    PY_ASSERT(workspace);
    m_batchTypeUID = workspace->GetCurrentBatchTypeUID();
    // When the batch type is not found, the registration parameters keep their initial values.
    if (const CBatchType* type = workspace->BatchTypes.FindByUID(m_batchTypeUID))
        m_documentRegistrationParameters = type->DocumentRegistrationParameters;
    m_imageServices = PageImageLibrary::ImageServices();

    if (mode == ImageAdderMode::Replace) {
        PY_ASSERT(workspace->GetSelectionType() == ItemType::Page);
        CWorkspaceItemArray selection;
        workspace->GetSelection(selection);
        PY_ASSERT(!selection.IsEmpty());
        // The selection is copied now, so a later change of it does not alter which pages are
        // replaced, nor their order.
        for (CWorkspaceItem* page : selection) {
            PY_ASSERT(page->GetType() == ItemType::Page);
            m_selectedPages.Add(page);
            m_heldItems.AddLocked(page);
        }
        return;
    }

    CWorkspaceItem* target = workspace->GetSelectedEnd(nullptr, true);
    // A selected batch that is not the active one gives way to the active batch. If there is none,
    // no target is set, and the first page makes NeedNewBatch ask for a batch.
    if (target && target->GetType() == ItemType::Batch && target != workspace->GetActiveBatch())
        target = workspace->GetActiveBatch();
    if (!target)
        return;
    // Applies only when the batch itself is the target; a document or page inside such a batch is
    // accepted.
    if (target->GetType() == ItemType::Batch && IsRestrictedRescanBatch(target))
        GenerateCheck(u"ERR_PY_MODIFY_QV_BATCH"_s);
    // Appending goes to the end of the batch, whatever was selected in it. In a restricted rescan
    // batch the target stays at the selected item.
    if (mode == ImageAdderMode::Append && !IsRestrictedRescanBatch(target)) {
        CBatch* batch = target->GetBatch();
        target = batch->HasChildren() ? batch->Last() : batch;
    }
    SetTarget(target);
}

CImageAdder::~CImageAdder() = default;

void CImageAdder::AddFiles(const CArray<CUnicodeString>& files, bool move)
{
    CArray<CScannedFile> unknown;
    for (const CUnicodeString& path : files)
        unknown.Add({path, {}});
    AddFiles(unknown, move ? CImageFilePipeline::TTransfer::Move : CImageFilePipeline::TTransfer::Copy);
}

void CImageAdder::AddScannedFiles(const CArray<CScannedFile>& files)
{
    AddFiles(files, CImageFilePipeline::TTransfer::Take);
}

void CImageAdder::AddFiles(const CArray<CScannedFile>& files, CImageFilePipeline::TTransfer transfer)
{
    if (m_cancelled || files.IsEmpty())
        return;
    // Files already done by earlier calls stay in the count: 3 done and 5 new files give 8. When
    // replacing, the unit is the page, so the pages still to be replaced are counted instead of
    // the files.
    m_total = m_doneCount + (m_mode == ImageAdderMode::Replace ? m_selectedPages.GetSize() : files.GetSize());
    // Only copied files are not grouped. They report progress as they are done, whereas groups
    // report it after their save, and copied pages are saved once at the end.
    m_grouped = transfer != CImageFilePipeline::TTransfer::Copy;
    ReportProgress();

    const CWorkspace::CImportScope import(*m_workspace);
    CImageFilePipeline pipeline(*m_workspace, *this, false, true);
    // A page a scanner has just written is not read back.
    CArray<CUnicodeString> unknown;
    for (const CScannedFile& file : files)
        if (file.Page.Width <= 0 || file.Page.Height <= 0)
            unknown.Add(file.Path);
    pipeline.ReadAhead(unknown, transfer);
    // Files to move or handed over are saved in groups: one durable save for the pages of many files (their
    // files and folders synced together before it), and only then are the files to move removed. A crash
    // before the save leaves the files to move in place, to be imported by the next pass, and costs the
    // pages of the scanned files of the group, which no saved page names.
    int32_t groupFiles = 0;
    QElapsedTimer groupTime;
    const auto saveGroup = [&] {
        m_workspace->Save();
        if (m_grouped)
            ReportProgress();
        pipeline.RemoveOriginals(m_movedFiles);
        groupFiles = 0;
    };
    for (const CScannedFile& file : files) {
        // A program that is asked to end keeps what was added and leaves the other files where they are.
        if (m_cancelled || m_workspace->IsClosing())
            break;
        // The clock starts with the first file of a group. The limits are tested after a file has
        // been added, so one slow file can carry a group beyond the time limit.
        if (groupFiles++ == 0)
            groupTime.start();
        const CImageFilePipeline::COutcome outcome = pipeline.AddFile(file.Path, transfer, file.Page);
        // A file that yielded no page is not counted as done. In Replace mode AfterPage does the
        // counting, page by page.
        if (outcome.PageCount > 0 && m_mode != ImageAdderMode::Replace) {
            ++m_doneCount;
            if (!m_grouped)
                ReportProgress();
        }
        if (m_grouped && (groupFiles >= kMostFilesPerSave || groupTime.hasExpired(kMostMillisecondsPerSave)))
            saveGroup();
        if (!outcome.Go) {
            if (m_callback)
                m_callback->Hide();
            break;
        }
    }
    // Also reached after a break, so the pages of an unfinished group are saved when the import is
    // cancelled or stopped.
    if (m_grouped && groupFiles > 0)
        saveGroup();
    // The records of the files just removed are dropped from the workspace file.
    m_workspace->Save();
}

TDelivery CImageAdder::DeliverPage(const CImageFilePage& page)
{
    // Without a fixed source name each page records its own file and its index in that file.
    if (m_sourceName.isEmpty()) {
        m_sourceText = page.SourcePath;
        m_sourcePageIndex = page.SourceIndex;
    }
    // A page without a raw id (-1) gets the index 0, whatever RawIndex holds.
    if (m_mode != ImageAdderMode::Replace)
        return AddPage(page.RawId, page.RawId == -1 ? 0 : page.RawIndex, page.PageId, {page.Processed, page.Decoded})
                   ? Added
                   : Dropped;

    // m_selectedPages works as a queue. With two pages selected, the first delivery returns Added;
    // the second empties the queue, cancels scanning and returns AddedAndStop. A delivery after
    // that would break the assertion.
    PY_ASSERT(!m_selectedPages.IsEmpty());
    CPage* replaced = CheckedCast<CPage>(m_selectedPages[0]);
    {
        // The inner block ends the undo group before the bookkeeping, so each replaced page is a
        // group of its own.
        CUndoGroupGuard group(m_workspace->UndoStack);
        replaced->SetRawID(page.RawId, page.RawIndex, page.PageId, CPageSourceInfo(m_sourceText, m_sourcePageIndex),
                           -1);
    }
    m_pageReferences.Add(replaced->GetItemKey());
    m_selectedPages.DeleteAt(0);
    m_firstPage = false;
    if (!m_selectedPages.IsEmpty())
        return Added;
    StopScanning();
    return AddedAndStop;
}

bool CImageAdder::AfterPage()
{
    if (!m_cancelled && m_scriptStops.OperatorStopped()) {
        Cancel();
        StopScanning();
    }
    // Pumping handles messages that can cancel the import or close the program, so both states are
    // read after it, in the return statement.
    PumpMessages();
    if (m_mode == ImageAdderMode::Replace) {
        ++m_doneCount;
        if (!m_grouped)
            ReportProgress();
    }
    return !m_cancelled && !m_workspace->IsClosing();
}

TFailure CImageAdder::OnFailure(const CUnicodeString& path, const CUnicodeString& failure)
{
    const CUnicodeString question = Messages::Format(u"MSG_PY_FAIL_IMAGE_LOADING"_s, {path, failure});
    const auto ask = [&] { return AskOnError(question); };
    // When m_passedOver is set it receives the question together with `ask`, so it decides whether
    // the question is put at all.
    const int32_t answer = m_passedOver ? m_passedOver->Answer(path, question, ask) : ask();
    if (answer == AbortRetryIgnore::Retry)
        return Retry;
    // An answer other than Retry or Abort skips the page and goes on while work is left. Abort, or
    // nothing left outside Replace mode, cancels scanning and stops.
    if (answer != AbortRetryIgnore::Abort && (m_mode == ImageAdderMode::Replace || m_doneCount < m_total)) {
        if (!m_grouped)
            ReportProgress();
        return SkipPage;
    }
    StopScanning();
    return Stop;
}

// Returns false when the page is not used, either because it is a separator to be deleted or
// because there is no place for it; DeliverPage reports that as Dropped.
bool CImageAdder::AddPage(int32_t rawId, int32_t pageIndex, int32_t pageImageId, const CPageImageAtHand& image)
{
    // One undo group spans the new batch, the new document and the page, which belong to one step.
    CUndoGroupGuard group(m_workspace->UndoStack);
    const CSeparationOptions& options = m_separationOptions;

    bool separator = false;
    CUnicodeString foundBarcode;
    // Local means the barcode search here, and Remote the empty-page test. This is the only step
    // that looks at the image, and NeedsPagePixels repeats its conditions, so the two must change
    // together.
    if (m_mode == ImageAdderMode::Append && options.DocSeparationType == DocSeparation::Event) {
        if (options.DocSeparationEvent == DocSeparationOn::Local) {
            // Goes in as the pattern to match and comes back as the text found, which becomes the
            // barcode of the new document.
            foundBarcode = options.BarcodeValue;
            separator = FindPageBarcode(rawId, pageIndex, pageImageId, options.BarcodeType, foundBarcode, image);
            if (!separator)
                foundBarcode.clear();
        } else if (options.DocSeparationEvent == DocSeparationOn::Remote) {
            separator = IsEmptyPage(rawId, pageIndex, pageImageId, options.EmptyPageDetection, image);
        }
    }

    // The pending flags are only set here, never cleared, so what an earlier dropped separator
    // asked for still holds.
    if (NeedNewBatch())
        m_newBatchPending = true;
    if ((!m_target || !IsRestrictedRescanBatch(m_target)) && NeedNewDocument(separator)) {
        m_newDocumentPending = true;
        m_documentBarcode = foundBarcode;
    }
    // The next page is no separator, but it finds m_newDocumentPending set and gets a document
    // with this page's barcode. Two separators in a row lead to one document, with the barcode of
    // the second.
    if (separator && options.DeleteSeparationPages) {
        // The separator is dropped; the next page starts the document it announced.
        m_firstPage = false;
        return false;
    }

    bool batchMade = false;
    CBatch* previousBatch = nullptr;
    if (m_newBatchPending) {
        // Happens when the page limit of a batch is reached in the middle of a document: a second
        // document with the same barcode takes the remaining pages. The barcode must be read
        // before m_target moves to the new batch.
        if (!m_firstPage && !m_newDocumentPending && m_target) {
            // The running document goes on in the new batch.
            if (const CDocument* document = GetEnclosingDocument(m_target)) {
                m_newDocumentPending = true;
                m_documentBarcode = document->GetBarcode();
            }
        }
        // The new batch follows the batch of the target or, without a target, the last batch; in
        // an empty workspace there is none to follow.
        previousBatch = m_target ? m_target->GetBatch()
                                 : (m_workspace->HasChildren() ? CheckedCast<CBatch>(m_workspace->Last()) : nullptr);
        // Read before AddBatch, which may change the active batch.
        const bool previousWasActive = previousBatch == m_workspace->GetActiveBatch();
        CBatch* batch = m_workspace->AddBatch(previousBatch, m_workspace->AllocateBatchItemID(), m_batchTypeUID, -1,
                                              false, {}, nullptr, {}, {}, nullptr, nullptr, true);
        // Cleared first, so that when no batch is made the page does not land in the old one but
        // ends at the check for a missing target below.
        m_target = nullptr;
        if (batch) {
            SetTarget(batch);
            batchMade = previousWasActive;
        }
    }

    bool documentMade = false;
    if (m_newDocumentPending && m_target) {
        CWorkspaceItem* parent = m_target->Parent();
        // From a page inside a document, the new document goes behind that document, since
        // documents are not nested. A page directly in its batch is itself the place to insert
        // after, and a batch takes the document as its last child.
        CWorkspaceItem* insertion = parent->GetType() == ItemType::Document ? parent : m_target;
        CBatch* batch = m_target->GetBatch();
        CWorkspaceItem* place = insertion;
        bool inside = false;
        if (insertion->GetType() == ItemType::Batch)
            PlaceAsLastChild(insertion, place, inside);
        CDocument* document = batch->AddDocument(place, inside, false, m_documentBarcode, options.DocumentPriority,
                                                 &m_documentRegistrationParameters, {}, {}, -1, {}, {});
        m_documentBarcode.clear();
        if (document) {
            SetTarget(document);
            documentMade = true;
        }
    }

    if (!m_target) {
        // The page has nowhere to go, so scanning is cancelled. An exception from that is
        // swallowed, and the caller still gets the plain false.
        try {
            StopScanning();
        } catch (const CException&) {
        }
        return false;
    }

    CWorkspaceItem* place = m_target;
    bool inside = false;
    // A batch takes the page as its last child, and so does a document that was just made or that
    // is the target after the first page. A document that is the target of the first page is
    // different: the page goes behind it, not into it, unless the batch is a restricted rescan
    // batch. When the target is a page, the new one follows it.
    if (m_target->GetType() == ItemType::Batch || (m_target->GetType() == ItemType::Document &&
                                                   (!m_firstPage || documentMade || IsRestrictedRescanBatch(m_target))))
        PlaceAsLastChild(m_target, place, inside);
    CBatch* batch = m_target->GetBatch();
    CPage* page = batch->AddPage(place, inside, rawId, pageIndex, pageImageId,
                                 CPageSourceInfo(m_sourceText, m_sourcePageIndex), -1, -1, false);
    if (page) {
        SetTarget(page);
        m_pageReferences.Add(page->GetItemKey());
        SelectNewPage(page, batchMade, previousBatch);
    }

    group.Close();
    // Reset only after the undo group is closed, so an exception before this point leaves the
    // requests pending.
    m_newBatchPending = false;
    m_newDocumentPending = false;
    m_firstPage = false;
    return true;
}

void CImageAdder::SelectNewPage(CPage* page, bool followBatch, CBatch* previousBatch)
{
    // While a workspace callback is busy the selection stays as it is.
    if (m_workspace->IsCallbackBusy())
        return;
    CBatch* batch = page->GetBatch();
    // Without a previous batch there is no type to differ from, so the new batch counts as being
    // of the same type.
    const bool sameType = !previousBatch || previousBatch->GetTypeUID(false) == batch->GetTypeUID(false);
    // The selection follows into a new batch only if the old one was active and has the same type.
    // Otherwise it moves only within the active batch, so pages added elsewhere do not pull the
    // operator away.
    if ((followBatch && sameType) || batch == m_workspace->GetActiveBatch())
        m_workspace->SelectItem(page, false, false);
}

bool CImageAdder::NeedNewBatch() const
{
    if (!m_target)
        return true;
    // A batch with a task takes all its pages itself, and only appending splits batches.
    if (m_target->GetBatch()->QVTaskID != -1 || m_mode != ImageAdderMode::Append)
        return false;
    const int32_t separation = m_separationOptions.BatchSeparationType;
    if (separation != BatchSeparation::Never && m_firstPage)
        return true;
    if (separation == BatchSeparation::EveryNPages) {
        PY_ASSERT(m_separationOptions.PagesInBatchCount >= 1);
        // Counted before the page is added: with a limit of 10, the eleventh page finds 10 pages
        // and opens the next batch.
        return m_target->GetBatch()->GetPageCount() >= m_separationOptions.PagesInBatchCount;
    }
    return false;
}

bool CImageAdder::NeedNewDocument(bool separator) const
{
    if (m_mode != ImageAdderMode::Append)
        return false;
    const int32_t separation = m_separationOptions.DocSeparationType;
    // The first page starts a document under each separation type but Never, so OnePerBatch gets
    // its first document here.
    if (separation != DocSeparation::Never && m_firstPage)
        return true;
    switch (separation) {
    case DocSeparation::Never:
    // Later documents of OnePerBatch come from AddPage, which carries the running document on into
    // each new batch.
    case DocSeparation::OnePerBatch:
        return false;
    case DocSeparation::EveryNPages: {
        PY_ASSERT(m_separationOptions.PagesInDocCount >= 1);
        const CWorkspaceItem* parent = m_target ? m_target->Parent() : nullptr;
        // Only pages inside a document are counted. With a limit of 2, the third page finds two
        // children and starts a new document; a page directly in its batch never triggers this.
        return parent && parent->GetType() == ItemType::Document &&
               CountChildren(parent) >= m_separationOptions.PagesInDocCount;
    }
    case DocSeparation::Event:
        return separator && (m_separationOptions.DocSeparationEvent == DocSeparationOn::Local ||
                             m_separationOptions.DocSeparationEvent == DocSeparationOn::Remote);
    default:
        PY_INTERNAL_ERROR();
    }
}

bool CImageAdder::IsRestrictedRescanBatch(const CWorkspaceItem* item) const
{
    // Such a batch has a task (QVTaskID is not -1) but is not to be rescanned as a whole. It gets
    // no new documents, and pages are added only from a document or page selected in it.
    const CBatch* batch = item->GetBatch();
    return batch->QVTaskID != -1 && !batch->NeedRescanEntirely;
}

void CImageAdder::SetTarget(CWorkspaceItem* item)
{
    // Both the constructor and AddPage set a new target through here, so that it is entered in
    // m_heldItems as well.
    m_target = item;
    m_heldItems.AddLocked(item);
}

void CImageAdder::ReportProgress()
{
    // The remainder is kept from going below zero: 5 done of a total of 4 is shown as 0 left.
    if (m_callback)
        m_callback->ShowProgress(m_doneCount, std::max(m_total - m_doneCount, 0));
}

int32_t CImageAdder::AskOnError(const CUnicodeString& text)
{
    // Without a callback nobody can be asked, so a failure counts as Abort and ends the import,
    // unless m_passedOver gives another answer.
    return m_callback ? m_callback->AskOnError(text) : int32_t(AbortRetryIgnore::Abort);
}

void CImageAdder::PumpMessages()
{
    if (m_callback)
        m_callback->PumpMessages();
}

void CImageAdder::StopScanning()
{
    m_workspace->CancelScanning();
}

bool CImageAdder::ProcessesPages() const
{
    const CImageProcessingOptions& options = m_imageProcessingOptions;
    // Converting to black and white counts as processing even when no other option is on.
    return options.Despeckle || options.Deskew || options.RotateImages || options.ConvertToBW;
}

bool CImageAdder::NeedsPagePixels() const
{
    const CSeparationOptions& options = m_separationOptions;
    return m_mode == ImageAdderMode::Append && options.DocSeparationType == DocSeparation::Event &&
           (options.DocSeparationEvent == DocSeparationOn::Local ||
            options.DocSeparationEvent == DocSeparationOn::Remote);
}

CPtr<Image::IImage> CImageAdder::ProcessPage(const Image::IImage& image)
{
    const CImageProcessingOptions& options = m_imageProcessingOptions;
    const CPtr<Image::ICreateDocumentMode> mode = PageImageLibrary::CreateDocumentMode();
    mode->SetModeFlags(Image::CDO_DocumentOptions,
                       Image::CDF_Process | (options.ConvertToBW ? Image::CDF_ConvertToBlackWhite : 0u));
    mode->SetDeskew(DeskewFlags(options));
    mode->SetRotation(RotationDegrees(options));
    // Despeckling is requested by a region, here the whole image; without the option no region is
    // added.
    if (options.Despeckle)
        mode->AddRegion(PageImageLibrary::Region(image.GetImageInfo().ImageRect()));
    // One image goes in, so the first page of the created document is the result.
    return m_imageServices->CreateDocument(image, *mode, {}, 0)->GetPage(0);
}
