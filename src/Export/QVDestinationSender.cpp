/*
 * Sends a local batch to a server through one session, either into a new or earlier server batch
 * or into the batch of a rescan task. The constructor fixes the route, Begin finds or creates the
 * server batch, and Prepare opens it and loads its document ids. Then, item by item, BeginItem
 * clears the item's state, ExportPage queues page records with temporary files, and EndItem picks
 * a server document and uploads the queue. Finish closes what was opened. After a failure
 * AbandonItem takes back the current item, and Reset lets go of the batch, the task and the
 * session's work.
 */
#include "Export/QVDestinationSender.h"

#include "Export/ImageSaver.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/TempFile.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Server/ServerLogin.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace
{
[[noreturn]] void LostDestination()
{
    GenerateCheck(u"ERR_PY_LOST_PREV_EXPORT_DESTINATION"_s);
}

CArray<CStringPair> CopyRegistrationValues(const CRegistrationParams& params)
{
    CArray<CStringPair> pairs;
    for (const CRegistrationParam& param : params)
        pairs.Add({param.Name, param.Value});
    return pairs;
}

QSet<CUnicodeString> AttachmentNames(const CMap<CUnicodeString, int32_t>& attachments)
{
    QSet<CUnicodeString> names;
    for (int32_t p = attachments.GetFirstPosition(); p >= 0; p = attachments.GetNextPosition(p))
        names.insert(attachments.GetKeyAt(p));
    return names;
}

void RemoveValue(CArray<int32_t>& values, int32_t value)
{
    const int32_t index = values.Find(value);
    if (index >= 0)
        values.DeleteAt(index);
}

// Parses a whole decimal number; false for anything else.
bool ParseNumber(const CUnicodeString& text, int32_t& value)
{
    // QString::toInt accepts white space around a number, so " 12" would pass without the two
    // isSpace tests. A sign is still accepted, which is why the batch id is also tested for being
    // positive. On failure value is overwritten with 0, so callers must look at the result first.
    bool ok = false;
    value = text.toInt(&ok, 10);
    return ok && !text.isEmpty() && !text.front().isSpace() && !text.back().isSpace();
}
} // namespace

int32_t ToServerPriority(int32_t localPriority)
{
    // The shift by two turns 0 into -2, 2 into 0 and 4 into 2.
    PY_ASSERT(localPriority >= 0 && localPriority <= 4);
    return localPriority - 2;
}

CImageSavingOptions GetServerPageSavingOptions(const CImageSavingOptions& options, Image::TColorType pageColor)
{
    CImageSavingOptions adjusted = options;
    if (pageColor == Image::CT_Gray && adjusted.Color == ImageColor::Color)
        adjusted.Color = ImageColor::Gray;
    // A black-and-white page changes options only when they ask for colour or gray. Options that
    // already ask for black-and-white pass through as they are, format and codec included.
    if (pageColor == Image::CT_BlackWhite && adjusted.Color != ImageColor::BlackWhite) {
        // These formats are left for TIFF at best quality. With a custom-quality TIFF only the
        // Jpeg codec is exchanged, so the user's choice of format survives. The remaining
        // combinations keep their format and go to best quality.
        if (adjusted.Format == ImageFormat::Jpg || adjusted.Format == ImageFormat::J2k) {
            adjusted.Format = ImageFormat::Tif;
            adjusted.Quality = ImageQuality::Best;
        } else if (adjusted.Format == ImageFormat::Tif && adjusted.Quality == ImageQuality::Custom) {
            if (adjusted.Codec == ImageCodec::Jpeg)
                adjusted.Codec = ImageCodec::CCITT4Fax;
        } else {
            adjusted.Quality = ImageQuality::Best;
        }
        adjusted.Color = ImageColor::BlackWhite;
    }
    return adjusted;
}

int32_t GetServerBatchIdFromResultPath(const CUnicodeString& resultPath)
{
    // Both kinds of result path built here end with the batch id, so the last bar is the one that
    // counts: "QV: root/name|0|3|42" gives 42, even if the name holds a bar itself. A path ending
    // in "|0" or "|x" gives -1.
    const int bar = int(resultPath.lastIndexOf(u'|'));
    int32_t id = -1;
    if (bar < 0 || !ParseNumber(resultPath.mid(bar + 1), id) || id <= 0)
        return -1;
    return id;
}

CQVDestinationSender::CQVDestinationSender(CBatch* batch, const CQVExportOptions* options)
    : m_batch(batch), m_options(options)
{
    PY_ASSERT(batch && options);
    // The route is decided once, from a task id other than -1, and IsTask answers from this copy
    // from then on.
    m_taskRoute = batch->QVTaskID != -1;
    CProjectPathParts parts = SplitProjectPath(options->LocalProjectPath);
    m_serverRoot = GetServerRootFromUrl(parts.Address);
    // The project name is what follows the last slash of either kind. Without a slash the position
    // is -1, and the whole address becomes the name.
    const int separator = int(std::max(parts.Address.lastIndexOf(u'/'), parts.Address.lastIndexOf(u'\\')));
    m_projectName = parts.Address.mid(separator + 1);
    // The relative project path is required only without a task, because only that route opens a
    // project below.
    if (options->LocalProjectPath.isEmpty() || m_serverRoot.isEmpty() ||
        (!m_taskRoute && parts.RelativeProjectPath.isEmpty()))
        GenerateCheck(u"MSG_PY_BAD_PROJECT_PATH"_s);
    if (m_taskRoute)
        LoadServersAuth(parts.UserName, parts.Password);
    m_session = GetServerSession(m_serverRoot, parts.UserName, parts.Password);
    PY_ASSERT(m_session);
    m_session->CreateFileServiceClient();
    if (!m_taskRoute) {
        // A constructor that throws never gets its destructor run, and the caller has no object to
        // call Reset on, so the session's work must be released here.
        try {
            m_session->OpenProject(parts.RelativeProjectPath);
        } catch (...) {
            m_session->ReleaseCurrentWork();
            throw;
        }
    }
}

// Removes temporary files only. The server batch, the task and the session's work are let go by
// Finish or Reset, so one of them has to run before the sender is destroyed.
CQVDestinationSender::~CQVDestinationSender()
{
    DeleteTemporaryFiles();
}

void CQVDestinationSender::Begin(CUnicodeString& resultPath, CUnicodeString& itemToRemove)
{
    // A result path left by an earlier attempt marks the send as resumed. The task route is tested
    // first: there the flag does not choose the batch, it only keeps an existing result path and
    // makes Prepare skip its deletions.
    m_resumed = !resultPath.isEmpty();
    if (IsTask())
        BeginTask(resultPath);
    else if (m_resumed)
        BeginResumed(resultPath, itemToRemove);
    else
        BeginNew(resultPath);
}

void CQVDestinationSender::CheckServerBatch()
{
    // The id that comes back must be the one asked for; any other answer counts as a lost
    // destination.
    if (m_session->GetBatch(m_serverBatchId).id != m_serverBatchId)
        LostDestination();
}

void CQVDestinationSender::BeginTask(CUnicodeString& resultPath)
{
    if (m_batch->QVBatchID <= 0)
        LostDestination();
    m_serverBatchId = m_batch->QVBatchID;
    CheckServerBatch();
    // The task id is stored only after the task has opened, so Reset never postpones a task that
    // this sender did not open.
    if (!m_session->OpenTask(m_batch->QVTaskID))
        LostDestination();
    m_serverTaskId = m_batch->QVTaskID;
    if (resultPath.isEmpty()) {
        const CRescanTaskRecord task = m_session->GetTaskInfo(m_serverTaskId);
        // For task 7 of project 3 and batch 42 the path ends in "|7|3|42".
        resultPath =
            u"QV: %1/|%2|%3|%4"_s.arg(m_serverRoot).arg(m_serverTaskId).arg(task.projectId).arg(m_serverBatchId);
    }
}

void CQVDestinationSender::BeginResumed(const CUnicodeString& resultPath, CUnicodeString& itemToRemove)
{
    m_serverBatchId = GetServerBatchIdFromResultPath(resultPath);
    if (m_serverBatchId <= 0)
        LostDestination();
    CheckServerBatch();
    int32_t documentId = -1;
    // The id is cleared only once the document has really been deleted. In every other case the
    // caller keeps it, so a later attempt can try again. Empty text fails ParseNumber and asks the
    // server nothing.
    if (ParseNumber(itemToRemove, documentId) && m_session->DocumentExists(m_serverBatchId, documentId) &&
        TryDeleteServerDocument(documentId))
        itemToRemove.clear();
}

void CQVDestinationSender::BeginNew(CUnicodeString& resultPath)
{
    CServerBatchInfo info;
    info.name = m_options->BatchName.isEmpty() ? m_batch->GetName() : m_options->BatchName;
    info.batchTypeId = m_options->BatchTypeID != 0 ? m_session->GetBatchType(m_options->BatchTypeID).id : 0;
    info.priority = ToServerPriority(m_batch->GetPriority());
    info.description = m_options->BatchDescription;
    info.properties = CopyRegistrationValues(m_options->RegistrationValues);
    m_serverBatchId = m_session->AddNewBatch(info);
    // The server call signals failure with 0, while this class marks "no batch" with -1, so the
    // value is changed back before the error is raised.
    if (m_serverBatchId == 0) {
        m_serverBatchId = -1;
        LostDestination();
    }
    CheckServerBatch();
    const CUnicodeString location =
        FileSystem::MergePath(FileSystem::MergePath(m_serverRoot, m_projectName), info.name);
    // The path is handed out only after the batch has been confirmed, so a failed creation leaves
    // it empty and the next attempt starts anew. The 0 stands where BeginTask writes the task id.
    resultPath = u"QV: %1|0|%2|%3"_s.arg(location).arg(m_session->GetOpenProjectId()).arg(m_serverBatchId);
}

void CQVDestinationSender::Prepare()
{
    // The result is kept because Finish and Reset close the batch only if it was opened. The
    // document ids are loaded on every route, since MayStayOnServer and ChooseServerDocument rely
    // on them.
    m_batchOpened = m_session->OpenBatch(m_serverBatchId);
    m_session->GetDocuments(m_serverBatchId, m_serverDocumentIds);
    if (IsTask()) {
        if (m_resumed)
            return;
        CArray<CTaskDocumentInfo> taskDocuments;
        m_session->GetTaskDocuments(m_batch->QVTaskID, taskDocuments);
        if (taskDocuments.IsEmpty())
            return;
        // Collects the server ids that local documents still carry. With task documents 5, 6 and 7
        // and local ids 5 and 7, the loop below deletes 6 on the server and drops it from
        // m_serverDocumentIds. Unlike the clean-up of empty documents further down, a failed
        // deletion here stops the send.
        CArray<int32_t> localIds;
        for (const CWorkspaceItem* item = m_batch->First(); item; item = item->Next()) {
            if (item->GetType() == ItemType::Document) {
                const int32_t id = static_cast<const CDocument*>(item)->QVDocumentID;
                if (id != -1)
                    localIds.Add(id);
            }
        }
        for (const CTaskDocumentInfo& document : taskDocuments) {
            const int32_t id = document.documentId;
            if (localIds.Has(id) || !m_serverDocumentIds.Has(id))
                continue;
            if (!m_session->DeleteDocument(m_serverBatchId, id))
                GenerateCheck(u"ERR_PY_DELETE_DOCUMENT_FAILED"_s, QString::number(id), u"0"_s, u"0"_s);
            RemoveValue(m_serverDocumentIds, id);
        }
        return;
    }
    // Runs backwards so that DeleteAt does not move ids that are still to be visited.
    for (int32_t i = m_serverDocumentIds.GetSize() - 1; i >= 0; --i) {
        const int32_t id = m_serverDocumentIds[i];
        try {
            if (m_session->GetDocumentPageCount(m_serverBatchId, id) == 0 &&
                m_session->DeleteDocument(m_serverBatchId, id))
                m_serverDocumentIds.DeleteAt(i);
        } catch (const CException&) {
            // An empty document that stays is only clutter; the send goes on.
        }
    }
}

// Clears what belongs to the previous item. The page queue is not touched here: EndItem,
// AbandonItem and Reset empty it.
void CQVDestinationSender::BeginItem(CWorkspaceItem* item)
{
    PY_ASSERT(item);
    m_currentItem = item;
    m_currentDocumentId = -1;
    m_currentDocumentReused = false;
    m_addedPageIds.DeleteAt(0, m_addedPageIds.GetSize());
}

bool CQVDestinationSender::MayStayOnServer(const CPage* page) const
{
    // Only a page that came from a server document of the task and is unchanged since; a page made here
    // (server page -1) has nothing on the server to stand for it.
    if (!IsTask() || page->QVPageID <= 0 || page->ModificationNumber != 0)
        return false;
    const CDocument* document = page->GetDocument();
    // The document must also be the current item and still exist on the server; otherwise the page
    // has to be uploaded, and so needs its image.
    return document && document == m_currentItem && m_serverDocumentIds.Has(document->QVDocumentID);
}

bool CQVDestinationSender::ExportPage(CPage* page)
{
    PY_ASSERT(m_currentItem && page);
    CPageRecord record;
    record.serverPageId = page->QVPageID;
    record.modificationNumber = page->ModificationNumber;
    record.attachments = page->AttachmentIDs;
    const CPageSourceInfo& source = page->SourceInfo;
    if (source.SourceFilePageIndex != -1) {
        record.source.sourceFileName = FileSystem::MergePath(source.SourcePath, source.SourceFile);
        record.source.pageNumber = source.SourceFilePageIndex;
    } else {
        record.source.sourceDetails = source.SourceDetails;
    }

    std::optional<Image::CEncodedPage> encoded;
    CPtr<Image::IImage> image;
    // A page unchanged on the server is not sent again, so its image need not be present here.
    if (!MayStayOnServer(page)) {
        // The stored encoded image is preferred, and the decoded one is loaded only when there is
        // none.
        encoded = page->GetEncodedImage();
        if (!encoded)
            image = page->GetImage();
    }
    const bool hasImage = encoded || image;
    if (!hasImage && !MayStayOnServer(page))
        GenerateCheck(u"ERR_PY_PAGE_FILE_DELETED"_s);
    if (hasImage) {
        const Image::TColorType color = encoded ? Image::TColorType(encoded->ColorType) : image->GetColorType();
        const CImageSavingOptions options = GetServerPageSavingOptions(m_options->ImageSavingOptions, color);
        CImageSaver saver(&options);
        // The record joins m_pages only after the file is complete, so DeleteTemporaryFiles cannot
        // find this file if saving fails. The handler below therefore deletes it itself, after
        // resetting the saver.
        record.temporaryFile = NewTempFileInAppData();
        try {
            saver.BeginFile(record.temporaryFile);
            // The saver may refuse the encoded data, for example when it does not suit the
            // options. In that case image is still null, and the decoded image is fetched only
            // now.
            if (!encoded || !saver.SaveEncodedPage(*encoded))
                saver.SavePage(image ? *image : *page->GetImage());
            saver.EndFile();
        } catch (...) {
            saver.Reset();
            DeleteTempFileQuietly(record.temporaryFile);
            throw;
        }
    }
    m_pages.Add(std::move(record));
    return false;
}

// Returns the server document for the current item and fills pageIds with the pages it keeps. For
// a new document pageIds stays empty, so SendPageRecords then adds every page.
int32_t CQVDestinationSender::ChooseServerDocument(CArray<int32_t>& pageIds, bool& reused)
{
    const CDocument* document =
        m_currentItem->GetType() == ItemType::Document ? static_cast<const CDocument*>(m_currentItem) : nullptr;
    reused = IsTask() && document && document->QVDocumentID != -1 && m_serverDocumentIds.Has(document->QVDocumentID);
    if (reused) {
        // Server pages that no queued record names are deleted. With server pages 11, 12 and 13
        // and records 11, -1 and 13, page 12 goes and pageIds ends as 11 and 13.
        CArray<int32_t> keep;
        for (const CPageRecord& record : m_pages) {
            if (record.serverPageId != -1)
                keep.Add(record.serverPageId);
        }
        m_session->GetDocumentPageIds(m_serverBatchId, document->QVDocumentID, pageIds);
        for (int32_t i = pageIds.GetSize() - 1; i >= 0; --i) {
            if (!keep.Has(pageIds[i])) {
                m_session->DeletePage(m_serverBatchId, document->QVDocumentID, pageIds[i]);
                pageIds.DeleteAt(i);
            }
        }
        return document->QVDocumentID;
    }
    // An item that is not a document gets a server document without a name, at the batch's
    // priority.
    CServerDocumentInfo info;
    if (document) {
        info.name = document->GetName();
        info.priority = ToServerPriority(document->GetPriority());
        info.excludeFromAutomaticAssembling = true;
        info.properties = CopyRegistrationValues(document->RegistrationParameters);
    } else {
        info.priority = ToServerPriority(m_batch->GetPriority());
    }
    return m_session->AddNewDocumentEx(m_serverBatchId, info);
}

bool CQVDestinationSender::EndItem()
{
    PY_ASSERT(m_currentItem);
    if (!m_pages.IsEmpty()) {
        CArray<int32_t> pageIds;
        // The id and the reused flag go into members before any upload, because AbandonItem needs
        // both if SendPageRecords throws. An item without pages creates no server document at all.
        m_currentDocumentId = ChooseServerDocument(pageIds, m_currentDocumentReused);
        SendPageRecords(pageIds);
        m_pages.DeleteAt(0, m_pages.GetSize());
        if (m_currentItem->GetType() == ItemType::Document) {
            SaveAttachments(AttachmentOwner::Document, m_currentDocumentId, m_currentItem->AttachmentIDs);
            // Only a task can reuse a document, which may hold attachments that the local one no
            // longer has.
            if (IsTask())
                m_session->RemoveAttachmentsExcept(AttachmentOwner::Document, m_currentDocumentId, m_serverBatchId,
                                                   AttachmentNames(m_currentItem->AttachmentIDs));
        }
    }
    m_currentDocumentId = -1;
    m_currentItem = nullptr;
    m_addedPageIds.DeleteAt(0, m_addedPageIds.GetSize());
    return true;
}

void CQVDestinationSender::SendPageRecords(CArray<int32_t>& pageIds)
{
    const int32_t taskId = m_batch->QVTaskID;
    // Holds the server id of the page before the current one, so that added pages fall into place:
    // for 11, a new page and 13, the new page is sent with 11. A new first page is sent with 0,
    // and outside a task -1 is passed instead.
    int32_t previous = 0;
    for (CPageRecord& record : m_pages) {
        int32_t pageId = -1;
        if (IsTask() && record.serverPageId != -1 && pageIds.Has(record.serverPageId)) {
            if (record.modificationNumber > 0)
                m_session->ReplacePageImage(m_serverBatchId, m_currentDocumentId, record.serverPageId,
                                            record.temporaryFile, taskId);
            pageId = previous = record.serverPageId;
        } else if (!record.temporaryFile.isEmpty()) {
            pageId = m_session->AddNewPageEx(m_serverBatchId, m_currentDocumentId, record.source, record.temporaryFile,
                                             IsTask() ? previous : -1, taskId);
            previous = pageId;
            // Pages of a newly created document need no list, since AbandonItem deletes that
            // document whole.
            if (m_currentDocumentReused)
                m_addedPageIds.Add(pageId);
        } else {
            // An unchanged page whose server page is gone: the server would lose it silently.
            GenerateCheck(u"ERR_PY_PAGE_FILE_DELETED"_s);
        }
        // The file goes as soon as its page is uploaded. If the upload throws, the record is still
        // queued, and AbandonItem or Reset deletes the file.
        DeleteTempFileQuietly(record.temporaryFile);
        if (pageId != -1) {
            SaveAttachments(AttachmentOwner::Page, pageId, record.attachments);
            if (IsTask())
                m_session->RemoveAttachmentsExcept(AttachmentOwner::Page, pageId, m_serverBatchId,
                                                   AttachmentNames(record.attachments));
        }
    }
}

void CQVDestinationSender::SaveAttachments(int32_t objectType, int32_t objectId,
                                           const CMap<CUnicodeString, int32_t>& attachments)
{
    // The map's key is the attachment's name on the server, and its value is the local id from
    // which the file path is found.
    for (int32_t p = attachments.GetFirstPosition(); p >= 0; p = attachments.GetNextPosition(p))
        m_session->SaveAttachment(objectType, objectId, m_serverBatchId, attachments.GetKeyAt(p),
                                  GetAttachmentFilePath(attachments.GetValueAt(p)));
}

void CQVDestinationSender::Finish()
{
    SaveAttachments(AttachmentOwner::Batch, m_serverBatchId, m_batch->AttachmentIDs);
    if (IsTask())
        m_session->RemoveAttachmentsExcept(AttachmentOwner::Batch, m_serverBatchId, m_serverBatchId,
                                           AttachmentNames(m_batch->AttachmentIDs));
    else
        m_session->ProcessBatch(m_serverBatchId);
    // Each id or flag is cleared right after its closing call. If a later call throws, a following
    // Reset does not close the batch twice but still postpones a task that is open.
    if (m_batchOpened) {
        m_session->CloseBatch(m_serverBatchId);
        m_batchOpened = false;
    }
    m_serverBatchId = -1;
    if (m_serverTaskId != -1) {
        m_session->CloseTaskEx(m_serverTaskId);
        m_serverTaskId = -1;
    }
    m_session->ReleaseCurrentWork();
}

bool CQVDestinationSender::TryDeleteServerDocument(int32_t documentId)
{
    try {
        return m_session->DeleteDocument(m_serverBatchId, documentId);
    } catch (const CException&) {
        return false;
    }
}

// Returns the id of a new server document that could not be deleted, as the text BeginResumed
// reads from itemToRemove, or an empty string when nothing is left for the caller to remember.
CUnicodeString CQVDestinationSender::AbandonItem()
{
    m_currentItem = nullptr;
    DeleteTemporaryFiles();
    m_pages.DeleteAt(0, m_pages.GetSize());
    // Taking the id out at once makes a second call return an empty string without touching the
    // server.
    const int32_t documentId = std::exchange(m_currentDocumentId, -1);
    if (documentId == -1)
        return {};
    if (m_currentDocumentReused) {
        // The document was there before the send: only the pages this attempt added come out again. Any
        // that stay are removed by the next attempt, which keeps only the pages the batch names.
        for (const int32_t pageId : m_addedPageIds) {
            try {
                m_session->DeletePage(m_serverBatchId, documentId, pageId);
            } catch (const CException&) {
            }
        }
        m_addedPageIds.DeleteAt(0, m_addedPageIds.GetSize());
        return {};
    }
    if (TryDeleteServerDocument(documentId))
        return {};
    return QString::number(documentId);
}

void CQVDestinationSender::DeleteTemporaryFiles()
{
    for (CPageRecord& record : m_pages)
        DeleteTempFileQuietly(record.temporaryFile);
}

// Gives up the send. Errors from closing the batch or postponing the task are swallowed so that
// the steps after them still run. The task is postponed here, where Finish closes it.
void CQVDestinationSender::Reset()
{
    DeleteTemporaryFiles();
    m_pages.DeleteAt(0, m_pages.GetSize());
    m_currentItem = nullptr;
    m_currentDocumentId = -1;
    m_serverDocumentIds.DeleteAt(0, m_serverDocumentIds.GetSize());
    if (m_batchOpened) {
        PY_ASSERT(m_serverBatchId != -1);
        try {
            m_session->CloseBatch(m_serverBatchId);
        } catch (const CException&) {
        }
        m_batchOpened = false;
    }
    m_serverBatchId = -1;
    if (m_serverTaskId != -1) {
        try {
            m_session->PostponeTask(m_serverTaskId);
        } catch (const CException&) {
        }
        m_serverTaskId = -1;
    }
    m_session->ReleaseCurrentWork();
}
