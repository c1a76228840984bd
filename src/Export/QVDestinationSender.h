#pragma once

#include "Export/DestinationSender.h"
#include "Platform/Objects/Array.h"
#include "Platform/Objects/Map.h"
#include "Services/Options/ImageSavingOptions.h"
#include "Services/Server/ServerSession.h"

#include <cstdint>

class CBatch;
class CQVExportOptions;

// The destination "to the data-capture server". A send takes one of three routes: a new server batch in
// the project of the options; the server batch of an earlier attempt of the same task, found again from
// its result path; or, for a batch made from a rescan task, the task's server batch brought in line with
// the local batch (documents and pages deleted, replaced or added) and the task closed. Pages are written
// to temporary files one at a time and uploaded per document; the sender never changes the local batch.
class CQVDestinationSender : public IDestinationSender
{
public:
    // Neither is owned; both must outlive the sender. Opens the session and, but for a rescan task, the
    // project at once.
    CQVDestinationSender(CBatch* batch, const CQVExportOptions* options);
    ~CQVDestinationSender() override;

    void Begin(CUnicodeString& resultPath, CUnicodeString& itemToRemove) override;
    void Prepare() override;
    void BeginItem(CWorkspaceItem* item) override;
    // Always false: a page is complete with its item.
    bool ExportPage(CPage* page) override;
    bool EndItem() override;
    void Finish() override;
    CUnicodeString AbandonItem() override;
    void Reset() override;

private:
    struct CPageRecord
    {
        CUnicodeString temporaryFile;
        int32_t serverPageId = -1;
        CServerPageSource source;
        int32_t modificationNumber = 0;
        CMap<CUnicodeString, int32_t> attachments;
    };

    bool IsTask() const { return m_taskRoute; }
    void BeginTask(CUnicodeString& resultPath);
    void BeginResumed(const CUnicodeString& resultPath, CUnicodeString& itemToRemove);
    void BeginNew(CUnicodeString& resultPath);
    void CheckServerBatch();
    // Whether the page may go without an image: an unchanged page of a server document of the task.
    bool MayStayOnServer(const CPage* page) const;
    int32_t ChooseServerDocument(CArray<int32_t>& pageIds, bool& reused);
    void SendPageRecords(CArray<int32_t>& pageIds);
    void SaveAttachments(int32_t objectType, int32_t objectId, const CMap<CUnicodeString, int32_t>& attachments);
    bool TryDeleteServerDocument(int32_t documentId);
    void DeleteTemporaryFiles();

    CBatch* m_batch;
    const CQVExportOptions* m_options;
    CUnicodeString m_serverRoot;
    CUnicodeString m_projectName;
    CServerSession* m_session = nullptr;
    bool m_taskRoute = false;
    bool m_resumed = false;
    int32_t m_serverBatchId = -1;
    int32_t m_serverTaskId = -1;
    bool m_batchOpened = false;
    CArray<int32_t> m_serverDocumentIds;
    CWorkspaceItem* m_currentItem = nullptr;
    int32_t m_currentDocumentId = -1;
    bool m_currentDocumentReused = false;
    // Pages added to a reused server document by the current item, removed again when the item fails.
    CArray<int32_t> m_addedPageIds;
    CArray<CPageRecord> m_pages;
};

// The priority of the server (-2 … 2) for a local one (0 … 4); any other value is an internal error.
int32_t ToServerPriority(int32_t localPriority);

// The options a page of that colour kind is sent with: a grey page never becomes colour, and a
// black-and-white page stays black-and-white in a format and compression that hold it.
CImageSavingOptions GetServerPageSavingOptions(const CImageSavingOptions& options, Image::TColorType pageColor);

// The server batch that a data-capture-server result path names (the number after its last "|"); -1 when
// it names none.
int32_t GetServerBatchIdFromResultPath(const CUnicodeString& resultPath);
