/*
 * Runs the helper's side of a background export inside the test process, from task file to result
 * file. A test builds a batch, saves a task for it, lets a CExportTaskRun read and run that task,
 * then loads the result against the same batch. The item number links the two sides: the callback
 * reports finished items by it, and the result lists them by it. The task must be saved before the
 * run is constructed, because the constructor reads it.
 */
#include "Helper/ExportTaskRun.h"
#include "Helper/BackgroundExportCallback.h"

#include "Export/ExportItemNumbers.h"
#include "Export/ExportScriptSamples.h"
#include "Export/ExportTaskFiles.h"
#include "Export/ExportTestSupport.h"
#include "Platform/Objects/Exceptions.h"
#include "Support/CaptureServerTest.h"
#include "Support/FtpTestServer.h"
#include "Support/RecordingWarningSink.h"
#include "Support/SmallFileSystem.h"

#include "Services/Server/ServerSession.h"
#include "Workspace/Items/Document.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
class ExportTaskRunTest : public ExportTest
{
protected:
    // A batch as the workstation may hold it: an empty document (item 1), a document of two pages (items
    // 2 to 4) and a loose page (item 5).
    CBatch* MixedBatch(const CUnicodeString& name = u"Mixed"_s)
    {
        // The order of these calls fixes the item numbers. A document is counted before its pages,
        // so the loose page gets 5 because it comes after Letter and its two pages. Adding or
        // moving an item shifts the numbers that the tests expect.
        CBatch* batch = NewBatch(name);
        NewDocument(batch, u"Empty"_s);
        CDocument* document = NewDocument(batch, u"Letter"_s);
        NewImagePage(document);
        NewImagePage(document);
        NewImagePage(batch);
        return batch;
    }

    // The items in exported count as sent out by an earlier run; they go into the task file as its
    // starting set.
    void WriteTask(int32_t taskId, const CBatch& batch, const QList<int32_t>& exported = {})
    {
        CExportTaskResult task;
        task.DestinationType = ExportDestination::Folder;
        task.ExportOptions.ToFolder.Path = exportFolder;
        WriteTask(taskId, batch, task, exported);
    }

    static void WriteTask(int32_t taskId, const CBatch& batch, CExportTaskResult& task, const QList<int32_t>& exported)
    {
        for (const int32_t number : exported)
            task.ExportedItemIndices.Add(number);
        SaveExportTask(true, taskId, batch, task);
    }

    // Runs the task as the helper does; onItem sees every reported item.
    void Run(CExportTaskRun& run, const std::function<void(int32_t)>& onItem = {})
    {
        // With no retries, a network failure is answered with Abort at once, so the wait function
        // can stay empty.
        CBackgroundExportCallback callback(CFailedSendRetries(0, 0),
                                           [&](int32_t task, int32_t item, bool exported) {
                                               EXPECT_EQ(task, run.GetTaskId());
                                               EXPECT_TRUE(exported);
                                               // Recorded before onItem runs, so the item that
                                               // triggers a cancel or a full disk is in the list
                                               // too.
                                               reported << item;
                                               if (onItem)
                                                   onItem(item);
                                           },
                                           {});
        run.Run(callback, [] {});
    }

    CExportTaskResult ReadResult(int32_t taskId, CBatch& batch)
    {
        CExportTaskResult result;
        // EXPECT and not ASSERT, since ASSERT needs a function that returns void. After a failed
        // load the test goes on with whatever the result holds.
        EXPECT_EQ(LoadExportTask(false, taskId, batch, result), TExportTaskFileState::Loaded);
        return result;
    }

    static QList<int32_t> Sorted(const CHashTable<int32_t>& set)
    {
        QList<int32_t> numbers;
        // A negative position ends the walk. The positions follow the table's own order, hence the
        // sort before a comparison with a fixed list.
        for (int32_t p = set.GetFirstPosition(); p >= 0; p = set.GetNextPosition(p))
            numbers << set.GetKeyAt(p);
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }

    // Items in the order of their reports. Run appends without clearing, so a test that checks the
    // list after several runs has to clear it in between.
    QList<int32_t> reported;
    RecordingWarningSink warnings;
};

TEST_F(ExportTaskRunTest, ExportsTheBatchUnderTheWorkstationsItemNumbersAndOnlyThenDropsTheTaskFile)
{
    CBatch* batch = MixedBatch();
    batch->CustomProperties.Change([&](auto& v) { v.SetAt(u"kept"_s, u"yes"_s); });
    WriteTask(5, *batch);
    {
        CExportTaskRun run(5);
        // Reading the task leaves its file in place, so it is still on disk when the run begins.
        EXPECT_TRUE(FileSystem::Exists(GetTaskFilePath(5, true)));
        Run(run);
    }
    EXPECT_FALSE(FileSystem::Exists(GetTaskFilePath(5, true)));
    // The empty document keeps its number in the helper, so the reports name the workstation's items
    // (the document's pages go into one file, which completes with the document).
    EXPECT_EQ(reported, (QList<int32_t>{1, 2, 5}));
    const CExportTaskResult result = ReadResult(5, *batch);
    EXPECT_TRUE(result.Success);
    EXPECT_TRUE(result.Notes.isEmpty());
    EXPECT_EQ(result.ResultPath, exportFolder + u"/Mixed"_s);
    EXPECT_FALSE(result.Time.isEmpty());
    EXPECT_EQ(batch->CustomProperties->Get(u"kept"_s), u"yes"_s);
    // Two files for three pages: Letter's pages share one, the loose page has its own, and the
    // empty document makes none.
    EXPECT_EQ(ListTree(exportFolder).filter(u".tif"_s).size(), 2);
}

TEST_F(ExportTaskRunTest, ExportsToAnFtpServer)
{
    const CFtpTestServer server(Path(u"server"_s));
    // Port 0 means that the server did not start; going on would fail the export for a reason
    // unrelated to the task.
    ASSERT_NE(server.Port(), 0) << server.Error().toStdString();
    CBatch* batch = MixedBatch();
    CExportTaskResult task;
    task.DestinationType = ExportDestination::FTP;
    task.ExportOptions.ToFTP.URL = server.Url(u"/"_s);
    task.ExportOptions.ToFTP.LoginType = FtpLoginType::Authorized;
    task.ExportOptions.ToFTP.Login = CFtpTestServer::UserName;
    task.ExportOptions.ToFTP.Password = CFtpTestServer::Password;
    WriteTask(6, *batch, task, {});
    {
        CExportTaskRun run(6);
        Run(run);
    }
    EXPECT_EQ(reported, (QList<int32_t>{1, 2, 5}));
    const CExportTaskResult result = ReadResult(6, *batch);
    EXPECT_TRUE(result.Success);
    EXPECT_EQ(result.ResultPath, server.Url(u"/Mixed"_s));
    // The loose page is the third page of the batch, hence Page 3, though its item number is 5.
    // The description, Mixed.xml, lies beside the batch folder and not in it.
    EXPECT_EQ(ListTree(server.UserFolder()),
              (QStringList{u"Mixed.xml"_s, u"Mixed/"_s, u"Mixed/Letter.tif"_s, u"Mixed/Page 3.tif"_s}));
}

TEST_F(ExportTaskRunTest, ExportsToAHalvernServer)
{
    const QString serverFolder = Path(u"halvern"_s);
    QDir().mkpath(serverFolder);
    CBatch* batch = MixedBatch();
    CExportTaskResult task;
    task.DestinationType = ExportDestination::HV;
    task.ExportOptions.ToHalvern.ServerLocation = serverFolder;
    task.ExportOptions.ToHalvern.Workflow = u"Mail"_s;
    WriteTask(7, *batch, task, {});
    {
        CExportTaskRun run(7);
        Run(run);
    }
    EXPECT_EQ(reported, (QList<int32_t>{1, 2, 5}));
    EXPECT_TRUE(ReadResult(7, *batch).Success);
    // One job for Letter with both its pages and one for the loose page. The empty document
    // submits none, though it is reported as exported.
    EXPECT_EQ(QString::fromUtf8(ReadFile(serverFolder + u"/journal.txt"_s)).count(u"SubmitJob Mail"_s), 2);
}

// The data-capture server's destination in the helper: project "Sales" (2), and the rescan task 61 of
// the server batch 70 whose document 5 came back.
class CaptureExportTaskRunTest : public CaptureServerFixture<ExportTaskRunTest>
{
protected:
    void SetUp() override
    {
        CaptureServerFixture::SetUp();
        QJsonObject data = RescanTaskData({ServerDocument(70, 5, {8})});
        // insert replaces any projects the rescan data already holds, so Sales is the one project
        // loaded.
        data.insert(u"projects"_s,
                    QJsonArray{QJsonObject{{u"Id"_s, 2}, {u"Name"_s, u"Sales"_s}, {u"Guid"_s, u"g-2"_s}}});
        Server().Load(data);
    }
    void TearDown() override
    {
        // The export runs in this process, so its session is dropped here, before the base fixture
        // is torn down, and does not reach the next test.
        ResetServerSession();
        CaptureServerFixture::TearDown();
    }

    // The server's documents of the batch with their page counts.
    static QMap<int, int> ServerDocuments(int batchId)
    {
        // The map sorts by document id, so values() gives the page counts in id order, whatever
        // the order in the server's state.
        QMap<int, int> documents;
        for (const QJsonValue value : Server().State().value(u"documents"_s).toArray()) {
            const QJsonObject document = value.toObject();
            if (document.value(u"BatchId"_s).toInt() == batchId)
                documents.insert(document.value(u"Id"_s).toInt(), int(document.value(u"Pages"_s).toArray().size()));
        }
        return documents;
    }
};

TEST_F(CaptureExportTaskRunTest, ANewBatchGoesToTheServer)
{
    CBatch* batch = MixedBatch();
    CExportTaskResult task;
    task.DestinationType = ExportDestination::QV;
    task.ExportOptions.ToQantivo.LocalProjectPath = Server().Root() + u"/g-2/Sales"_s;
    WriteTask(8, *batch, task, {});
    {
        CExportTaskRun run(8);
        Run(run);
    }
    EXPECT_EQ(reported, (QList<int32_t>{1, 2, 5}));
    const CExportTaskResult result = ReadResult(8, *batch);
    EXPECT_TRUE(result.Success) << result.Notes.toStdString();
    const QJsonArray batches = Server().State().value(u"batches"_s).toArray();
    const int serverBatch = batches.last().toObject().value(u"Id"_s).toInt();
    // The path ends in task, project and batch: 0 because no rescan task is involved, 2 for Sales,
    // then the new batch's id. The rescan test has |61|2|70 in the same places.
    EXPECT_TRUE(result.ResultPath.endsWith(u"|0|2|"_s + QString::number(serverBatch)))
        << result.ResultPath.toStdString();
    // The empty document makes no server document.
    EXPECT_EQ(ServerDocuments(serverBatch).values(), (QList<int>{2, 1}));
}

TEST_F(CaptureExportTaskRunTest, ARescanTaskGoesBackFromTheHelper)
{
    CBatch* batch = NewBatch(u"Returned"_s);
    // These ids tie the batch to the open task and to its server batch. With them the export
    // answers task 61; without them, as in the test above, it makes a new server batch.
    batch->QVTaskID = 61;
    batch->QVBatchID = 70;
    CDocument* document = NewDocument(batch, u"Form"_s);
    document->QVDocumentID = 5;
    document->SetRescanConfirmed(true);
    NewImagePage(document);
    NewImagePage(document);
    CExportTaskResult task;
    task.DestinationType = ExportDestination::QV;
    task.ExportOptions.ToQantivo.LocalProjectPath = Server().Root();
    WriteTask(9, *batch, task, {});
    {
        CExportTaskRun run(9);
        Run(run);
    }
    const CExportTaskResult result = ReadResult(9, *batch);
    EXPECT_TRUE(result.Success) << result.Notes.toStdString();
    EXPECT_EQ(result.ResultPath, u"QV: %1/|61|2|70"_s.arg(Server().Root()));
    // Document 5 keeps its id and holds the two new pages; no second document appears beside it.
    EXPECT_EQ(ServerDocuments(70), (QMap<int, int>{{5, 2}}));
    const QJsonObject state = Server().State();
    EXPECT_TRUE(state.value(u"openTasks"_s).toArray().isEmpty());
    EXPECT_TRUE(state.value(u"postponed"_s).toArray().isEmpty());
}

TEST_F(ExportTaskRunTest, ACancelledOrFailedTaskReportsWhatItExported)
{
    const struct
    {
        const char* name;
        // 0: cancelled before it runs, 1: cancelled after its first item, 2: the loose page's file is gone.
        int how;
        QList<int32_t> earlier;
        // What the result must list: the earlier items and those finished in this run. With the
        // loose page's file gone, 1 and 2 are done and 5 is missing.
        QList<int32_t> exported;
        bool notes;
    } cases[] = {
        {"cancelled before it ran", 0, {2, 3}, {2, 3}, false},
        {"cancelled while it runs", 1, {}, {1}, false},
        {"page file gone", 2, {}, {1, 2}, true},
    };
    int32_t taskId = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++taskId;
        CBatch* batch = MixedBatch(QString::fromLatin1(c.name));
        // The last page is the loose one, item 5. Its file goes before the run, so the two
        // documents ahead of it are still exported.
        if (c.how == 2)
            QFile::remove(GetWorkspaceItemFilePath(batch->GetLastPage()->Id, PageFileImage));
        WriteTask(taskId, *batch, c.earlier);
        {
            CExportTaskRun run(taskId);
            // A cancel before the start writes the result without calling Run, so the earlier
            // items 2 and 3 must come back unchanged.
            if (c.how == 0)
                run.WriteCancelledResult();
            else
                Run(run, [&run, &c](int32_t) {
                    // The cancel comes from inside the report of item 1, so that item still counts
                    // and Letter is no longer exported.
                    if (c.how == 1)
                        run.Cancel();
                });
        }
        EXPECT_FALSE(FileSystem::Exists(GetTaskFilePath(taskId, true)));
        const CExportTaskResult result = ReadResult(taskId, *batch);
        EXPECT_FALSE(result.Success);
        EXPECT_EQ(!result.Notes.isEmpty(), c.notes) << result.Notes.toStdString();
        EXPECT_EQ(Sorted(result.ExportedItemIndices), c.exported);
    }
}

// Every item went out but the description beside the batch folder does not fit on the disk: the helper
// reports a failure with the reason, never success, so that the workstation keeps the batch.
TEST_F(ExportTaskRunTest, ADescriptionThatCannotBeWrittenFailsTheTask)
{
    // A file system of 1 << 20 = 1048576 bytes takes the place of the export folder, so the test
    // can fill it without filling the machine's own disk.
    CSmallFileSystem fs(1 << 20, exportFolder);
    SKIP_WITHOUT_SMALL_FILE_SYSTEM(fs);
    CBatch* batch = MixedBatch();
    WriteTask(6, *batch);
    {
        CExportTaskRun run(6);
        Run(run, [&fs](int32_t item) {
            // Item 5 is the last one reported, so the pages are written by then and the
            // description is what finds no room.
            if (item == 5)
                fs.FillLeaving(0);
        });
    }
    EXPECT_EQ(reported, (QList<int32_t>{1, 2, 5}));
    const CExportTaskResult result = ReadResult(6, *batch);
    EXPECT_FALSE(result.Success);
    EXPECT_TRUE(result.Notes.contains(u"No space left on device"_s)) << result.Notes.toStdString();
    EXPECT_EQ(result.ResultPath, exportFolder + u"/Mixed"_s);
    EXPECT_FALSE(QFile::exists(exportFolder + u"/Mixed.xml"_s));
    EXPECT_TRUE(QFile::exists(exportFolder + u"/Mixed/.partial"_s));
}

TEST_F(ExportTaskRunTest, ATaskThatCannotBeReadIsRefused)
{
    CBatch* batch = MixedBatch();
    WriteFile(GetTaskFilePath(3, true), "<ExportTask");
    WriteTask(4, *batch);
    // 0 and -1 are not usable task numbers, 2 has no file, and 3 has one that breaks off inside
    // its first tag.
    for (const int32_t taskId : {0, -1, 2, 3}) {
        SCOPED_TRACE(taskId);
        try {
            // The constructor itself has to throw; the next line is reached only when it does not.
            CExportTaskRun run(taskId);
            ADD_FAILURE() << "read";
        } catch (const CCheckException& e) {
            EXPECT_EQ(e.MessageId(), u"ERR_PY_EXPORT_TASK_UNREADABLE"_s);
        }
    }
    // Refusing leaves the files alone, and a good task of the same helper still reads.
    EXPECT_TRUE(FileSystem::Exists(GetTaskFilePath(3, true)));
    EXPECT_NO_THROW(CExportTaskRun run(4));
}
} // namespace

namespace
{
class ScriptExportTaskRunTest : public ExportTaskRunTest
{
protected:
    void SetUp() override
    {
        ExportTaskRunTest::SetUp();
        target = exportFolder + u"/out"_s;
    }

    // The task of a script export of the batch with the registration values that the script reads.
    void WriteScriptTask(int32_t taskId, const CBatch& batch, int32_t language, const QString& script,
                         const QString& module = {})
    {
        CExportTaskResult task;
        task.DestinationType = ExportDestination::Script;
        task.ExportOptions.ByScript.Language = language;
        task.ExportOptions.ByScript.Script = script;
        task.ExportOptions.ByScript.ModuleLanguage = language;
        task.ExportOptions.ByScript.ModuleScript = module;
        for (const auto& [parameter, value] : {std::pair{u"Target"_s, target}, {u"Customer"_s, u"Smith"_s}}) {
            CRegistrationParam record;
            record.Name = parameter;
            record.Value = value;
            task.ExportOptions.ByScript.RegistrationValues.Add(record);
        }
        SaveExportTask(true, taskId, batch, task);
    }

    CScriptHostRegistration scriptHost;
    QString target;
};
} // namespace

TEST_F(ScriptExportTaskRunTest, AnExportScriptExportsTheBatchInTheHelper)
{
    int32_t taskId = 20;
    for (const auto& language : ExportScriptSamples) {
        SCOPED_TRACE(language.language);
        ++taskId;
        // The samples write the same file names, so the folder is emptied for each language. Files
        // left from the one before could hide a script that wrote nothing.
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        reported.clear();
        CBatch* batch = MixedBatch(u"Scripted"_s + QString::number(taskId));
        Attach(batch, u"cover"_s, "cover page");
        WriteScriptTask(taskId, *batch, language.language, language.script, language.module);
        {
            CExportTaskRun run(taskId);
            Run(run);
        }
        EXPECT_FALSE(FileSystem::Exists(GetTaskFilePath(taskId, true)));
        EXPECT_EQ(ListTree(target), (QStringList{u"Smith-Letter.tif"_s, u"Smith-Page 3.tif"_s, u"cover.bin"_s}));
        EXPECT_EQ(PageCount(target + u"/Smith-Letter.tif"_s), 2);
        EXPECT_EQ(ReadFile(target + u"/cover.bin"_s), QByteArray("cover page"));
        // The empty document is saved as nothing and marked like the others.
        EXPECT_EQ(reported, (QList<int32_t>{1, 2, 5}));
        const CExportTaskResult result = ReadResult(taskId, *batch);
        EXPECT_TRUE(result.Success);
        EXPECT_EQ(result.ResultPath, target);
    }
}

TEST_F(ScriptExportTaskRunTest, AScriptErrorInTheHelperFailsTheTaskWithItsText)
{
    CBatch* batch = MixedBatch();
    WriteScriptTask(30, *batch, ScriptLanguage::JavaScript, u"Children.Item(2).IsExported = true;\nmissing();"_s);
    {
        CExportTaskRun run(30);
        Run(run);
    }
    const CExportTaskResult result = ReadResult(30, *batch);
    EXPECT_FALSE(result.Success);
    EXPECT_TRUE(result.Notes.endsWith(u"ReferenceError: missing is not defined (line 2)"_s))
        << qPrintable(result.Notes);
    // The mark set before the error survives it, so the result still tells the workstation that
    // this page went out.
    EXPECT_EQ(Sorted(result.ExportedItemIndices), QList<int32_t>{5});
}
