#include "ImagesImport/ImageAdder.h"

#include "ImagesImport/BarcodeSeparation.h"
#include "ImagesImport/EmptyPageDetection.h"
#include "ImagesImport/ImageFiles.h"
#include "ImagesImport/PageProcessCallback.h"
#include "Platform/Image/ImageErrors.h"
#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Shared/Setup.h"
#include "Shared/WorkspaceFiles.h"
#include "Workspace/Batch.h"
#include "Workspace/BatchType.h"
#include "Workspace/Document.h"
#include "Workspace/ImageFileAdder.h"
#include "Workspace/Page.h"
#include "Workspace/PageImageLibrary.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceCallback.h"

using namespace Qt::StringLiterals;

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
    int32_t flags = Image::DS_All;
    if (!options.DeskewBySeparators)
        flags &= ~Image::DS_ByLines;
    if (!options.DeskewBySquares)
        flags &= ~Image::DS_ByBlackSquares;
    return flags;
}

int32_t RotationDegrees(const CImageProcessingOptions& options)
{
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
      m_imageProcessingOptions(imageProcessingOptions), m_mode(mode), m_sourceName(sourceName),
      m_sourceText(sourceName)
{
    PY_ASSERT(workspace);
    m_batchTypeUID = workspace->GetCurrentBatchTypeUID();
    if (const CBatchType* type = workspace->BatchTypes.FindByUID(m_batchTypeUID))
        m_documentRegistrationParameters = type->DocumentRegistrationParameters;
    m_imageServices = PageImageLibrary::ImageServices();

    if (mode == ImageAdderMode::Replace) {
        PY_ASSERT(workspace->GetSelectionType() == ItemType::Page);
        CWorkspaceItemArray selection;
        workspace->GetSelection(selection);
        PY_ASSERT(!selection.IsEmpty());
        for (CWorkspaceItem* page : selection) {
            PY_ASSERT(page->GetType() == ItemType::Page);
            m_selectedPages.Add(page);
            m_heldItems.AddLocked(page);
        }
        return;
    }

    CWorkspaceItem* target = workspace->FindLastSelected();
    if (target && target->GetType() == ItemType::Batch && target != workspace->GetActiveBatch())
        target = workspace->GetActiveBatch();
    if (!target)
        return;
    if (target->GetType() == ItemType::Batch && IsRestrictedRescanBatch(target))
        GenerateCheck(u"ERR_PY_MODIFY_QV_BATCH"_s);
    if (mode == ImageAdderMode::Append && !IsRestrictedRescanBatch(target)) {
        CBatch* batch = target->GetBatch();
        target = batch->HasChildren() ? batch->Last() : batch;
    }
    SetTarget(target);
}

CImageAdder::~CImageAdder() = default;

void CImageAdder::AddFiles(const CArray<CUnicodeString>& files, bool move)
{
    if (m_cancelled || files.IsEmpty())
        return;
    m_splitA3Pages = CSetup<bool>(u"Shell/Batch"_s, u"SplitA3Page"_s, false).Get();
    const int32_t total =
        m_doneCount + (m_mode == ImageAdderMode::Replace ? m_selectedPages.GetSize() : files.GetSize());
    ReportProgress(total);

    CArray<CUnicodeString> filesToRemove;
    for (const CUnicodeString& path : files) {
        if (m_cancelled)
            break;
        bool complete = false;
        const bool go = AddFile(path, total, complete);
        if (move && complete)
            filesToRemove.Add(path);
        if (!go) {
            if (m_callback)
                m_callback->Hide();
            break;
        }
    }
    m_workspace->Save();

    // The pages are in the saved workspace: only now are the files given to the adder removed.
    for (const CUnicodeString& path : filesToRemove) {
        RemoveHandedOverFile(path);
        if (!FileSystem::Exists(path))
            m_movedFiles.Add(path);
    }
}

bool CImageAdder::AddFile(const CUnicodeString& path, int32_t total, bool& complete)
{
    complete = false;
    const int32_t kind = IsRegularFile(path) ? m_imageServices->GetFileKind(path) : int32_t(Image::FK_NotImage);
    int32_t pages = 1;
    if (kind == Image::FK_MultiPage) {
        pages = m_imageServices->OpenImageFile(path, 0)->GetPageCount();
        if (pages == 0)
            return true;
    }

    int32_t rawId = -1;
    // The page identifier not yet handed to a page; failures free it.
    int32_t pageImageId = -1;
    bool placed = false;
    bool result = true;
    bool anyFailed = false;
    int32_t pagesHandled = 0;
    const auto freePageImageId = [&] {
        if (pageImageId != -1)
            m_workspace->FreePageID(pageImageId);
        pageImageId = -1;
    };

    // An A3 page whose first half is in the workspace, and how it lies.
    CPtr<Image::IImage> splitImage;
    bool landscape = false;
    for (int32_t i = 0; i < pages && !m_cancelled;) {
        bool placingFailed = false;
        try {
            if (!splitImage) {
                if (kind == Image::FK_NotImage) {
                    // The library's own reason when it has one; a file that is no regular file is not opened.
                    if (IsRegularFile(path))
                        m_imageServices->OpenImageFile(path, 0);
                    Image::ThrowImageFileError(path, u"ERR_IMAGE_UNKNOWN_FORMAT"_s);
                }
                if (kind == Image::FK_MultiPage) {
                    pageImageId = m_workspace->AllocatePageID();
                    const CUnicodeString rawPath = GetWorkspaceItemFilePath(rawId, PageFileRaw);
                    m_imageServices->OpenImageFile(placed ? rawPath : path, 0)->GetPage(i);
                    if (!placed) {
                        // Placed at the first page that reads, so that no page refers to a raw file never made.
                        rawId = m_workspace->AllocateRawImageID(1);
                        placingFailed = true;
                        try {
                            PlaceFile(path, GetWorkspaceItemFilePath(rawId, PageFileRaw));
                        } catch (...) {
                            m_workspace->ReleaseRawImage(rawId);
                            rawId = -1;
                            throw;
                        }
                        placingFailed = false;
                        placed = true;
                    }
                } else if (!placed) {
                    pageImageId = m_workspace->AllocatePageID();
                    placingFailed = true;
                    PlaceFile(path, GetWorkspaceItemFilePath(pageImageId, PageFileImage));
                    placingFailed = false;
                    placed = true;
                }
            }
            if (m_sourceName.isEmpty()) {
                m_sourceText = path;
                m_sourcePageIndex = i;
            }

            if (!splitImage && m_splitA3Pages && IsA3Page(rawId, i, pageImageId, landscape)) {
                splitImage = LoadPageImage(rawId, i, pageImageId);
                SaveA3Half(*splitImage, pageImageId, landscape, true);
                const int32_t firstId = pageImageId;
                const bool go = DeliverPage(-1, -1, pageImageId);
                pageImageId = -1;
                // The halves are cut from the image in memory; a retry goes on with the second one.
                if (rawId == -1)
                    RemoveFileIgnoreErrors(GetWorkspaceItemFilePath(firstId, PageFileImage));
                if (!go) {
                    result = false;
                    break;
                }
                PumpMessages();
                if (m_cancelled)
                    break;
                if (m_mode == ImageAdderMode::Replace) {
                    ++m_doneCount;
                    ReportProgress(total);
                }
            }
            if (splitImage) {
                pageImageId = m_workspace->AllocatePageID();
                SaveA3Half(*splitImage, pageImageId, landscape, false);
                const bool go = DeliverPage(-1, -1, pageImageId);
                pageImageId = -1;
                splitImage = nullptr;
                if (!go) {
                    ++pagesHandled;
                    result = false;
                    break;
                }
            } else if (!NeedsProcessing()) {
                const bool go = DeliverPage(rawId, i, pageImageId);
                pageImageId = -1;
                if (!go) {
                    ++pagesHandled;
                    result = false;
                    break;
                }
            } else {
                ProcessPageImage(*LoadPageImage(rawId, i, pageImageId), pageImageId);
                const int32_t processedId = pageImageId;
                const bool go = DeliverPage(-1, -1, pageImageId);
                pageImageId = -1;
                if (rawId == -1)
                    RemoveFileIgnoreErrors(GetWorkspaceItemFilePath(processedId, PageFileImage));
                if (!go) {
                    ++pagesHandled;
                    result = false;
                    break;
                }
            }

            ++pagesHandled;
            PumpMessages();
            if (m_mode == ImageAdderMode::Replace) {
                ++m_doneCount;
                ReportProgress(total);
            }
            ++i;
        } catch (const CException& exception) {
            const CUnicodeString text =
                Messages::Format(u"MSG_PY_FAIL_IMAGE_LOADING"_s, {path, exception.GetMessage()});
            const int32_t answer = AskOnError(text);
            if (answer == AbortRetryIgnore::Retry) {
                // A single image already placed keeps its file for the next try.
                if (kind == Image::FK_MultiPage || !placed)
                    freePageImageId();
                continue;
            }
            freePageImageId();
            splitImage = nullptr;
            anyFailed = true;
            if (answer == AbortRetryIgnore::Abort) {
                StopScanning();
                result = false;
                break;
            }
            if (m_mode != ImageAdderMode::Replace && m_doneCount >= total) {
                StopScanning();
                result = false;
                break;
            }
            ReportProgress(total);
            if (placingFailed)
                break;
            ++i;
        }
    }

    if (rawId != -1)
        m_workspace->ReleaseRawImage(rawId);
    if (m_mode != ImageAdderMode::Replace) {
        ++m_doneCount;
        ReportProgress(total);
    }
    complete = !anyFailed && pagesHandled == pages;
    return result;
}

void CImageAdder::PlaceFile(const CUnicodeString& source, const CUnicodeString& destination)
{
    // Copied even when the file is to be moved: the source is removed only once its pages are in the
    // saved workspace, so that a failure never loses it.
    FileSystem::CreateFolder(FileSystem::GetDrivePath(destination));
    CopyFileKeepWritable(destination, source);
}

bool CImageAdder::DeliverPage(int32_t rawId, int32_t pageIndex, int32_t pageImageId)
{
    if (m_mode == ImageAdderMode::Replace) {
        PY_ASSERT(!m_selectedPages.IsEmpty());
        CPage* page = CheckedCast<CPage>(m_selectedPages[0]);
        {
            CUndoGroupGuard group(m_workspace->UndoStack);
            page->SetRawID(rawId, pageIndex, pageImageId, CPageSourceInfo(m_sourceText, m_sourcePageIndex), -1);
        }
        m_pageReferences.Add(page->GetItemKey());
        m_selectedPages.DeleteAt(0);
        if (rawId != -1)
            m_workspace->AddRawImageRef(rawId);
        m_firstPage = false;
        if (m_selectedPages.IsEmpty()) {
            StopScanning();
            return false;
        }
        return true;
    }

    if (!AddPage(rawId, rawId == -1 ? 0 : pageIndex, pageImageId))
        m_workspace->FreePageID(pageImageId);
    else if (rawId != -1)
        m_workspace->AddRawImageRef(rawId);
    return true;
}

bool CImageAdder::AddPage(int32_t rawId, int32_t pageIndex, int32_t pageImageId)
{
    CUndoGroupGuard group(m_workspace->UndoStack);
    const CSeparationOptions& options = m_separationOptions;

    bool separator = false;
    CUnicodeString foundBarcode;
    if (m_mode == ImageAdderMode::Append && options.DocSeparationType == DocSeparation::Event) {
        if (options.DocSeparationEvent == DocSeparationOn::Local) {
            foundBarcode = options.BarcodeValue;
            separator = FindPageBarcode(rawId, pageIndex, pageImageId, options.BarcodeType, foundBarcode);
            if (!separator)
                foundBarcode.clear();
        } else if (options.DocSeparationEvent == DocSeparationOn::Remote) {
            separator = IsEmptyPage(rawId, pageIndex, pageImageId, options.EmptyPageDetection);
        }
    }

    if (NeedNewBatch())
        m_newBatchPending = true;
    if ((!m_target || !IsRestrictedRescanBatch(m_target)) && NeedNewDocument(separator)) {
        m_newDocumentPending = true;
        m_documentBarcode = foundBarcode;
    }
    if (separator && options.DeleteSeparationPages) {
        // The separator is dropped; the next page starts the document it announced.
        m_firstPage = false;
        return false;
    }

    bool batchMade = false;
    CBatch* previousBatch = nullptr;
    if (m_newBatchPending) {
        if (!m_firstPage && !m_newDocumentPending && m_target) {
            // The running document goes on in the new batch.
            if (const CDocument* document = GetEnclosingDocument(m_target)) {
                m_newDocumentPending = true;
                m_documentBarcode = document->GetBarcode();
            }
        }
        previousBatch = m_target ? m_target->GetBatch()
                                 : (m_workspace->HasChildren() ? CheckedCast<CBatch>(m_workspace->Last()) : nullptr);
        const bool previousWasActive = previousBatch == m_workspace->GetActiveBatch();
        CBatch* batch = m_workspace->AddBatch(previousBatch, m_workspace->AllocateBatchItemID(), m_batchTypeUID, -1,
                                              false, {}, nullptr, {}, {}, nullptr, nullptr, true);
        m_target = nullptr;
        if (batch) {
            SetTarget(batch);
            batchMade = previousWasActive;
        }
    }

    bool documentMade = false;
    if (m_newDocumentPending && m_target) {
        CWorkspaceItem* parent = m_target->Parent();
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
        try {
            StopScanning();
        } catch (const CException&) {
        }
        return false;
    }

    CWorkspaceItem* place = m_target;
    bool inside = false;
    if (m_target->GetType() == ItemType::Batch ||
        (m_target->GetType() == ItemType::Document &&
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
    m_newBatchPending = false;
    m_newDocumentPending = false;
    m_firstPage = false;
    return true;
}

void CImageAdder::SelectNewPage(CPage* page, bool followBatch, CBatch* previousBatch)
{
    if (m_workspace->IsCallbackBusy())
        return;
    CBatch* batch = page->GetBatch();
    const bool sameType = !previousBatch || previousBatch->GetTypeUID(false) == batch->GetTypeUID(false);
    if ((followBatch && sameType) || batch == m_workspace->GetActiveBatch())
        m_workspace->SelectItem(page, false, false);
}

bool CImageAdder::NeedNewBatch() const
{
    if (!m_target)
        return true;
    if (m_target->GetBatch()->QVTaskID != -1 || m_mode != ImageAdderMode::Append)
        return false;
    const int32_t separation = m_separationOptions.BatchSeparationType;
    if (separation != BatchSeparation::Never && m_firstPage)
        return true;
    if (separation == BatchSeparation::EveryNPages) {
        PY_ASSERT(m_separationOptions.PagesInBatchCount >= 1);
        return m_target->GetBatch()->GetPageCount() >= m_separationOptions.PagesInBatchCount;
    }
    return false;
}

bool CImageAdder::NeedNewDocument(bool separator) const
{
    if (m_mode != ImageAdderMode::Append)
        return false;
    const int32_t separation = m_separationOptions.DocSeparationType;
    if (separation != DocSeparation::Never && m_firstPage)
        return true;
    switch (separation) {
    case DocSeparation::Never:
    case DocSeparation::OnePerBatch:
        return false;
    case DocSeparation::EveryNPages: {
        PY_ASSERT(m_separationOptions.PagesInDocCount >= 1);
        const CWorkspaceItem* parent = m_target ? m_target->Parent() : nullptr;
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
    const CBatch* batch = item->GetBatch();
    return batch->QVTaskID != -1 && !batch->NeedRescanEntirely;
}

void CImageAdder::SetTarget(CWorkspaceItem* item)
{
    m_target = item;
    m_heldItems.AddLocked(item);
}

void CImageAdder::ReportProgress(int32_t total)
{
    if (m_callback)
        m_callback->ShowProgress(m_doneCount, std::max(total - m_doneCount, 0));
}

int32_t CImageAdder::AskOnError(const CUnicodeString& text)
{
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

bool CImageAdder::NeedsProcessing() const
{
    const CImageProcessingOptions& options = m_imageProcessingOptions;
    return options.Despeckle || options.Deskew || options.RotateImages || options.ConvertToBW;
}

CPtr<Image::IImageDocument> CImageAdder::OpenPageFile(int32_t rawId, int32_t pageImageId) const
{
    if (rawId != -1)
        return m_imageServices->OpenImageFile(GetWorkspaceItemFilePath(rawId, PageFileRaw), 0);
    return m_imageServices->OpenImageFile(GetWorkspaceItemFilePath(pageImageId, PageFileImage),
                                          Image::OF_SingleImage);
}

bool CImageAdder::IsA3Page(int32_t rawId, int32_t pageIndex, int32_t pageImageId, bool& landscape) const
{
    return ::IsA3Page(OpenPageFile(rawId, pageImageId)->GetPageInfo(rawId != -1 ? pageIndex : 0), landscape);
}

CPtr<Image::IImage> CImageAdder::LoadPageImage(int32_t rawId, int32_t pageIndex, int32_t pageImageId) const
{
    return OpenPageFile(rawId, pageImageId)->GetPage(rawId != -1 ? pageIndex : 0);
}

void CImageAdder::SaveA3Half(const Image::IImage& image, int32_t pageImageId, bool landscape, bool first)
{
    Image::CRect rect = image.GetImageInfo().ImageRect();
    if (landscape) {
        const int32_t middle = (rect.Left + rect.Right) / 2;
        (first ? rect.Right : rect.Left) = middle;
    } else {
        const int32_t middle = (rect.Top + rect.Bottom) / 2;
        (first ? rect.Bottom : rect.Top) = middle;
    }
    const CPtr<Image::IImage> half =
        m_imageServices->ApplyModification(image, *PageImageLibrary::ImageModification(rect));
    WriteProcessedImage(*half, pageImageId);
}

void CImageAdder::ProcessPageImage(const Image::IImage& image, int32_t pageImageId)
{
    const CImageProcessingOptions& options = m_imageProcessingOptions;
    const CPtr<Image::ICreateDocumentMode> mode = PageImageLibrary::CreateDocumentMode();
    mode->SetModeFlags(Image::CDO_DocumentOptions,
                       Image::CDF_Process | (options.ConvertToBW ? Image::CDF_ConvertToBlackWhite : 0u));
    mode->SetDeskew(DeskewFlags(options));
    mode->SetRotation(RotationDegrees(options));
    if (options.Despeckle)
        mode->AddRegion(PageImageLibrary::Region(image.GetImageInfo().ImageRect()));
    const CPtr<Image::IImage> result = m_imageServices->CreateDocument(image, *mode, {}, 0)->GetPage(0);
    WriteProcessedImage(*result, pageImageId);
}

void CImageAdder::WriteProcessedImage(const Image::IImage& image, int32_t pageImageId)
{
    PageImageLibrary::WriteImageFile(
        *m_imageServices, GetWorkspaceItemFilePath(pageImageId, PageFileProcessed), image,
        *PageImageLibrary::SaveParams(*m_imageServices, Image::FF_Tiff,
                                      PageImageLibrary::TiffCompression(image.GetColorType())));
}
