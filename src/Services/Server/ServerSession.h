#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/UnicodeString.h"
#include "Services/Server/ILogServerSession.h"

#include <QSet>

#include <cstdint>
#include <memory>

class CWebServiceClient;
class CFileServiceClient;

// Owner kinds of attachments in the file service.
namespace AttachmentOwner
{
enum : int32_t
{
    Document = 9,
    Page = 10,
    Batch = 11
};
}

// Client records of the web service's answers and requests.
struct CStringPair
{
    CUnicodeString first;
    CUnicodeString second;
    bool operator==(const CStringPair&) const = default;
};

struct CStringBoolPair
{
    CUnicodeString first;
    bool second = false;
    bool operator==(const CStringBoolPair&) const = default;
};

struct CBatchTypeInfo
{
    int32_t id = 0;
    CUnicodeString name;
    CArray<CStringBoolPair> propertyDefs;
};

struct CServerBatchInfo
{
    int32_t id = 0;
    CUnicodeString name;
    int32_t batchTypeId = 0;
    int32_t priority = 0;
    CUnicodeString description;
    CArray<CStringPair> properties;
};

struct CServerDocumentInfo
{
    int32_t id = 0;
    CUnicodeString name;
    int32_t priority = 0;
    bool excludeFromAutomaticAssembling = false;
    CArray<CStringPair> properties;
};

struct CTaskPageInfo
{
    int32_t pageId = 0;
    int32_t version = 0;
    CUnicodeString imageSourceDetails;
    CUnicodeString imageFileName;
    int32_t imageSourcePageNumber = 0;
    CUnicodeString comment;
};

struct CTaskDocumentInfo
{
    int32_t documentId = 0;
    int32_t batchId = 0;
    int32_t priority = 0;
    CUnicodeString externalId;
    CUnicodeString comment;
    CUnicodeString templateName;
    CArray<CStringPair> properties;
    CArray<CTaskPageInfo> pages;
};

struct CRescanTaskRecord
{
    int32_t taskId = 0;
    int32_t projectId = 0;
    CUnicodeString timeText;
    uint32_t state = 0;
    int32_t priority = 0;
    int32_t batchPriority = 0;
    CUnicodeString batchName;
    CUnicodeString comment;
    CArray<CStringPair> properties;
    int32_t flags = 0;
};

struct CServerPageSource
{
    CUnicodeString sourceFileName;
    int32_t pageNumber = 0;
    CUnicodeString sourceDetails;
};

// The workstation's handle to one data-capture server. Handles to the same server and login share one
// server session, in this process and in every other instance of the user, through the session-cache file.
// Every exchange with the server is a method; failures throw CSoapException (web service) or check errors
// (file service); a broken precondition is an internal error.
class CServerSession : public ILogServerSession
{
public:
    // Opens or joins the server session. Without an explicit login, the log server's address takes the
    // stored server login instead of the one given.
    CServerSession(const CUnicodeString& address, const CUnicodeString& userName, const CUnicodeString& password,
                   bool explicitLogin = false);
    // Leaves the session: the last handle closes it on the server. Never throws.
    ~CServerSession() override;
    CServerSession(const CServerSession&) = delete;
    CServerSession& operator=(const CServerSession&) = delete;

    const CUnicodeString& GetAddress() const { return m_address; }
    const CUnicodeString& GetUserName() const { return m_userName; }
    const CUnicodeString& GetPassword() const { return m_password; }
    int32_t GetSessionId() const { return m_sessionId; }
    int32_t GetOpenProjectId() const { return m_projectId; }
    int32_t GetOpenTaskId() const { return m_taskId; }
    CWebServiceClient& Client();
    CFileServiceClient* GetFileServiceClient() { return m_fileClient.get(); }

    bool IsSessionLost();
    void ReleaseCurrentWork() noexcept;
    void CheckResult(int32_t result);

    // Projects and batch types.
    void GetProjects(CArray<CStringPair>& projects);
    void OpenProject(const CUnicodeString& nameOrGuid);
    void CloseProject();
    void GetBatchTypes(CArray<CBatchTypeInfo>& batchTypes);
    bool HasRightsForDefaultBatchType();
    CBatchTypeInfo GetBatchType(int32_t batchTypeId);

    // Tasks.
    void GetRescanTasks(CArray<CRescanTaskRecord>& tasks);
    CRescanTaskRecord GetTaskInfo(int32_t taskId);
    int32_t GetTaskFirstBatchId(int32_t taskId);
    void GetTaskDocuments(int32_t taskId, CArray<CTaskDocumentInfo>& documents);
    bool OpenTask(int32_t taskId);
    void CloseTaskEx(int32_t taskId);
    void CancelTask(int32_t taskId);
    void PostponeTask(int32_t taskId);
    void SendTaskToException(int32_t taskId, const CUnicodeString& comment);

    // Batches and documents.
    bool OpenBatch(int32_t batchId);
    void CloseBatch(int32_t batchId);
    int32_t AddNewBatch(const CServerBatchInfo& batch);
    CServerBatchInfo GetBatch(int32_t batchId);
    void GetDocuments(int32_t batchId, CArray<int32_t>& documentIds);
    int32_t AddNewDocumentEx(int32_t batchId, const CServerDocumentInfo& document);
    bool DocumentExists(int32_t batchId, int32_t documentId);
    int32_t GetDocumentPageCount(int32_t batchId, int32_t documentId);
    void GetDocumentPageIds(int32_t batchId, int32_t documentId, CArray<int32_t>& pageIds);
    bool DeleteDocument(int32_t batchId, int32_t documentId);
    bool DeletePage(int32_t batchId, int32_t documentId, int32_t pageId);
    void ProcessBatch(int32_t batchId);

    // Transfers.
    void CreateFileServiceClient();
    int32_t AddNewPageEx(int32_t batchId, int32_t documentId, const CServerPageSource& source,
                         const CUnicodeString& imagePath, int32_t previousPageId, int32_t taskId);
    void ReplacePageImage(int32_t batchId, int32_t documentId, int32_t pageId, const CUnicodeString& imagePath,
                          int32_t taskId);
    void UploadPageImage(int32_t projectId, int32_t batchId, int32_t documentId, int32_t pageId,
                         const CUnicodeString& imagePath);
    void SaveAttachment(int32_t type, int32_t objectId, int32_t batchId, const CUnicodeString& name,
                        const CUnicodeString& localPath);
    void RemoveAttachmentsExcept(int32_t type, int32_t objectId, int32_t batchId, const QSet<CUnicodeString>& keep);
    void GetAttachmentNames(int32_t type, int32_t objectId, int32_t batchId, int32_t projectId,
                            CArray<CUnicodeString>& names);
    bool DownloadAttachment(int32_t type, int32_t objectId, int32_t batchId, int32_t projectId,
                            const CUnicodeString& name, const CUnicodeString& localPath);
    void SaveCustomFile(const CUnicodeString& name, const CUnicodeString& localPath);

    // The log: one record, its task, project and batch as the three numbers.
    void WriteToLog(const CUnicodeString& text, bool error, uint64_t utcFileTime, int32_t taskId, int32_t projectId,
                    int32_t batchId) override;

private:
    CRescanTaskRecord MakeRescanTaskRecord(const void* task);
    int32_t TransferProjectId(int32_t taskId);
    void RequireSession() const;

    CUnicodeString m_address;
    CUnicodeString m_userName;
    CUnicodeString m_password;
    std::unique_ptr<CWebServiceClient> m_client;
    std::unique_ptr<CFileServiceClient> m_fileClient;
    int32_t m_sessionId = -1;
    int32_t m_projectId = -1;
    int32_t m_taskId = -1;
};

// The global sessions: the log server's (null when none is set) and the export destination's.
CServerSession* GetLogServerSessionHandle();
CServerSession* GetServerSession(const CUnicodeString& address, const CUnicodeString& userName,
                                 const CUnicodeString& password);
void ResetLogServerSession();
void ResetServerSession();

// Downloads that build a short-lived client with the stored server login. True when the server had the
// stream (an empty answer is false and writes nothing).
bool DownloadPageThumbnail(const CUnicodeString& root, int32_t projectId, int32_t sessionId, int32_t batchId,
                           int32_t objectId, int32_t version, const CUnicodeString& localPath);
bool DownloadPageImage(const CUnicodeString& root, int32_t projectId, int32_t sessionId, int32_t batchId,
                       int32_t objectId, int32_t version, const CUnicodeString& localPath, bool color);

// Installs this client as the log's server connection and as the batch-type update's custom files.
void InstallCaptureServerClient();

// Leaves the global sessions (the last user closes a server session) and removes the client again.
void UninstallCaptureServerClient();
