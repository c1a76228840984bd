/*
 * Drives CServerSession against a test server that records requests, holds loadable state and can
 * be told to fail. Handles with the same address and login share one server session through a
 * cache file, which stores the session id, the number of handles and an open task. Most tests load
 * state, call TakeRequests to discard the traffic of the preparation, act, and then compare
 * TakeOperations, the server state or the cache file. Since taking also empties the record, the
 * order of these calls matters. Later tests cover failures, answer limits, downloads to disk, the
 * global session and proxies.
 */
#include "Services/Server/ServerSession.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Services/Log/Log.h"
#include "Services/Server/FileService.h"
#include "Services/Server/ServerCustomFiles.h"
#include "Services/Server/ServerLogin.h"
#include "Services/Server/SessionCacheFile.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Soap/SoapException.h"
#include "Services/Soap/WebServiceClient.h"
#include "Support/CaptureServerTest.h"
#include "Support/RecordingWarningSink.h"
#include "Support/TestChildren.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using Record = CSessionCacheFile::CRecord;
namespace Q = QantivoWebServiceApiVersion2;

namespace
{
TEST(SessionCacheRecord, TextAndReading)
{
    // A record is session, count and an optional task, closed by a full stop. Without the stop,
    // the second part or a numeric session, the whole record is refused. A bad count alone becomes
    // -1, so "12;x;77." still gives session 12 and task 77. Text after the stop is ignored.
    struct CCase
    {
        QString text;
        Record record;
    } cases[] = {
        {u"12;3."_s, {12, 3, -1}},
        {u"12;3;77."_s, {12, 3, 77}},
        {u"12;3;77.junk"_s, {12, 3, 77}},
        {u"12;x;77."_s, {12, -1, 77}},
        {u"12;."_s, {12, -1, -1}},
        {u"12;3"_s, {}},
        {u"12."_s, {}},
        {u"x;3."_s, {}},
        {u""_s, {}},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(CSessionCacheFile::ParseRecord(c.text), c.record) << c.text.toStdString();
    // A task of -1 is left out of the text, and "12;3." reads back as the same record.
    EXPECT_EQ(CSessionCacheFile::FormatRecord({12, 3, -1}), u"12;3."_s);
    EXPECT_EQ(CSessionCacheFile::FormatRecord({12, 3, 77}), u"12;3;77."_s);
}

// Adds access to the cache file. The helpers default to the empty login, which most tests use.
class ServerSessionTest : public CaptureServerTest
{
protected:
    // The login is part of the path, so pass the one the session was opened with.
    QString CachePath(const QString& user = {}, const QString& password = {}) const
    {
        return CSessionCacheFile::PathFor(Server().Root(), user, password);
    }
    Record Cached(const QString& user = {}, const QString& password = {}) const
    {
        // An absent file counts as an empty record, which lets tests compare without checking
        // first.
        if (!QFile::exists(CachePath(user, password)))
            return {};
        CSessionCacheFile file(CachePath(user, password));
        return file.Read();
    }
    // Called before a session is built, so that its constructor finds the record as if another
    // handle had left it.
    void Cache(const Record& record) const
    {
        CSessionCacheFile file(CachePath());
        file.Write(record);
    }
    QJsonArray Sessions() { return Server().State().value(u"sessions"_s).toArray(); }

    // The task comes without documents or batch; tests that need these load them under their own
    // keys. Status 4 is what a task record later reports as its state.
    static QJsonObject Task(int id, int project, const QString& comment)
    {
        return {{u"Id"_s, id},          {u"ProjectId"_s, project}, {u"Priority"_s, 2}, {u"Status"_s, 4},
                {u"CreationTime"_s, 0}, {u"Comment"_s, comment},   {u"Flags"_s, 1}};
    }
};

TEST_F(ServerSessionTest, HandlesShareOneSessionThroughTheCacheFile)
{
    // Held by pointer so that the test decides when each handle leaves.
    auto first = std::make_unique<CServerSession>(Server().Root(), QString(), QString());
    EXPECT_EQ(Server().TakeOperations(), QStringList{u"OpenSession"_s});
    // One handle and no open task.
    EXPECT_EQ(Cached(), (Record{first->GetSessionId(), 1, -1}));
    EXPECT_EQ(QFileInfo(CachePath()).path(), GetApplicationDataPath() + u"/http"_s);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(CachePath()).constData(), &info), 0);
    // The mask drops the file type bits. Only the owner may read or write the file, as it lets its
    // reader join the session.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The second handle finds the id in the file, asks the server whether that session still
    // exists, and raises the count instead of opening another.
    auto second = std::make_unique<CServerSession>(Server().Root(), QString(), QString());
    EXPECT_EQ(second->GetSessionId(), first->GetSessionId());
    EXPECT_EQ(Server().TakeOperations(), QStringList{u"IsSessionExists"_s});
    EXPECT_EQ(Cached().count, 2);

    // Leaving while another handle remains just lowers the count from 2 to 1, without a call to
    // the server.
    second.reset();
    EXPECT_EQ(Cached(), (Record{first->GetSessionId(), 1, -1}));
    EXPECT_EQ(Server().TakeOperations(), QStringList());
    // The last handle closes the session on the server and removes the file.
    first.reset();
    EXPECT_EQ(Server().TakeOperations(), QStringList{u"CloseSession"_s});
    EXPECT_FALSE(QFile::exists(CachePath()));
    EXPECT_TRUE(Sessions().isEmpty());
}

TEST_F(ServerSessionTest, JoiningRepairsWhatTheFileSays)
{
    // The operations are those the constructor must send, in order, and count is what the file
    // holds afterwards. A live session with count 1 goes to 2. A count of 0 is not joined: session
    // 500 is closed and a new one starts at 1. A recorded task 61 is first postponed, then the
    // session is joined and 3 becomes 4.
    struct CCase
    {
        const char* name;
        Record cached;
        bool serverKnowsSession;
        QStringList operations;
        bool sameSession;
        int count;
    } cases[] = {
        {"LiveSession", {500, 1, -1}, true, {u"IsSessionExists"_s}, true, 2},
        {"SessionGoneOnServer", {500, 1, -1}, false, {u"IsSessionExists"_s, u"OpenSession"_s}, false, 1},
        {"CountZero", {500, 0, -1}, true, {u"CloseSession"_s, u"OpenSession"_s}, false, 1},
        {"RecordedTaskPostponed",
         {500, 3, 61},
         true,
         {u"GetTaskInfo"_s, u"PostponeTask"_s, u"IsSessionExists"_s},
         true,
         4},
    };
    for (const CCase& c : cases) {
        Server().Load({{u"sessions"_s, c.serverKnowsSession ? QJsonArray{500} : QJsonArray{}},
                       {u"tasks"_s, QJsonArray{Task(61, 2, u"keep me"_s)}}});
        // Drops what earlier rows and the loading sent, so the next take shows this row's
        // constructor alone.
        Server().TakeRequests();
        Cache(c.cached);
        {
            // The inner scope ends the handle before the file is removed below; the checks must
            // run while it still counts.
            CServerSession session(Server().Root(), QString(), QString());
            EXPECT_EQ(Server().TakeOperations(), c.operations) << c.name;
            EXPECT_EQ(session.GetSessionId() == 500, c.sameSession) << c.name;
            // The task field is -1 in each row: a recorded task has been given back and must not
            // be postponed again by the next handle.
            EXPECT_EQ(Cached(), (Record{session.GetSessionId(), c.count, -1})) << c.name;
        }
        // The file can outlive the handle: in the first row the count falls from 2 to 1, not to
        // zero.
        QFile::remove(CachePath());
    }
    // This is the state after the last row, where the recorded task was handed back.
    const QJsonObject state = Server().State();
    EXPECT_EQ(state.value(u"postponed"_s).toArray(), QJsonArray{61});
}

TEST_F(ServerSessionTest, DamagedFileStartsAFreshSession)
{
    // No session has run yet in this test, so the folder is made by hand.
    QDir().mkpath(QFileInfo(CachePath()).path());
    WriteFile(u"damaged"_s, "\x05garbage");
    QFile::rename(Path(u"damaged"_s), CachePath());
    CServerSession session(Server().Root(), QString(), QString());
    // No IsSessionExists: from an unreadable file there is no id to ask about, so the session is
    // opened as if there were no file.
    EXPECT_EQ(Server().TakeOperations(), QStringList{u"OpenSession"_s});
    EXPECT_EQ(Cached().count, 1);
}

TEST_F(ServerSessionTest, LoginsKeepTheirOwnSessionsAndPasswordsStayOffDisk)
{
    // Both sessions live at the same time on one server, so a shared cache file would give them
    // the same id.
    CServerSession plain(Server().Root(), QString(), QString());
    CServerSession withLogin(Server().Root(), u"clerk"_s, u"s3cr3t-word"_s);
    EXPECT_NE(plain.GetSessionId(), withLogin.GetSessionId());
    EXPECT_NE(CachePath(), CachePath(u"clerk"_s, u"s3cr3t-word"_s));
    // Even the same user with another password gets another file, so a wrong password cannot join
    // a session opened with the right one.
    EXPECT_NE(CachePath(u"clerk"_s, u"other"_s), CachePath(u"clerk"_s, u"s3cr3t-word"_s));
    // The path depends on the password without showing it, and the file's content must not show it
    // either.
    EXPECT_FALSE(CachePath(u"clerk"_s, u"s3cr3t-word"_s).contains(u"s3cr3t"_s));
    EXPECT_FALSE(ReadFile(CachePath(u"clerk"_s, u"s3cr3t-word"_s)).contains("s3cr3t"));
    const auto requests = Server().TakeRequests();
    ASSERT_EQ(requests.size(), 2);
    // An empty login sends no authorization at all. Otherwise the header is the Base64 form of
    // user, colon and password.
    EXPECT_EQ(requests[0].authorization, QString());
    EXPECT_EQ(requests[1].authorization, u"Basic "_s + QString::fromLatin1(QByteArray("clerk:s3cr3t-word").toBase64()));
    // The log is written to disk too, so the password is looked for there as well.
    for (const QString& file : QDir(GetLogFolderPath()).entryList(QDir::Files))
        EXPECT_FALSE(ReadFile(GetLogFolderPath() + u'/' + file).contains("s3cr3t")) << file.toStdString();
}

TEST_F(ServerSessionTest, AnotherInstanceJoinsTheSameSession)
{
    auto mine = std::make_unique<CServerSession>(Server().Root(), QString(), QString());
    // Drops the OpenSession of this process, so that the list checked at the end holds the peer's
    // calls.
    Server().TakeRequests();
    QProcess peer;
    // The peer's error output goes to the test's own, while its standard output stays readable for
    // the line expected below.
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    EndWithTheTest(peer);
    peer.start(QStringLiteral(PELLARY_SESSION_TEST_PEER), {Server().Root()});
    ASSERT_TRUE(peer.waitForStarted(30000));
    QByteArray line;
    // The line may arrive in pieces, so reading goes on until the line break. If nothing comes in
    // time, the loop ends and the comparison fails.
    while (!line.contains('\n') && peer.waitForReadyRead(60000))
        line += peer.readAll();
    EXPECT_EQ(line.trimmed(), "SESSION " + QByteArray::number(mine->GetSessionId()));
    EXPECT_EQ(Cached().count, 2);
    // The peer holds its handle until told to leave, which lets the count of 2 be checked first.
    peer.write("leave\n");
    peer.closeWriteChannel();
    ASSERT_TRUE(peer.waitForFinished(60000));
    EXPECT_EQ(peer.exitCode(), 0);
    // The peer's exit takes back just its own count; the session stays open for this process.
    EXPECT_EQ(Cached(), (Record{mine->GetSessionId(), 1, -1}));
    // Joining took one question and leaving sent nothing.
    EXPECT_EQ(Server().TakeOperations(), QStringList{u"IsSessionExists"_s});
    mine.reset();
    EXPECT_FALSE(QFile::exists(CachePath()));
}

TEST_F(ServerSessionTest, ProjectsBatchTypesAndBatches)
{
    Server().Load(QJsonObject{
        {u"projects"_s,
         QJsonArray{
             QJsonObject{{u"Id"_s, 2}, {u"Name"_s, u"Sales"_s}, {u"Guid"_s, u"g-2"_s}, {u"IsTestProject"_s, true}},
             QJsonObject{{u"Id"_s, 3}, {u"Name"_s, u"HR"_s}, {u"Guid"_s, u"g-3"_s}, {u"IsTestProject"_s, false}}}},
        {u"batchTypes"_s, QJsonArray{QJsonObject{{u"Id"_s, 10},
                                                 {u"Name"_s, u"Invoices"_s},
                                                 {u"PropertyDefs"_s, QJsonArray{QJsonObject{{u"Id"_s, 1},
                                                                                            {u"Name"_s, u"Vendor"_s},
                                                                                            {u"IsRequired"_s, true}}}}},
                                     QJsonObject{{u"Id"_s, 11}, {u"Name"_s, u"Hidden"_s}}}},
        {u"rights"_s, QJsonArray{10}}});
    CServerSession session(Server().Root(), QString(), QString());
    // Drops the OpenSession call before the operations of interest.
    Server().TakeRequests();

    CArray<CStringPair> projects;
    session.GetProjects(projects);
    ASSERT_EQ(projects.GetSize(), 2);
    // A test project is marked in the name shown; the second string is the key that OpenProject
    // takes.
    EXPECT_EQ(projects[0], (CStringPair{u"Sales (TEST)"_s, u"g-2"_s}));
    EXPECT_EQ(projects[1], (CStringPair{u"HR"_s, u"g-3"_s}));

    session.OpenProject(u"g-2"_s);
    EXPECT_EQ(session.GetOpenProjectId(), 2);
    // One project at a time: opening another before CloseProject is a programming error.
    EXPECT_THROW(session.OpenProject(u"g-3"_s), CInternalError);

    CArray<CBatchTypeInfo> types;
    session.GetBatchTypes(types);
    // Type 11 is left out because the loaded rights name only type 10. It can still be fetched by
    // its id, as shown below.
    ASSERT_EQ(types.GetSize(), 1);
    EXPECT_EQ(types[0].id, 10);
    ASSERT_EQ(types[0].propertyDefs.GetSize(), 1);
    EXPECT_EQ(types[0].propertyDefs[0], (CStringBoolPair{u"Vendor"_s, true}));
    EXPECT_FALSE(session.HasRightsForDefaultBatchType());
    EXPECT_EQ(session.GetBatchType(11).name, u"Hidden"_s);

    CServerBatchInfo batch;
    batch.name = u"Monday"_s;
    batch.batchTypeId = 10;
    batch.priority = 3;
    // The characters & and < have meaning in XML, so the value checks that they are escaped on the
    // way out and restored on the way back.
    batch.properties.Add({u"Vendor"_s, u"ACME & Co <1>"_s});
    const int32_t batchId = session.AddNewBatch(batch);
    const CServerBatchInfo read = session.GetBatch(batchId);
    EXPECT_EQ(read.name, u"Monday"_s);
    EXPECT_EQ(read.priority, 3);
    // A description that was not set reads back as empty text.
    EXPECT_EQ(read.description, QString());
    ASSERT_EQ(read.properties.GetSize(), 1);
    EXPECT_EQ(read.properties[0], (CStringPair{u"Vendor"_s, u"ACME & Co <1>"_s}));
    EXPECT_TRUE(session.OpenBatch(batchId));

    CServerDocumentInfo document;
    document.name = u"Doc 1"_s;
    document.properties.Add({u"Page"_s, u"1"_s});
    const int32_t documentId = session.AddNewDocumentEx(batchId, document);
    EXPECT_TRUE(session.DocumentExists(batchId, documentId));
    EXPECT_FALSE(session.DocumentExists(batchId, documentId + 1000));
    CArray<int32_t> documents;
    session.GetDocuments(batchId, documents);
    ASSERT_EQ(documents.GetSize(), 1);
    EXPECT_EQ(documents[0], documentId);

    // The client for page images is separate from the SOAP client and must exist before a page is
    // added.
    session.CreateFileServiceClient();
    // No waiting between attempts, so a retry would not slow the test.
    session.GetFileServiceClient()->SetRetryPause(std::chrono::milliseconds(0));
    const QString image = WriteFile(u"p1.tif"_s, QByteArray(70000, 'i'));
    // The last argument, -1, means no task; the open project tells where the image belongs.
    const int32_t pageId = session.AddNewPageEx(batchId, documentId, {u"scan.tif"_s, 1, u"d"_s}, image, 0, -1);
    EXPECT_EQ(session.GetDocumentPageCount(batchId, documentId), 1);
    CArray<int32_t> pages;
    session.GetDocumentPageIds(batchId, documentId, pages);
    ASSERT_EQ(pages.GetSize(), 1);
    EXPECT_EQ(pages[0], pageId);
    EXPECT_TRUE(session.DeletePage(batchId, documentId, pageId));
    EXPECT_TRUE(session.DeleteDocument(batchId, documentId));
    session.ProcessBatch(batchId);
    session.CloseBatch(batchId);
    session.CloseProject();
    // -1 stands for no open project.
    EXPECT_EQ(session.GetOpenProjectId(), -1);

    const QStringList operations = Server().TakeOperations();
    // Adding a page is one SOAP call, then the image is saved and its checksum fetched. The
    // GetDocument that follows belongs to the page count. No GetTaskInfo appears, since a project
    // is open.
    EXPECT_EQ(operations.mid(operations.indexOf(u"AddNewPageEx"_s), 4),
              (QStringList{u"AddNewPageEx"_s, u"FileService:Save"_s, u"FileService:Checksum"_s, u"GetDocument"_s}));
    // Three questions in all, which fits one for each of the two types and one for the default
    // type; fetching type 11 by id asks nothing.
    EXPECT_EQ(operations.filter(u"HasRightsForBatchType"_s).size(), 3);
}

TEST_F(ServerSessionTest, TasksAndTheirStates)
{
    // The external id is null on purpose: reading must then fall back to the document id, giving
    // "5".
    QJsonArray documents{QJsonObject{
        {u"BatchId"_s, 0},
        {u"DocumentId"_s, 5},
        {u"ExternalId"_s, QJsonValue()},
        {u"Pages"_s, QJsonArray{QJsonObject{{u"PageId"_s, 8}, {u"Version"_s, 2}, {u"ImageFileName"_s, u"a.tif"_s}}}}}};
    // Task 62 is postponed and 61 is available, so the two come from different calls.
    Server().Load({{u"tasks"_s, QJsonArray{Task(61, 2, u"first"_s), Task(62, 3, u"second"_s)}},
                   {u"postponed"_s, QJsonArray{62}},
                   {u"taskDocuments"_s, QJsonObject{{u"61"_s, documents}}}});
    CServerSession session(Server().Root(), QString(), QString());
    Server().TakeRequests();

    CArray<CRescanTaskRecord> tasks;
    session.GetRescanTasks(tasks);
    ASSERT_EQ(tasks.GetSize(), 2);
    // Postponed tasks are listed before available ones.
    EXPECT_EQ(tasks[0].taskId, 62);
    EXPECT_EQ(tasks[1].taskId, 61);
    EXPECT_EQ(tasks[1].comment, u"first"_s);
    // No document of task 61 lies in a batch (its batch id is 0), so name and priority stay at
    // their empty values and no GetBatch is sent.
    EXPECT_EQ(tasks[1].batchName, QString());
    EXPECT_EQ(tasks[1].batchPriority, 0);
    EXPECT_EQ(Server().TakeOperations(), (QStringList{u"GetPostponedTasks"_s, u"GetAvailableTasks"_s,
                                                      u"GetTaskDocuments"_s, u"GetTaskDocuments"_s}));

    CArray<CTaskDocumentInfo> read;
    session.GetTaskDocuments(61, read);
    ASSERT_EQ(read.GetSize(), 1);
    EXPECT_EQ(read[0].externalId, u"5"_s);
    ASSERT_EQ(read[0].pages.GetSize(), 1);
    EXPECT_EQ(read[0].pages[0].imageFileName, u"a.tif"_s);
    EXPECT_EQ(session.GetTaskFirstBatchId(61), 0);

    // A task has to be opened by this session before it can be closed.
    EXPECT_THROW(session.CloseTaskEx(61), CInternalError);
    EXPECT_TRUE(session.OpenTask(61));
    EXPECT_EQ(session.GetOpenTaskId(), 61);
    // One task at a time; the throw leaves 61 open, so it can be postponed next.
    EXPECT_THROW(session.OpenTask(62), CInternalError);
    // Postponing frees the session for another task.
    session.PostponeTask(61);
    EXPECT_EQ(session.GetOpenTaskId(), -1);
    EXPECT_TRUE(session.OpenTask(62));
    session.CloseTaskEx(62);
    // A task the server no longer gives out is an ordinary outcome, reported by false instead of
    // an exception, and no task counts as open.
    EXPECT_FALSE(session.OpenTask(62));
    EXPECT_EQ(session.GetOpenTaskId(), -1);
    Server().TakeRequests();

    // A task whose first document lies in a batch: the record takes the batch's priority, name and
    // registration properties.
    Server().Load(
        {{u"tasks"_s, QJsonArray{Task(63, 2, u"third"_s), Task(64, 2, u"fourth"_s)}},
         {u"taskDocuments"_s,
          QJsonObject{{u"63"_s, QJsonArray{QJsonObject{{u"BatchId"_s, 70}, {u"DocumentId"_s, 5}}}}}},
         {u"batches"_s, QJsonArray{QJsonObject{{u"Id"_s, 70},
                                               {u"Name"_s, u"Returned"_s},
                                               {u"Priority"_s, 9},
                                               {u"Properties"_s, QJsonArray{QJsonObject{{u"Name"_s, u"Vendor"_s},
                                                                                        {u"Value"_s, u"ACME"_s}}}}}}},
         {u"sessions"_s, QJsonArray{session.GetSessionId()}}});
    // The state just loaded lists this session's id, so that the server goes on knowing the
    // session.
    Server().TakeRequests();
    const CRescanTaskRecord record = session.GetTaskInfo(63);
    EXPECT_EQ(record.batchName, u"Returned"_s);
    EXPECT_EQ(record.batchPriority, 9);
    ASSERT_EQ(record.properties.GetSize(), 1);
    EXPECT_EQ(record.properties[0], (CStringPair{u"Vendor"_s, u"ACME"_s}));
    EXPECT_EQ(record.comment, u"third"_s);
    EXPECT_EQ(record.state, 4u);
    // The batch is found through the task: the task itself, then its documents, then batch 70 of
    // the first document.
    EXPECT_EQ(Server().TakeOperations(), (QStringList{u"GetTaskInfo"_s, u"GetTaskDocuments"_s, u"GetBatch"_s}));
    EXPECT_TRUE(session.OpenTask(63));
    // Cancelling ends the hold on a task just as closing and postponing do, which the next
    // OpenTask relies on.
    session.CancelTask(63);
    EXPECT_EQ(session.GetOpenTaskId(), -1);
    EXPECT_TRUE(session.OpenTask(64));
    session.SendTaskToException(64, u"torn page"_s);
    EXPECT_EQ(session.GetOpenTaskId(), -1);
    const QList<CCaptureServerProcess::CRequest> sent = Server().TakeRequests();
    // Two tasks opened, one cancelled, one sent to exception: four requests, the last being the
    // one examined.
    ASSERT_EQ(sent.size(), 4);
    EXPECT_TRUE(sent[3].body.contains("<comment>torn page</comment><needPostprocessing>false</needPostprocessing>"));
    Server().Load(
        {{u"tasks"_s, QJsonArray{Task(61, 2, u"first"_s)}}, {u"sessions"_s, QJsonArray{session.GetSessionId()}}});
    Server().TakeRequests();

    // Work left open is given back when the handle goes.
    EXPECT_TRUE(session.OpenTask(61));
    // Gives the task back with GetTaskInfo and PostponeTask, the same pair used for a task found
    // in the cache file.
    session.ReleaseCurrentWork();
    EXPECT_EQ(Server().TakeOperations(), (QStringList{u"OpenTask"_s, u"GetTaskInfo"_s, u"PostponeTask"_s}));
    const QJsonObject state = Server().State();
    EXPECT_EQ(state.value(u"postponed"_s).toArray(), QJsonArray{61});
}

TEST_F(ServerSessionTest, AttachmentsAndCustomFiles)
{
    Server().Load({{u"tasks"_s, QJsonArray{Task(61, 2, u"t"_s)}}});
    CServerSession session(Server().Root(), QString(), QString());
    // No project is opened in this test; the open task is all the session has when the file calls
    // follow.
    EXPECT_TRUE(session.OpenTask(61));
    session.CreateFileServiceClient();
    const QString file = WriteFile(u"note.txt"_s, "note");
    session.SaveAttachment(9, 4, 3, u"a.txt"_s, file);
    session.SaveAttachment(9, 4, 3, u"b.txt"_s, file);
    CArray<CUnicodeString> names;
    session.GetAttachmentNames(9, 4, 3, 2, names);
    EXPECT_EQ(names.GetSize(), 2);
    EXPECT_TRUE(session.DownloadAttachment(9, 4, 3, 2, u"a.txt"_s, Path(u"a.out"_s)));
    EXPECT_EQ(ReadFile(Path(u"a.out"_s)), QByteArray("note"));

    RecordingWarningSink warnings;
    // An absent attachment gives false and no target file, not an exception.
    EXPECT_FALSE(session.DownloadAttachment(9, 4, 3, 2, u"missing.txt"_s, Path(u"m.out"_s)));
    EXPECT_FALSE(QFile::exists(Path(u"m.out"_s)));

    // The list names what stays: with b.txt given, a.txt goes, and with an empty list everything
    // goes.
    session.RemoveAttachmentsExcept(9, 4, 3, {u"b.txt"_s});
    // The array is used again each time and its size goes 2, 1, 0, so the call replaces the
    // content and does not append.
    session.GetAttachmentNames(9, 4, 3, 2, names);
    EXPECT_EQ(names.GetSize(), 1);
    session.RemoveAttachmentsExcept(9, 4, 3, {});
    session.GetAttachmentNames(9, 4, 3, 2, names);
    EXPECT_EQ(names.GetSize(), 0);

    // Custom files travel inside the SOAP messages, compressed when worth it.
    const QByteArray types = QByteArray("<BatchTypes>") + QByteArray(5000, 'x') + "</BatchTypes>";
    session.SaveCustomFile(u"Pellary_BatchTypes"_s, WriteFile(u"types.xml"_s, types));
    session.SaveCustomFile(u"Pellary_BatchTypes2"_s, WriteFile(u"types2.xml"_s, "2"));
    const QJsonObject stored = Server().State().value(u"customFiles"_s).toObject();
    // The stored text is Base64, so the ZLIB mark shows only after decoding.
    EXPECT_TRUE(QByteArray::fromBase64(stored.value(u"Pellary_BatchTypes"_s).toString().toLatin1()).startsWith("ZLIB"));

    // The functions below take an address and not a session object; the client is installed for
    // them and taken out again at the end.
    InstallCaptureServerClient();
    CArray<CUnicodeString> found;
    // The name works as a prefix: it finds the file of that name and also the one ending in 2.
    GetServerCustomFileNames(Server().Root(), found, u"Pellary_BatchTypes"_s);
    ASSERT_EQ(found.GetSize(), 2);
    EXPECT_EQ(found[0], u"Pellary_BatchTypes"_s);
    DownloadServerCustomFile(Server().Root(), u"Pellary_BatchTypes"_s, Path(u"got.xml"_s));
    // The download must undo the compression and give back the original bytes.
    EXPECT_EQ(ReadFile(Path(u"got.xml"_s)), types);
    try {
        DownloadServerCustomFile(Server().Root(), u"nothing"_s, Path(u"none.xml"_s));
        ADD_FAILURE() << "a missing custom file was downloaded";
    } catch (const CCheckException& e) {
        // The message id is compared, not the text, so that any other check that fails is not
        // taken for this one.
        EXPECT_EQ(e.MessageId(), u"ERR_PY_SERVER_FILE_ABSENT"_s);
    }
    UninstallCaptureServerClient();
}

TEST_F(ServerSessionTest, TheLogIsDeliveredToTheLogServer)
{
    // The path after the server root is extra on purpose: the handle's address, checked below,
    // must be the root alone.
    CSetup<CUnicodeString>(SettingsSectionShell, SettingLogServer, {}).Set(Server().Root() + u"/Qantivo10/"_s);
    CSetup<CUnicodeString>(SettingsSectionShell, SettingStationId, {}).Set(u"ST-7"_s);
    // Installed after the settings are written, so that the address and station are in place
    // before the first record.
    InstallCaptureServerClient();
    // The parts after the first bar become task 7, project 8 and batch 9 of the record.
    WriteLogRecord(u"Batch sent"_s, u"x|7|8|9"_s, true, true);
    WriteLogRecord(u"Done"_s, {}, true, false);
    const QJsonArray log = Server().State().value(u"log"_s).toArray();
    ASSERT_EQ(log.size(), 2);
    const QJsonObject first = log[0].toObject();
    EXPECT_EQ(first.value(u"Details"_s).toString(), u"Batch sent"_s);
    // The two records differ in their last flag: true gives type 1 here, false gives type 3 below.
    EXPECT_EQ(first.value(u"Type"_s).toString(), u"1"_s);
    EXPECT_EQ(first.value(u"MachineId"_s).toString(), u"ST-7"_s);
    EXPECT_EQ(first.value(u"TaskId"_s).toString(), u"7"_s);
    EXPECT_EQ(first.value(u"ProjectId"_s).toString(), u"8"_s);
    EXPECT_EQ(first.value(u"BatchId"_s).toString(), u"9"_s);
    // The record's own time must agree with the client time sent along with it.
    EXPECT_EQ(first.value(u"Time"_s).toString(), first.value(u"clientTime"_s).toString());
    EXPECT_EQ(log[1].toObject().value(u"Type"_s).toString(), u"3"_s);
    ASSERT_NE(GetLogServerSessionHandle(), nullptr);
    EXPECT_EQ(GetLogServerSessionHandle()->GetAddress(), Server().Root());
    // Taking the client out also ends its session, so the server has none left.
    UninstallCaptureServerClient();
    EXPECT_TRUE(Server().State().value(u"sessions"_s).toArray().isEmpty());
}

// One row: the fault the server is told to play, whether it counts as a network error, and how the
// message must end. An empty ending fits any message, so such rows check just the kind of error
// and the start of the text.
struct CFailureCase
{
    const char* name;
    QJsonObject fault;
    bool network;
    QString endsWith;
};

class ServerFailureTest : public ServerSessionTest, public ::testing::WithParamInterface<CFailureCase>
{
};

TEST_P(ServerFailureTest, EachFailureBecomesOneClearMessage)
{
    CServerSession session(Server().Root(), QString(), QString());
    // One second, well below the 4 seconds of the TimeOut row, so that row runs into the limit.
    session.Client().Transport().SetTimeout(1000);
    QJsonObject fault = GetParam().fault;
    // Limits the fault to GetProjects, so opening and closing the session stay undisturbed.
    fault.insert(u"match"_s, u"GetProjects"_s);
    Server().Fault(fault);
    CArray<CStringPair> projects;
    // An entry left from before, to show at the end that a successful call with no projects
    // empties the array.
    projects.Add({u"left"_s, u"over"_s});
    try {
        session.GetProjects(projects);
        ADD_FAILURE() << "the failure passed";
    } catch (const CSoapException& e) {
        EXPECT_EQ(e.IsNetworkError(), GetParam().network);
        EXPECT_TRUE(e.GetMessage().endsWith(GetParam().endsWith)) << e.GetMessage().toStdString();
        // A fault with text is the server's own explanation and is passed on as it is. The other
        // failures must begin with the general message naming the server.
        if (!GetParam().fault.contains(u"text"_s)) {
            EXPECT_TRUE(e.GetMessage().startsWith(
                Messages::Format(u"MSG_PY_ERROR_COMMUNICATING_WITH_SERVER_X"_s, {Server().Root()})))
                << e.GetMessage().toStdString();
        }
    }
    // The session still works after the failure.
    Server().Control({{u"clearFaults"_s, true}});
    // The same session object is used again, so a failure must not leave the client in a broken
    // state.
    session.GetProjects(projects);
    EXPECT_EQ(projects.GetSize(), 0);
}

// Well formed, but with an element the answer does not define, which must be refused and not
// skipped.
const QByteArray kUnknownElement =
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><GetProjectsResponse>"
    "<projects/><extra/></GetProjectsResponse></s:Body></s:Envelope>";

// A fault text that begins with a message id is turned into that message, with the rest as its
// argument. Status 401 and 503 count as network errors, a bare 500 does not, and 203 is refused
// although it is a success code. SlowDrip drips at 0.1 seconds, far below the limit of one second,
// and still has to time out, so the limit covers the answer as a whole. Row names become test
// names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, ServerFailureTest,
    ::testing::Values(
        CFailureCase{"PlainFault",
                     {{u"kind"_s, u"fault"_s}, {u"text"_s, u"The project is closed."_s}},
                     false,
                     u"The project is closed."_s},
        CFailureCase{"MessageFault",
                     {{u"kind"_s, u"fault"_s}, {u"text"_s, u"ERR_PY_ERROR_X 'disk full'"_s}},
                     false,
                     Messages::Format(u"ERR_PY_ERROR_X"_s, {u"'disk full'"_s})},
        CFailureCase{"Unauthorized",
                     {{u"kind"_s, u"status"_s}, {u"status"_s, 401}},
                     true,
                     u"\n (HTTP Error 401 - Unauthorized)"_s},
        CFailureCase{"Unavailable",
                     {{u"kind"_s, u"status"_s}, {u"status"_s, 503}},
                     true,
                     u"\n (HTTP Error 503 - Service Unavailable)"_s},
        CFailureCase{"ServerErrorWithoutFault",
                     {{u"kind"_s, u"raw"_s}, {u"status"_s, 500}, {u"body"_s, u"<html/>"_s}},
                     false,
                     u"\n (HTTP Error 500 - Internal Server Error)"_s},
        CFailureCase{"OddSuccess", {{u"kind"_s, u"status"_s}, {u"status"_s, 203}}, false, QString()},
        CFailureCase{"UnknownElement",
                     {{u"kind"_s, u"raw"_s}, {u"body"_s, QString::fromLatin1(kUnknownElement)}},
                     false,
                     QString()},
        CFailureCase{"NotXml", {{u"kind"_s, u"raw"_s}, {u"body"_s, u"<<<"_s}}, false, QString()},
        CFailureCase{"Dropped", {{u"kind"_s, u"drop"_s}, {u"count"_s, 5}}, true, QString()},
        CFailureCase{"TimeOut", {{u"kind"_s, u"delay"_s}, {u"seconds"_s, 4}}, true, u"\n Timeout occured"_s},
        CFailureCase{"SlowDrip", {{u"kind"_s, u"drip"_s}, {u"seconds"_s, 0.1}}, true, u"\n Timeout occured"_s},
        CFailureCase{"ShortBody", {{u"kind"_s, u"badlength"_s}}, false, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

// Beyond the transport's limit, and for an operation that returns no file beyond the far smaller limit of
// such answers, an answer is refused.
TEST_F(ServerSessionTest, AnswerLargerThanTheLimitIsRefused)
{
    CServerSession session(Server().Root(), QString(), QString());
    // The first row exceeds the transport's limit, 300000 against 100000. The second raises that
    // limit and goes one byte over the smaller one, so that only the operation's own limit can
    // refuse it.
    const struct
    {
        qint64 transportLimit;
        qsizetype answerSize;
    } cases[] = {
        {100000, 300000},
        {WebServiceMaxAnswerSize, qsizetype(CQantivoWebServiceApiVersion2T::PlainAnswerMaxSize) + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answerSize);
        session.Client().Transport().SetMaxAnswerSize(c.transportLimit);
        // The body is nothing but opening brackets. Were it parsed before its size was checked,
        // the error would be about bad XML and the message below would not match.
        Server().Fault(
            {{u"match"_s, u"GetCustomFileNames"_s}, {u"kind"_s, u"raw"_s}, {u"body"_s, QString(c.answerSize, u'<')}});
        try {
            Q::GetCustomFileNamesResponse answer;
            // The client call returns a result; CheckSoapCall is what turns a failed one into the
            // exception.
            CheckSoapCall(session.Client().GetCustomFileNames({}, answer), Server().Root(), session.Client());
            ADD_FAILURE() << "a huge answer was taken";
        } catch (const CSoapException& e) {
            EXPECT_TRUE(e.GetMessage().endsWith(Messages::Text(u"ERR_PY_ANSWER_TOO_LARGE"_s)))
                << e.GetMessage().toStdString();
        }
    }
}

// A download larger than any answer held in memory goes to disk and arrives whole; one broken off leaves
// no file behind.
TEST_F(ServerSessionTest, DownloadsGoToDisk)
{
    Server().Load({{u"tasks"_s, QJsonArray{Task(61, 2, u"t"_s)}}});
    CServerSession session(Server().Root(), QString(), QString());
    EXPECT_TRUE(session.OpenTask(61));
    session.CreateFileServiceClient();
    // Three times the file service's limit for an answer, so the download cannot pass as one
    // answer held in memory.
    QByteArray large(qsizetype(3 * FileServiceMaxAnswerSize), Qt::Uninitialized);
    // A fixed seed gives the same noise on each run, and noise hardly compresses. The arithmetic
    // wraps at 32 bits and the top byte is taken: from seed 7 the first step gives 3429651764,
    // whose top byte is 204. Misplaced or lost pieces would show in the comparison.
    quint32 seed = 7;
    for (char& c : large) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    session.SaveAttachment(9, 4, 3, u"large.bin"_s, WriteFile(u"large.bin"_s, large));
    EXPECT_TRUE(session.DownloadAttachment(9, 4, 3, 2, u"large.bin"_s, Path(u"large.out"_s)));
    EXPECT_EQ(ReadFile(Path(u"large.out"_s)), large);
    // The part file is the working name during the download and must be gone once it is complete.
    EXPECT_FALSE(QFile::exists(Path(u"large.out.part"_s)));

    // Created after the good download, so the single warning counted belongs to the broken one.
    RecordingWarningSink warnings;
    Server().Fault({{u"match"_s, u"FileService:Load"_s}, {u"kind"_s, u"badlength"_s}});
    EXPECT_FALSE(session.DownloadAttachment(9, 4, 3, 2, u"large.bin"_s, Path(u"cut.out"_s)));
    EXPECT_EQ(warnings.warnings.size(), 1);
    // Neither name may remain, or a cut file could be taken for a complete one.
    EXPECT_FALSE(QFile::exists(Path(u"cut.out"_s)));
    EXPECT_FALSE(QFile::exists(Path(u"cut.out.part"_s)));
}

TEST_F(ServerSessionTest, GlobalSessionIsRemadeForAnotherLoginAndTheLogServerTakesTheStoredOne)
{
    // Stored for the log server; the sessions asked for with a login of their own must not pick it
    // up.
    SaveServersAuth(u"stored"_s, u"pw"_s);
    CServerSession* first = GetServerSession(Server().Root(), u"a"_s, u"b"_s);
    EXPECT_EQ(first->GetUserName(), u"a"_s);
    // The same address and login give the session already open, as the equal ids show.
    EXPECT_EQ(GetServerSession(Server().Root(), u"a"_s, u"b"_s)->GetSessionId(), first->GetSessionId());
    // Another password is enough to have the global session made anew, so the first pointer is not
    // used after this.
    EXPECT_EQ(GetServerSession(Server().Root(), u"a"_s, u"c"_s)->GetPassword(), u"c"_s);
    CSetup<CUnicodeString>(SettingsSectionShell, SettingLogServer, {}).Set(Server().Root() + u"/x"_s);
    // The address now belongs to the log server, so the login passed in gives way to the stored
    // one. The path in the setting does not prevent the match.
    CServerSession* logServer = GetServerSession(Server().Root(), u"a"_s, u"b"_s);
    EXPECT_EQ(logServer->GetUserName(), u"stored"_s);
    EXPECT_EQ(logServer->GetPassword(), u"pw"_s);
    // Reset before the setting is cleared; afterwards there is no log server to give a handle for,
    // and the server must hold no open session.
    ResetServerSession();
    CSetup<CUnicodeString>(SettingsSectionShell, SettingLogServer, {}).Set({});
    EXPECT_EQ(GetLogServerSessionHandle(), nullptr);
    EXPECT_TRUE(Server().State().value(u"sessions"_s).toArray().isEmpty());
}

TEST_F(ServerSessionTest, PagesOfATaskFindTheirProjectThroughTheTask)
{
    Server().Load(
        {{u"tasks"_s, QJsonArray{Task(61, 2, u"t"_s)}},
         {u"batches"_s, QJsonArray{QJsonObject{{u"Id"_s, 70}, {u"Name"_s, u"B"_s}}}},
         {u"documents"_s, QJsonArray{QJsonObject{{u"BatchId"_s, 70}, {u"Id"_s, 5}, {u"Pages"_s, QJsonArray{}}}}}});
    CServerSession session(Server().Root(), QString(), QString());
    session.CreateFileServiceClient();
    Server().TakeRequests();
    const QString first = WriteFile(u"p1.tif"_s, "first image");
    // No project is open, but task 61 is passed, so GetTaskInfo comes between adding the page and
    // saving the image: it supplies project 2, without which the image could not be filed.
    const int32_t pageId = session.AddNewPageEx(70, 5, {u"scan.tif"_s, 3, {}}, first, 0, 61);
    EXPECT_EQ(Server().TakeOperations(),
              (QStringList{u"AddNewPageEx"_s, u"GetTaskInfo"_s, u"FileService:Save"_s, u"FileService:Checksum"_s}));
    const QString second = WriteFile(u"p2.tif"_s, "second image");
    // Replacing an image finds the project in the same way and keeps the page id.
    session.ReplacePageImage(70, 5, pageId, second, 61);
    EXPECT_EQ(Server().TakeOperations(),
              (QStringList{u"ReplacePageImage"_s, u"GetTaskInfo"_s, u"FileService:Save"_s, u"FileService:Checksum"_s}));
    bool found = false;
    for (const QJsonValue value : Server().State().value(u"streams"_s).toArray()) {
        const QJsonObject stream = value.toObject();
        // The image is stored under a name made from the page id, so other streams are passed
        // over.
        if (stream.value(u"streamName"_s).toString() != u"Page "_s + QString::number(pageId))
            continue;
        found = true;
        // Project 2 came from the task; the object is document 5. The bytes must be those of the
        // second image.
        EXPECT_EQ(stream.value(u"projectId"_s).toInt(), 2);
        EXPECT_EQ(stream.value(u"objectId"_s).toInt(), 5);
        EXPECT_EQ(QByteArray::fromBase64(stream.value(u"bytes"_s).toString().toLatin1()), QByteArray("second image"));
    }
    // Without this check, a loop that met no matching stream would pass unnoticed.
    EXPECT_TRUE(found);
    // Neither a project nor a task to take the project from: a programming error.
    EXPECT_THROW(session.AddNewPageEx(70, 5, {}, first, 0, -1), CInternalError);
}

// A proxy named by the environment that nobody answers: the local server is reached around it, another
// server only through it, and the failure names the proxy; the program's own switch turns it off.
TEST_F(ServerSessionTest, TheProxyOfTheEnvironmentIsNeverUsedForTheLoopbackHost)
{
    const QString deadProxy = u"127.0.0.1:1"_s;
    qputenv("http_proxy", ("http://" + deadProxy).toUtf8());
    // Clears the variable however the test ends, so that later tests in this process do not go
    // through the dead proxy.
    const auto restore = qScopeGuard([] { qunsetenv("http_proxy"); });

    // The session is a temporary, joined and left within the statement.
    EXPECT_NO_THROW(CServerSession(Server().Root(), QString(), QString()));

    // Names under .invalid are reserved and do not resolve, so a direct connection cannot succeed
    // either.
    const QString elsewhere = u"http://capture.invalid"_s;
    // Tries to join and returns the error text, or an empty text after reporting that joining
    // succeeded.
    const auto failure = [&elsewhere]() -> QString {
        try {
            CServerSession session(elsewhere, QString(), QString());
        } catch (const CSoapException& e) {
            EXPECT_TRUE(e.IsNetworkError());
            return e.GetMessage();
        }
        ADD_FAILURE() << "joined a server that is not there";
        return {};
    };
    EXPECT_TRUE(failure().contains(Messages::Format(u"ERR_PY_PROXY_FAILED"_s, {deadProxy, {}})))
        << failure().toStdString();

    // The program's switch overrides the environment too. Joining still fails, but now the message
    // must not mention the proxy.
    CSetupBase(u"Internet Settings"_s, u"ProxyEnable"_s).SetString(u"0"_s);
    EXPECT_FALSE(failure().contains(deadProxy)) << failure().toStdString();
}

// A proxy named without a port, in the program's settings or in the environment, is reached at the
// transport's default proxy port (1080), as every other program of the system reaches it.
TEST_F(ServerSessionTest, AProxyWithoutAPortIsReachedAtTheDefaultProxyPort)
{
    // A second test server plays the proxy, answering and recording what it is sent.
    CCaptureServerProcess proxy;
    // The port is fixed by what is tested, so another port will not do; if it is in use, the test
    // is skipped.
    if (!proxy.Start(1080))
        GTEST_SKIP() << "port 1080 of 127.0.0.1 is taken";
    const auto restore = qScopeGuard([] { qunsetenv("http_proxy"); });
    const struct
    {
        const char* where;
        std::function<void()> name;
    } cases[] = {
        // The environment first: the program's own settings, once written, take precedence.
        {"environment", [] { qputenv("http_proxy", "http://127.0.0.1"); }},
        {"settings",
         [] {
             // Cleared first, so that the settings alone name the proxy in this row.
             qunsetenv("http_proxy");
             CSetupBase(u"Internet Settings"_s, u"ProxyEnable"_s).SetString(u"1"_s);
             CSetupBase(u"Internet Settings"_s, u"ProxyServer"_s).SetString(u"127.0.0.1"_s);
         }},
    };
    const QString elsewhere = u"http://capture.invalid"_s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        c.name();
        // Drops the earlier row's requests, otherwise they could satisfy the check that something
        // arrived.
        proxy.TakeRequests();
        try {
            // The host cannot be resolved, so joining without an exception means that the proxy
            // was used.
            CServerSession session(elsewhere, QString(), QString());
        } catch (const CSoapException& e) {
            ADD_FAILURE() << e.GetMessage().toStdString();
        }
        const QList<CCaptureServerProcess::CRequest> requests = proxy.TakeRequests();
        // The loop below would pass with no requests at all, hence this check.
        EXPECT_FALSE(requests.isEmpty());
        // A client sends a proxy the full address instead of just the path, so the recorded path
        // begins with the scheme and host of the intended server.
        for (const CCaptureServerProcess::CRequest& request : requests)
            EXPECT_TRUE(request.path.startsWith(elsewhere + u"/Qantivo10/"_s)) << request.path.toStdString();
    }
}

TEST_F(ServerSessionTest, UnreachableServer)
{
    try {
        // Nothing is expected to listen on port 1, so the connection fails and no session comes
        // about.
        CServerSession session(u"http://127.0.0.1:1"_s, QString(), QString());
        ADD_FAILURE() << "joined a server that is not there";
    } catch (const CSoapException& e) {
        EXPECT_TRUE(e.IsNetworkError());
        EXPECT_TRUE(e.GetMessage().startsWith(
            Messages::Format(u"MSG_PY_ERROR_COMMUNICATING_WITH_SERVER_X"_s, {u"http://127.0.0.1:1"_s})));
    }
    // A file may remain after the failed attempt, but it must be empty: a record in it would offer
    // later handles a session that was not opened.
    EXPECT_FALSE(QFile::exists(CSessionCacheFile::PathFor(u"http://127.0.0.1:1"_s, {}, {})) &&
                 ReadFile(CSessionCacheFile::PathFor(u"http://127.0.0.1:1"_s, {}, {})).size() > 0);
}
} // namespace
