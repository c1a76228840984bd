/*
 * Runs the work with the data-capture server over SOAP and its file service. CServerSession
 * objects with the same address and login share one server session through a cache file that
 * counts them; the first opens it and the last closes it. Each object remembers at most one open
 * project and one open task, which later calls rely on and its destructor gives back. Failed calls
 * become exceptions in CheckResult, except where releasing work must go on regardless. Two global
 * sessions serve the log and the other work, while custom files and page images are fetched by
 * short-lived clients with the stored login.
 */
#include "Services/Server/ServerSession.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Time.h"
#include "Platform/Objects/Warning.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Server/FileService.h"
#include "Services/Server/ServerCustomFiles.h"
#include "Services/Server/ServerLogin.h"
#include "Services/Server/SessionCacheFile.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Soap/SoapException.h"
#include "Services/Soap/WebServiceClient.h"

using namespace Qt::StringLiterals;
namespace Q = QantivoWebServiceApiVersion2;

namespace
{
constexpr int32_t kRescanStage = 150;
constexpr int32_t kCloseStage = 100;
constexpr int32_t kRole = 1;

// An empty text is sent as a missing value, and FromService turns a missing value back into an
// empty text, so the rest of the code never has to tell the two apart.
Q::Str ToService(const CUnicodeString& text)
{
    return text.isEmpty() ? Q::Str() : Q::Str(text);
}

CUnicodeString FromService(const Q::Str& text)
{
    return text.value_or(CUnicodeString());
}

// Lets callers loop over an array that the answer left out. The static empty vector keeps the
// returned reference valid in that case; otherwise the reference points into the answer and lives
// no longer than it.
template <class T>
const std::vector<T>& Items(const Q::Arr<T>& array)
{
    static const std::vector<T> none;
    return array ? *array : none;
}

Q::Arr<Q::RegistrationProperty> ToService(const CArray<CStringPair>& pairs)
{
    if (pairs.GetSize() == 0)
        return std::nullopt;
    std::vector<Q::RegistrationProperty> properties;
    for (const CStringPair& pair : pairs)
        properties.push_back({ToService(pair.first), ToService(pair.second)});
    return properties;
}

// Adds to what the list already holds; a missing array adds nothing.
void AppendPairs(const Q::Arr<Q::RegistrationProperty>& properties, CArray<CStringPair>& pairs)
{
    for (const Q::RegistrationProperty& property : Items(properties))
        pairs.Add({FromService(property.Name), FromService(property.Value)});
}

CBatchTypeInfo ToBatchTypeInfo(const Q::BatchType& type)
{
    CBatchTypeInfo info;
    info.id = type.Id;
    info.name = FromService(type.Name);
    for (const Q::RegistrationPropertyDef& def : Items(type.PropertyDefs))
        info.propertyDefs.Add({FromService(def.Name), def.IsRequired});
    return info;
}

// Reads the setting anew on each call, so a server changed in the options is noticed at the next
// request for a session.
CUnicodeString LogServerRoot()
{
    return GetServerRootFromUrl(CSetup<CUnicodeString>(SettingsSectionShell, SettingLogServer, {}).Get());
}

// Answers that close or leave what the server holds; their failures are not reported.
template <class Call>
void Quietly(Call call) noexcept
{
    // Everything is caught, because the callers are a destructor and a noexcept method, where an
    // escaping exception would end the process.
    try {
        call();
    } catch (...) {
    }
}
} // namespace

// Joins the session recorded for this address and login, or opens one, and counts itself in the
// cache file last. A record of session 7 with count 2 and no task becomes 7 with count 3 when the
// server still knows the session. If the server has dropped it, a new session, say 9, is opened
// and recorded with count 1. An exception on the way leaves this object uncounted.
CServerSession::CServerSession(const CUnicodeString& address, const CUnicodeString& userName,
                               const CUnicodeString& password, bool explicitLogin)
    : m_address(address), m_userName(userName), m_password(password)
{
    // For the stored server the stored login replaces the given one unless the caller insists on
    // its own. This must come before the cache file is opened, since the login is part of what
    // selects the file.
    if (!explicitLogin && address == LogServerRoot())
        LoadServersAuth(m_userName, m_password);
    CSessionCacheFile file(CSessionCacheFile::PathFor(m_address, m_userName, m_password));
    CSessionCacheFile::CRecord record = file.Read();
    int32_t count = record.count;
    if (record.sessionId == -1) {
        count = 0;
    } else {
        m_client = std::make_unique<CWebServiceClient>(m_address, m_userName, m_password);
        // The record names a task that is still held, so it is put back with its present comment
        // unchanged. The results are not passed to CheckResult: a task that cannot be postponed
        // does not keep the session from starting.
        if (record.taskId != -1) {
            Q::GetTaskInfoResponse task;
            if (m_client->GetTaskInfo({record.taskId}, task) >= 0 && task.Return.Id == record.taskId) {
                Q::PostponeTaskResponse ignored;
                m_client->PostponeTask({record.sessionId, record.taskId, task.Return.Comment}, ignored);
            }
            record.taskId = -1;
        }
        // A count below 1 means that no object uses the recorded session any more. It is closed,
        // and a new one is opened below instead of being joined.
        if (count < 1) {
            Q::CloseSessionResponse ignored;
            m_client->CloseSession({record.sessionId}, ignored);
            record.sessionId = -1;
        }
    }
    if (!m_client)
        m_client = std::make_unique<CWebServiceClient>(m_address, m_userName, m_password);
    // The server may have ended the session since it was recorded, so the id is not used before
    // the server confirms it.
    if (record.sessionId != -1) {
        Q::IsSessionExistsResponse exists;
        CheckResult(m_client->IsSessionExists({record.sessionId}, exists));
        if (!exists.Return) {
            record.sessionId = -1;
            count = 0;
        }
    }
    if (record.sessionId == -1) {
        Q::OpenSessionResponse opened;
        CheckResult(m_client->OpenSession({}, opened));
        PY_ASSERT(opened.Return != -1);
        m_sessionId = opened.Return;
    } else {
        m_sessionId = record.sessionId;
    }
    // A count read as -3 had its session closed above; the lower bound of 0 makes the new session
    // start at 1 instead of -2.
    file.Write({m_sessionId, std::max(count, 0) + 1, record.taskId});
}

// Gives back the open work, then takes this object off the count in the cache file. Count 3
// becomes 2 and the session stays open for the others; count 1 becomes 0, and the session is
// closed and the file deleted.
CServerSession::~CServerSession()
{
    // Must come first: closing the project and postponing the task need the session, which may be
    // closed below.
    ReleaseCurrentWork();
    Quietly([this] {
        std::unique_ptr<CSessionCacheFile> file;
        CSessionCacheFile::CRecord record;
        bool matches = false;
        try {
            file = std::make_unique<CSessionCacheFile>(CSessionCacheFile::PathFor(m_address, m_userName, m_password));
            record = file->Read();
            // A file that cannot be read, or that records another session, says nothing about this
            // one. The session is then treated as used by this object alone and closed, and the
            // file is left as it is.
            matches = record.count >= 1 && record.sessionId == m_sessionId;
        } catch (const std::exception&) {
            matches = false;
        }
        const int32_t count = matches ? record.count - 1 : 0;
        if (count == 0) {
            Q::CloseSessionResponse ignored;
            const bool closed = m_client && m_client->CloseSession({m_sessionId}, ignored) >= 0;
            if (closed && file && file->IsOpen() && matches)
                file->Delete();
        }
        // If closing failed, the session stays on record with count 0, and the next constructor
        // that reads the file tries to close it again.
        if (file && file->IsOpen() && matches)
            file->Write({m_sessionId, count, record.taskId});
    });
}

CWebServiceClient& CServerSession::Client()
{
    PY_ASSERT(m_client);
    return *m_client;
}

// The precondition of the methods that work within the session; -1 stands for no session, as it
// does for no project and no task.
void CServerSession::RequireSession() const
{
    PY_ASSERT(m_client && m_sessionId != -1);
}

// The client's calls report failure by a negative result. This turns it into an exception that can
// name the server's URL; code that may carry on after a failure compares the result with 0 itself.
void CServerSession::CheckResult(int32_t result)
{
    CheckSoapCall(result, QString::fromUtf8(Client().GetUrl()), Client());
}

// Tells a session the server has ended from a server that cannot be asked. A SOAP fault counts as
// not lost, so a passing connection failure does not make the global sessions be thrown away and
// reopened.
bool CServerSession::IsSessionLost()
{
    if (m_sessionId == -1)
        return false;
    try {
        Q::IsSessionExistsResponse exists;
        CheckResult(Client().IsSessionExists({m_sessionId}, exists));
        return !exists.Return;
    } catch (const CSoapException&) {
        return false;
    }
}

// Returns the object to the state without project, task and file client, whatever the server
// answers. The ids are cleared even when a call fails, so the same work is not released twice.
void CServerSession::ReleaseCurrentWork() noexcept
{
    if (m_projectId != -1) {
        Quietly([this] { CloseProject(); });
        m_projectId = -1;
    }
    if (m_taskId != -1 && m_client) {
        Quietly([this] {
            Q::GetTaskInfoResponse task;
            CheckResult(m_client->GetTaskInfo({m_taskId}, task));
            // An answer with id 0 is taken to mean that the server has no such task, so there is
            // nothing to postpone.
            if (task.Return.Id != 0) {
                Q::PostponeTaskResponse ignored;
                CheckResult(m_client->PostponeTask({m_sessionId, m_taskId, task.Return.Comment}, ignored));
            }
        });
    }
    m_taskId = -1;
    // CreateFileServiceClient asserts that there is no file client yet, so the old one has to go
    // before the next piece of work.
    m_fileClient.reset();
}

// Projects and batch types.

void CServerSession::GetProjects(CArray<CStringPair>& projects)
{
    Q::GetProjectsResponse answer;
    CheckResult(Client().GetProjects({}, answer));
    // Emptied after the call has succeeded, so a failure leaves the caller's list as it was.
    projects.DeleteAt(0, projects.GetSize());
    for (const Q::Project& project : Items(answer.projects)) {
        CUnicodeString name = FromService(project.Name);
        // The mark is added to the shown name alone; the GUID beside it still identifies the
        // project.
        if (project.IsTestProject)
            name += u" (TEST)"_s;
        projects.Add({name, FromService(project.Guid)});
    }
}

void CServerSession::OpenProject(const CUnicodeString& nameOrGuid)
{
    RequireSession();
    // One project at a time: the open one must be closed first, or its id would be lost and it
    // would never be closed.
    PY_ASSERT(m_projectId == -1);
    Q::OpenProjectResponse answer;
    CheckResult(Client().OpenProject({m_sessionId, nameOrGuid}, answer));
    m_projectId = answer.Return;
}

void CServerSession::CloseProject()
{
    RequireSession();
    PY_ASSERT(m_projectId != -1);
    Q::CloseProjectResponse answer;
    CheckResult(Client().CloseProject({m_sessionId, m_projectId}, answer));
    m_projectId = -1;
}

// Adds the types this user has rights for to the list without emptying it. Rights are asked for
// type by type, so a project with 12 types costs 13 calls.
void CServerSession::GetBatchTypes(CArray<CBatchTypeInfo>& batchTypes)
{
    RequireSession();
    PY_ASSERT(m_projectId != -1);
    Q::GetBatchTypesResponse answer;
    CheckResult(Client().GetBatchTypes({m_projectId}, answer));
    for (const Q::BatchType& type : Items(answer.batchTypes)) {
        Q::HasRightsForBatchTypeResponse rights;
        CheckResult(Client().HasRightsForBatchType({m_sessionId, m_projectId, type.Id, kRole}, rights));
        if (rights.Return)
            batchTypes.Add(ToBatchTypeInfo(type));
    }
}

bool CServerSession::HasRightsForDefaultBatchType()
{
    RequireSession();
    PY_ASSERT(m_projectId != -1);
    Q::HasRightsForBatchTypeResponse rights;
    // Identifier 0 stands for the default batch type, which has no entry of its own in the
    // server's list.
    CheckResult(Client().HasRightsForBatchType({m_sessionId, m_projectId, 0, kRole}, rights));
    return rights.Return;
}

CBatchTypeInfo CServerSession::GetBatchType(int32_t batchTypeId)
{
    RequireSession();
    Q::GetBatchTypeResponse answer;
    CheckResult(Client().GetBatchType({batchTypeId}, answer));
    return ToBatchTypeInfo(answer.Return);
}

// Tasks.

CRescanTaskRecord CServerSession::MakeRescanTaskRecord(const void* taskPointer)
{
    // The pointer has to be to a Q::Task; the cast cannot check it, and both callers pass the
    // address of one.
    const auto& task = *static_cast<const Q::Task*>(taskPointer);
    CRescanTaskRecord record;
    record.taskId = task.Id;
    record.projectId = task.ProjectId;
    record.state = task.Status;
    record.priority = task.Priority;
    record.comment = FromService(task.Comment);
    record.flags = task.Flags;
    record.timeText = CTime::FromFileTime(uint64_t(task.CreationTime)).Format(u"%c"_s);
    // The name, priority and properties shown for a task are those of its first document's batch.
    // A task without documents gives 0 here, and the batch fields keep their defaults.
    const int32_t batchId = GetTaskFirstBatchId(task.Id);
    if (batchId != 0) {
        Q::GetBatchResponse batch;
        CheckResult(Client().GetBatch({batchId}, batch));
        record.batchPriority = batch.Return.Priority;
        record.batchName = FromService(batch.Return.Name);
        AppendPairs(batch.Return.Properties, record.properties);
    }
    return record;
}

// Lists the postponed tasks first, then the available ones, and adds them to what the list holds.
// Each record needs the task's documents and, if there are any, the batch: ten tasks with
// documents cost 2 + 2 * 10 = 22 calls.
void CServerSession::GetRescanTasks(CArray<CRescanTaskRecord>& tasks)
{
    RequireSession();
    Q::GetPostponedTasksResponse postponed;
    CheckResult(Client().GetPostponedTasks({m_sessionId, 0, kRescanStage}, postponed));
    Q::GetAvailableTasksResponse available;
    CheckResult(Client().GetAvailableTasks({m_sessionId, 0, kRescanStage}, available));
    for (const Q::Task& task : Items(postponed.Return.Tasks))
        tasks.Add(MakeRescanTaskRecord(&task));
    for (const Q::Task& task : Items(available.Return.Tasks))
        tasks.Add(MakeRescanTaskRecord(&task));
}

CRescanTaskRecord CServerSession::GetTaskInfo(int32_t taskId)
{
    RequireSession();
    Q::GetTaskInfoResponse answer;
    CheckResult(Client().GetTaskInfo({taskId}, answer));
    return MakeRescanTaskRecord(&answer.Return);
}

// Looks at the first document alone, even when the documents of the task belong to several
// batches; 0 means that there are none.
int32_t CServerSession::GetTaskFirstBatchId(int32_t taskId)
{
    RequireSession();
    Q::GetTaskDocumentsResponse answer;
    CheckResult(Client().GetTaskDocuments({taskId}, answer));
    const auto& documents = Items(answer.Return.Documents);
    return documents.empty() ? 0 : documents.front().BatchId;
}

void CServerSession::GetTaskDocuments(int32_t taskId, CArray<CTaskDocumentInfo>& documents)
{
    RequireSession();
    Q::GetTaskDocumentsResponse answer;
    CheckResult(Client().GetTaskDocuments({taskId}, answer));
    documents.DeleteAt(0, documents.GetSize());
    for (const Q::TaskDocument& document : Items(answer.Return.Documents)) {
        CTaskDocumentInfo info;
        info.documentId = document.DocumentId;
        info.batchId = document.BatchId;
        info.priority = document.Priority;
        info.externalId = FromService(document.ExternalId);
        // A document without an external id is identified by its number instead, so document 42
        // appears as "42" and not as a blank.
        if (info.externalId.isEmpty())
            info.externalId = QString::number(document.DocumentId);
        info.comment = FromService(document.Comment);
        info.templateName = FromService(document.TemplateName);
        for (const Q::TaskPage& page : Items(document.Pages))
            info.pages.Add({page.PageId, page.Version, FromService(page.ImageSourceDetails),
                            FromService(page.ImageFileName), page.ImageSourcePageNumber, FromService(page.Comment)});
        documents.Add(info);
        Q::GetDocumentResponse full;
        CheckResult(Client().GetDocument({document.BatchId, document.DocumentId}, full));
        // The list holds a copy of info by now, so the properties go into its last element; added
        // to info they would be lost.
        AppendPairs(full.Return.Properties, documents[documents.GetSize() - 1].properties);
    }
}

// A false answer is a refusal by the server, not a failure: nothing is remembered, and another
// task can be opened. After a true answer the task has to be closed, cancelled, postponed or sent
// to exception before the next one is opened.
bool CServerSession::OpenTask(int32_t taskId)
{
    RequireSession();
    PY_ASSERT(m_taskId == -1);
    Q::OpenTaskResponse answer;
    CheckResult(Client().OpenTask({m_sessionId, taskId}, answer));
    if (answer.Return)
        m_taskId = taskId;
    return answer.Return;
}

void CServerSession::CloseTaskEx(int32_t taskId)
{
    RequireSession();
    PY_ASSERT(taskId != -1 && taskId == m_taskId);
    Q::CloseTaskExResponse answer;
    CheckResult(Client().CloseTaskEx({m_sessionId, taskId, kCloseStage}, answer));
    // Reached after success only. If the call raises, the task is still remembered and
    // ReleaseCurrentWork will postpone it; the other methods that end a task work the same way.
    m_taskId = -1;
}

void CServerSession::CancelTask(int32_t taskId)
{
    RequireSession();
    PY_ASSERT(taskId != -1 && taskId == m_taskId);
    Q::CancelTaskResponse answer;
    CheckResult(Client().CancelTask({m_sessionId, taskId}, answer));
    m_taskId = -1;
}

void CServerSession::PostponeTask(int32_t taskId)
{
    RequireSession();
    PY_ASSERT(taskId != -1 && taskId == m_taskId);
    // The postpone request carries a comment, so the present one is fetched and sent back to keep
    // it.
    Q::GetTaskInfoResponse task;
    CheckResult(Client().GetTaskInfo({taskId}, task));
    Q::PostponeTaskResponse answer;
    CheckResult(Client().PostponeTask({m_sessionId, taskId, task.Return.Comment}, answer));
    m_taskId = -1;
}

void CServerSession::SendTaskToException(int32_t taskId, const CUnicodeString& comment)
{
    RequireSession();
    PY_ASSERT(taskId != -1 && taskId == m_taskId);
    Q::SendTaskToExceptionResponse answer;
    CheckResult(Client().SendTaskToException({m_sessionId, taskId, ToService(comment), false}, answer));
    m_taskId = -1;
}

// Batches and documents.

bool CServerSession::OpenBatch(int32_t batchId)
{
    RequireSession();
    Q::OpenBatchResponse answer;
    CheckResult(Client().OpenBatch({m_sessionId, batchId}, answer));
    // False is the server's refusal and reaches the caller as a value; a failed call raises
    // instead.
    return answer.Return;
}

void CServerSession::CloseBatch(int32_t batchId)
{
    RequireSession();
    Q::CloseBatchResponse answer;
    CheckResult(Client().CloseBatch({m_sessionId, batchId}, answer));
}

int32_t CServerSession::AddNewBatch(const CServerBatchInfo& batch)
{
    RequireSession();
    PY_ASSERT(m_projectId != -1);
    Q::AddNewBatchResponse answer;
    // The braces fill the request and the batch inside it by position, so their order has to
    // follow the declarations of the service types.
    CheckResult(Client().AddNewBatch({m_sessionId,
                                      m_projectId,
                                      {batch.id, ToService(batch.name), batch.batchTypeId, batch.priority,
                                       ToService(batch.description), ToService(batch.properties)}},
                                     answer));
    return answer.Return;
}

CServerBatchInfo CServerSession::GetBatch(int32_t batchId)
{
    RequireSession();
    Q::GetBatchResponse answer;
    CheckResult(Client().GetBatch({batchId}, answer));
    CServerBatchInfo info;
    info.id = answer.Return.Id;
    info.name = FromService(answer.Return.Name);
    info.batchTypeId = answer.Return.BatchTypeId;
    info.priority = answer.Return.Priority;
    info.description = FromService(answer.Return.Description);
    AppendPairs(answer.Return.Properties, info.properties);
    return info;
}

// Adds the ids to the list without emptying it, so a caller can collect the documents of several
// batches.
void CServerSession::GetDocuments(int32_t batchId, CArray<int32_t>& documentIds)
{
    RequireSession();
    Q::GetDocumentsResponse answer;
    CheckResult(Client().GetDocuments({batchId}, answer));
    for (const Q::Document& document : Items(answer.documents))
        documentIds.Add(document.Id);
}

int32_t CServerSession::AddNewDocumentEx(int32_t batchId, const CServerDocumentInfo& document)
{
    RequireSession();
    Q::DocumentEx sent;
    // The document's name travels as its external id, the same field from which GetTaskDocuments
    // reads a document's identifier.
    sent.ExternalId = ToService(document.name);
    sent.Properties = ToService(document.properties);
    sent.Priority = document.priority;
    Q::AddNewDocumentExResponse answer;
    CheckResult(
        Client().AddNewDocumentEx({m_sessionId, batchId, sent, {}, document.excludeFromAutomaticAssembling}, answer));
    return answer.Return;
}

bool CServerSession::DocumentExists(int32_t batchId, int32_t documentId)
{
    RequireSession();
    Q::GetDocumentResponse answer;
    CheckResult(Client().GetDocument({batchId, documentId}, answer));
    // The server answers for an unknown document with id 0. A failed call raises, so false is
    // never the result of a lost connection.
    return answer.Return.Id != 0;
}

int32_t CServerSession::GetDocumentPageCount(int32_t batchId, int32_t documentId)
{
    RequireSession();
    Q::GetDocumentResponse answer;
    CheckResult(Client().GetDocument({batchId, documentId}, answer));
    return int32_t(Items(answer.Return.Pages).size());
}

void CServerSession::GetDocumentPageIds(int32_t batchId, int32_t documentId, CArray<int32_t>& pageIds)
{
    RequireSession();
    Q::GetDocumentResponse answer;
    CheckResult(Client().GetDocument({batchId, documentId}, answer));
    for (const Q::Page& page : Items(answer.Return.Pages))
        pageIds.Add(page.Id);
}

bool CServerSession::DeleteDocument(int32_t batchId, int32_t documentId)
{
    RequireSession();
    Q::DeleteDocumentResponse answer;
    CheckResult(Client().DeleteDocument({m_sessionId, batchId, documentId}, answer));
    return answer.Return;
}

bool CServerSession::DeletePage(int32_t batchId, int32_t documentId, int32_t pageId)
{
    RequireSession();
    Q::DeletePageResponse answer;
    CheckResult(Client().DeletePage({m_sessionId, batchId, documentId, pageId}, answer));
    return answer.Return;
}

void CServerSession::ProcessBatch(int32_t batchId)
{
    RequireSession();
    Q::ProcessBatchResponse answer;
    CheckResult(Client().ProcessBatch({m_sessionId, batchId}, answer));
}

// Transfers.

void CServerSession::CreateFileServiceClient()
{
    RequireSession();
    PY_ASSERT(!m_fileClient);
    // The client is kept in a local variable until the connection check has passed, so a failed
    // check leaves the member empty and the call can be repeated.
    auto client = std::make_unique<CFileServiceClient>(m_address, m_userName, m_password);
    CheckFileServiceConnection(*client, m_sessionId);
    m_fileClient = std::move(client);
}

// Finds the project that a file transfer has to name. An open project comes first, even when a
// task is given; then the given task's project, then that of the open task. With no project open,
// taskId -1 and task 12 open, the server is asked for the project of task 12.
int32_t CServerSession::TransferProjectId(int32_t taskId)
{
    if (m_projectId != -1)
        return m_projectId;
    const int32_t task = taskId != -1 ? taskId : m_taskId;
    PY_ASSERT(task != -1);
    Q::GetTaskInfoResponse answer;
    CheckResult(Client().GetTaskInfo({task}, answer));
    return answer.Return.ProjectId;
}

int32_t CServerSession::AddNewPageEx(int32_t batchId, int32_t documentId, const CServerPageSource& source,
                                     const CUnicodeString& imagePath, int32_t previousPageId, int32_t taskId)
{
    RequireSession();
    Q::PageEx page;
    page.SourceFileName = ToService(source.sourceFileName);
    page.SourcePageNumber = source.pageNumber;
    page.SourceDetails = ToService(source.sourceDetails);
    page.PreviousPageId = previousPageId;
    Q::AddNewPageExResponse answer;
    // The page is created before its image is sent, because the upload is named after the id the
    // server gives here.
    CheckResult(Client().AddNewPageEx({m_sessionId, batchId, documentId, page, {}}, answer));
    const int32_t projectId = TransferProjectId(taskId);
    UploadPageImage(projectId, batchId, documentId, answer.Return, imagePath);
    return answer.Return;
}

void CServerSession::ReplacePageImage(int32_t batchId, int32_t documentId, int32_t pageId,
                                      const CUnicodeString& imagePath, int32_t taskId)
{
    RequireSession();
    Q::ReplacePageImageResponse answer;
    CheckResult(Client().ReplacePageImage({m_sessionId, documentId, pageId, {}}, answer));
    // The page keeps its id, so the new image goes up under the same stream name as the first one.
    UploadPageImage(TransferProjectId(taskId), batchId, documentId, pageId, imagePath);
}

void CServerSession::UploadPageImage(int32_t projectId, int32_t batchId, int32_t documentId, int32_t pageId,
                                     const CUnicodeString& imagePath)
{
    RequireSession();
    PY_ASSERT(m_fileClient);
    // The object of the transfer is the document; the page is told by the stream name alone, "Page
    // 17" for page 17.
    UploadFile(*m_fileClient, {FileObjectPageUpload, projectId, m_sessionId, batchId, documentId},
               u"Page "_s + QString::number(pageId), 0, imagePath);
}

void CServerSession::SaveAttachment(int32_t type, int32_t objectId, int32_t batchId, const CUnicodeString& name,
                                    const CUnicodeString& localPath)
{
    RequireSession();
    PY_ASSERT(m_fileClient);
    const int32_t projectId = TransferProjectId(-1);
    // The content goes up first, and the SOAP call after it attaches the uploaded file by name,
    // which is why its own content field stays empty. The two calls take the ids in different
    // orders: batch before object here, object before batch below.
    UploadFile(*m_fileClient, {type, projectId, m_sessionId, batchId, objectId}, name, 0, localPath);
    Q::SaveAttachmentResponse answer;
    CheckResult(
        Client().SaveAttachment({m_sessionId, type, objectId, batchId, projectId, {ToService(name), {}}}, answer));
}

// Removes the attachments of the object that are not named in keep; an empty set removes them all.
// Names compare exactly.
void CServerSession::RemoveAttachmentsExcept(int32_t type, int32_t objectId, int32_t batchId,
                                             const QSet<CUnicodeString>& keep)
{
    RequireSession();
    const int32_t projectId = TransferProjectId(-1);
    Q::GetAttachmentNamesResponse names;
    CheckResult(Client().GetAttachmentNames({type, objectId, batchId, projectId}, names));
    for (const Q::Str& name : Items(names.fileNames)) {
        if (!keep.isEmpty() && keep.contains(FromService(name)))
            continue;
        Q::RemoveAttachmentResponse answer;
        // The name goes back just as the server sent it, without passing through an empty text
        // when it is missing.
        CheckResult(Client().RemoveAttachment({m_sessionId, type, objectId, batchId, projectId, name}, answer));
    }
}

void CServerSession::GetAttachmentNames(int32_t type, int32_t objectId, int32_t batchId, int32_t projectId,
                                        CArray<CUnicodeString>& names)
{
    RequireSession();
    names.DeleteAt(0, names.GetSize());
    Q::GetAttachmentNamesResponse answer;
    CheckResult(Client().GetAttachmentNames({type, objectId, batchId, projectId}, answer));
    for (const Q::Str& name : Items(answer.fileNames))
        names.Add(FromService(name));
}

bool CServerSession::DownloadAttachment(int32_t type, int32_t objectId, int32_t batchId, int32_t projectId,
                                        const CUnicodeString& name, const CUnicodeString& localPath)
{
    RequireSession();
    try {
        // Uses a client of its own, so attachments can be read without CreateFileServiceClient and
        // without touching the one used for uploads.
        CFileServiceClient client(m_address, m_userName, m_password);
        return LoadStreamToFile(client, client.GetUrl(), {type, projectId, m_sessionId, batchId, objectId}, 0,
                                PercentEncode(name), localPath);
    } catch (const CException& e) {
        // A failed download is reported to the operator and returned as false, so a caller can go
        // on with the next attachment.
        Warning(Messages::Format(u"ERR_PY_ATTACHMENT_ABSENT"_s, {name}) + u": "_s + e.GetMessage());
        return false;
    }
}

void CServerSession::SaveCustomFile(const CUnicodeString& name, const CUnicodeString& localPath)
{
    RequireSession();
    // Writing by others is denied while the file is read, so the content sent is that of one
    // moment. It travels inside the SOAP request and needs no file client.
    CFile file(localPath, CFile::OpenRead | CFile::ShareDenyWrite);
    Q::SaveCustomFileResponse answer;
    CheckResult(Client().SaveCustomFile({m_sessionId, {ToService(name), ReadBlob(&file, true)}}, answer));
}

void CServerSession::WriteToLog(const CUnicodeString& text, bool error, uint64_t utcFileTime, int32_t taskId,
                                int32_t projectId, int32_t batchId)
{
    PY_ASSERT(m_client);
    Q::LogRecord record;
    record.Type = error ? 1 : 3;
    record.SessionId = m_sessionId;
    record.MachineId = ToService(CSetup<CUnicodeString>(SettingsSectionShell, SettingStationId, {}).Get());
    record.RoleId = 1;
    record.TaskId = taskId;
    record.ProjectId = projectId;
    record.BatchId = batchId;
    record.Details = ToService(text);
    record.Time = int64_t(utcFileTime);
    Q::WriteToLogResponse answer;
    // The request takes a list of records with a time of its own; a single record is sent, and
    // both carry the same time.
    CheckResult(Client().WriteToLog({int64_t(utcFileTime), std::vector<Q::LogRecord>{record}}, answer));
}

// Global sessions.

namespace
{
// The two are independent owners. When both have the same address and login they still share one
// server session, which the cache file then counts twice.
std::unique_ptr<CServerSession> logServerSession;
std::unique_ptr<CServerSession> serverSession;
} // namespace

// Returns the log session, reopened when the stored server or login has changed or the server has
// ended the session; null when no server is set. The pointer stays owned here and may be dangling
// after a later call or a reset, so callers should not keep it. When nothing has changed, each
// call still asks the server whether the session exists.
CServerSession* GetLogServerSessionHandle()
{
    const CUnicodeString root = LogServerRoot();
    CUnicodeString userName;
    CUnicodeString password;
    LoadServersAuth(userName, password);
    if (logServerSession && (logServerSession->GetAddress() != root || logServerSession->GetUserName() != userName ||
                             logServerSession->GetPassword() != password || logServerSession->IsSessionLost()))
        logServerSession.reset();
    if (!logServerSession && !root.isEmpty())
        logServerSession = std::make_unique<CServerSession>(root, userName, password);
    return logServerSession.get();
}

CServerSession* GetServerSession(const CUnicodeString& address, const CUnicodeString& userName,
                                 const CUnicodeString& password)
{
    CUnicodeString user = userName;
    CUnicodeString secret = password;
    // The constructor swaps in the stored login for this address too. Without the same step here
    // the comparison below would set the caller's login against the stored one and reopen the
    // session on each call.
    if (address == LogServerRoot())
        LoadServersAuth(user, secret);
    if (serverSession && (serverSession->GetAddress() != address || serverSession->GetUserName() != user ||
                          serverSession->GetPassword() != secret || serverSession->IsSessionLost()))
        serverSession.reset();
    if (!serverSession)
        serverSession = std::make_unique<CServerSession>(address, user, secret);
    return serverSession.get();
}

void ResetLogServerSession()
{
    logServerSession.reset();
}

void ResetServerSession()
{
    serverSession.reset();
}

// Downloads with a short-lived client.

namespace
{
// Needs no CServerSession: the session id comes from the caller inside the object, and the login
// from the settings.
bool DownloadStream(const CUnicodeString& root, const CFileServiceObject& object, int32_t version,
                    const QByteArray& streamName, const CUnicodeString& localPath)
{
    CUnicodeString userName;
    CUnicodeString password;
    LoadServersAuth(userName, password);
    CFileServiceClient client(root, userName, password);
    return LoadStreamToFile(client, client.GetUrl(), object, version, streamName, localPath);
}

// A short-lived SOAP client with the stored server login.
std::unique_ptr<CWebServiceClient> StoredLoginClient(const CUnicodeString& root)
{
    CUnicodeString userName;
    CUnicodeString password;
    LoadServersAuth(userName, password);
    return std::make_unique<CWebServiceClient>(root, userName, password);
}

class CCaptureServerCustomFiles : public IServerCustomFiles
{
public:
    // The prefix is not used: all names come back, and GetServerCustomFileNames picks those that
    // match.
    CArray<CUnicodeString> ListCustomFiles(const CUnicodeString& serverRoot, const CUnicodeString&) override
    {
        const auto client = StoredLoginClient(serverRoot);
        Q::GetCustomFileNamesResponse answer;
        CheckSoapCall(client->GetCustomFileNames({}, answer), QString::fromUtf8(client->GetUrl()), *client);
        CArray<CUnicodeString> names;
        for (const Q::Str& name : Items(answer.fileNames))
            names.Add(FromService(name));
        return names;
    }

    void DownloadCustomFile(const CUnicodeString& serverRoot, const CUnicodeString& name,
                            const CUnicodeString& localPath) override
    {
        const auto client = StoredLoginClient(serverRoot);
        Q::LoadCustomFileResponse answer;
        CheckSoapCall(client->LoadCustomFile({ToService(name)}, answer), QString::fromUtf8(client->GetUrl()), *client);
        // Missing and empty content are both taken as an absent file. The check comes before the
        // write, so a local file of that name is left untouched.
        if (!answer.Return.Bytes || answer.Return.Bytes->isEmpty())
            GenerateCheck(u"ERR_PY_SERVER_FILE_ABSENT"_s, serverRoot, name);
        WriteBlobToFile(localPath, *answer.Return.Bytes);
    }
};
} // namespace

bool DownloadPageThumbnail(const CUnicodeString& root, int32_t projectId, int32_t sessionId, int32_t batchId,
                           int32_t objectId, int32_t version, const CUnicodeString& localPath)
{
    return DownloadStream(root, {FileObjectPageThumbnail, projectId, sessionId, batchId, objectId}, version, {},
                          localPath);
}

bool DownloadPageImage(const CUnicodeString& root, int32_t projectId, int32_t sessionId, int32_t batchId,
                       int32_t objectId, int32_t version, const CUnicodeString& localPath, bool color)
{
    const CFileServiceObject object{FileObjectPageImage, projectId, sessionId, batchId, objectId};
    // The black-and-white image stands in when the colour one is reported as not loaded. An
    // exception is passed on without trying the second stream.
    if (color && DownloadStream(root, object, version, "ColorImage", localPath))
        return true;
    return DownloadStream(root, object, version, "BlackWhiteImage", localPath);
}

void InstallCaptureServerClient()
{
    // Static, because only its address is handed over and it has to stay valid until the client is
    // removed.
    static CCaptureServerCustomFiles customFiles;
    SetServerCustomFiles(&customFiles);
    SetLogServerSessionProvider([]() -> std::shared_ptr<ILogServerSession> {
        CServerSession* session = GetLogServerSessionHandle();
        // The empty deleter leaves ownership with the global session; an ordinary shared pointer
        // would delete it a second time. Holding the result therefore does not keep the session
        // alive.
        return session ? std::shared_ptr<ILogServerSession>(session, [](ILogServerSession*) {}) : nullptr;
    });
}

// Closes both sessions while the program is still running; otherwise they would be closed during
// the destruction of static objects, when what they need may be gone already.
void UninstallCaptureServerClient()
{
    ResetServerSession();
    ResetLogServerSession();
    SetLogServerSessionProvider(nullptr);
    SetServerCustomFiles(nullptr);
}
