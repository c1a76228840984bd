/*
 * Checks the background export client, first through pure functions that build names and decode
 * notices, then against a real helper process. In the fixture tests a batch goes through the
 * engine to the client and on to the helper, and the helper's reports come back as events that the
 * main window probe records and applies to the engine. A helper takes its step delay from the
 * environment when it starts, so a test that needs a slow one calls SlowHelpers before its first
 * Export or Start. Tests that hand a task over past the engine write its task file themselves
 * under a number of their own.
 */
#include "BackgroundClient/BackgroundTestSupport.h"

#include "BackgroundClient/PellaryBR.h"
#include "Platform/Objects/Exceptions.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Settings/WorkspaceFiles.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace BackgroundTest;

namespace
{
// Turns a failed check into its message identifier, so that a test can compare it. An action that
// throws nothing gives a default-constructed string, and an exception of another type passes
// through and fails the test.
CUnicodeString CheckIdOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const CCheckException& e) {
        return e.MessageId();
    }
    return {};
}

TEST(PellaryBRNamesTest, CommandLineAndEndpointName)
{
    EXPECT_EQ(PellaryBR::GetHelperEndpointName(u"anna"_s), u"Quorv.PellaryBR.QV2.anna"_s);
    // The path holds a space, so the quotes keep it one argument; the QV argument stands outside
    // them.
    EXPECT_EQ(PellaryBR::GetHelperCommandLine(u"/opt/pel lary/pellary-br"_s), u"\"/opt/pel lary/pellary-br\" QV"_s);
}

TEST(PellaryBRNoticeTest, OnlyWellFormedReportsOfTasksAreTaken)
{
    const CUnicodeString processed = u"WM_QUORV_PELLARY_EXPORT_BATCH_PROCESSED"_s;
    const CUnicodeString item = u"WM_QUORV_PELLARY_EXPORT_ITEM_PROCESSED"_s;
    // The type is None for each case, so what kind of report it is can come only from the name
    // handed to DecodeNotice beside these bytes.
    const auto arguments = [](int32_t wParam, int32_t lParam) {
        return PellaryBR::EncodeNoticeArguments({QEvent::None, wParam, lParam});
    };
    // In an item report the low word of lParam is the item number and 0x10000 marks it as
    // exported: 3 | 0x10000 is 0x10003, item 3 exported, while a plain 3 is item 3 not exported.
    // 0x30001 has more than that one flag above the low word and is refused.
    const struct
    {
        const char* name;
        CUnicodeString notice;
        QByteArray arguments;
        bool taken;
    } cases[] = {
        {"a finished task", processed, arguments(7, 0), true},
        {"an exported item", item, arguments(7, 3 | 0x10000), true},
        {"an item not exported", item, arguments(7, 3), true},
        // wParam 0 would drop every task of the workstation: only the client itself says that.
        {"task 0", processed, arguments(0, 0), false},
        {"a negative task", processed, arguments(-4, 0), false},
        {"an item number beyond the low word", item, arguments(7, 0x30001), false},
        {"another registered message", u"WM_QUORV_PELLARY_STARTUP"_s, arguments(7, 0), false},
        {"an unknown name", u"Tick"_s, arguments(7, 0), false},
        {"short arguments", processed, arguments(7, 0).left(4), false},
        {"long arguments", processed, arguments(7, 0) + "x", false},
    };
    for (const auto& c : cases) {
        const std::optional<PellaryBR::CNotice> notice = PellaryBR::DecodeNotice(c.notice, c.arguments);
        EXPECT_EQ(notice.has_value(), c.taken) << c.name;
        if (notice) {
            // The cases that are taken were all encoded with task 7, so one expected value serves
            // them.
            EXPECT_EQ(notice->wParam, 7) << c.name;
        }
    }
    // 0xFFFF is the largest item number that fits: with the flag it becomes 0x1FFFF. 0x10000 would
    // run into the flag itself, so it gives no value instead of a wrong item.
    EXPECT_EQ(PellaryBR::MakeItemNoticeParam(0xFFFF, true), 0x1FFFF);
    EXPECT_EQ(PellaryBR::MakeItemNoticeParam(0x10000, true), std::nullopt);
}

TEST_F(BackgroundClientTest, AHandedOverTaskIsExportedAndReported)
{
    CBatch* batch = PagesBatch(u"Invoices"_s, 3);
    const int32_t taskId = Export(batch);
    ASSERT_GT(taskId, 0);
    // Checked ahead of the wait, because applying the finished report moves the batch on to
    // Complete.
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Process);
    EXPECT_TRUE(warnings.warnings.isEmpty()) << warnings.warnings.join(u'\n').toStdString();

    ASSERT_TRUE(mainWindow.WaitProcessed(taskId));
    // Items are numbered from 1, one for each page here, and their reports have arrived by the
    // time the task is reported finished.
    EXPECT_EQ(mainWindow.Items(taskId), (QList<int32_t>{1, 2, 3}));
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Complete);
    EXPECT_TRUE(batch->GetExportTasks().IsEmpty());
    EXPECT_EQ(batch->ExportResult, exportFolder + u"/Invoices"_s);
    EXPECT_EQ(ExportedFiles(batch->ExportResult), 3);
    // With true the path is that of the task file the helper reads, with false that of the result
    // file it leaves. Neither remains once the engine has applied the result.
    EXPECT_FALSE(FileSystem::Exists(GetTaskFilePath(taskId, true)));
    EXPECT_FALSE(FileSystem::Exists(GetTaskFilePath(taskId, false)));
    ExpectPagesKept(*batch, 3);
}

TEST_F(BackgroundClientTest, TwoTasksRunInTheOrderTheyCame)
{
    // The pause keeps the first task busy while the second is handed over, so that the second has
    // to queue.
    SlowHelpers(20);
    CBatch* first = PagesBatch(u"First"_s, 3);
    CBatch* second = PagesBatch(u"Second"_s, 1);
    const int32_t firstTask = Export(first);
    const int32_t secondTask = Export(second);
    ASSERT_TRUE(mainWindow.WaitProcessed(firstTask) && mainWindow.WaitProcessed(secondTask));

    EXPECT_EQ(mainWindow.Processed(), (QList<int32_t>{firstTask, secondTask}));
    // Nothing of the second task happened before the first had finished.
    bool firstDone = false;
    for (const CMainWindowProbe::CMessage& message : mainWindow.messages) {
        // Matches item reports as well as the finished report, so even a single page of the second
        // task exported too early fails here.
        if (message.wParam == secondTask) {
            EXPECT_TRUE(firstDone);
        }
        if (message.type == WM_QUORV_PELLARY_EXPORT_BATCH_PROCESSED && message.wParam == firstTask)
            firstDone = true;
    }
    for (CBatch* batch : {first, second})
        EXPECT_EQ(batch->GetExportStage(), ExportStage::Complete);
    EXPECT_EQ(ExportedFiles(first->ExportResult), 3);
    EXPECT_EQ(ExportedFiles(second->ExportResult), 1);
}

TEST_F(BackgroundClientTest, ACancelledTaskStopsAndReports)
{
    SlowHelpers(250);
    CBatch* running = PagesBatch(u"Running"_s, 5);
    CBatch* waiting = PagesBatch(u"Waiting"_s, 2);
    const int32_t runningTask = Export(running);
    const int32_t waitingTask = Export(waiting);
    // One reported item proves that the running task is under way with pages still to go, so the
    // cancellation meets it in the middle and the other task still in the queue.
    ASSERT_TRUE(SpinUntil([&] { return !mainWindow.Items(runningTask).isEmpty(); }));

    client->CancelTask(waitingTask);
    client->CancelTask(runningTask);
    ASSERT_TRUE(mainWindow.WaitProcessed(runningTask) && mainWindow.WaitProcessed(waitingTask));
    // The waiting task has no step to stop, so its report comes first although it was queued
    // second.
    EXPECT_EQ(mainWindow.Processed(), (QList<int32_t>{waitingTask, runningTask}));

    // A cancelled task fails without a reason: the batch goes back to the stage before export.
    for (CBatch* batch : {running, waiting}) {
        EXPECT_EQ(batch->GetExportStage(), ExportStage::Before) << batch->GetName().toStdString();
        EXPECT_TRUE(batch->PartlyExportTasks->IsEmpty());
        EXPECT_TRUE(batch->GetExportTasks().IsEmpty());
    }
    // Pages written before the cancellation may remain, so only an upper bound holds for the
    // running task. The waiting one never began and has not even made its folder.
    EXPECT_LT(ExportedFiles(exportFolder + u"/Running"_s), 5);
    EXPECT_FALSE(QFileInfo::exists(exportFolder + u"/Waiting"_s));
    ExpectPagesKept(*running, 5);
    ExpectPagesKept(*waiting, 2);

    // Cancelling a task that has finished changes nothing; the batch exports again.
    client->CancelTask(runningTask);
    // A new export gets a new task number, so the late cancellation of the old number cannot touch
    // it.
    const int32_t again = Export(running);
    ASSERT_TRUE(mainWindow.WaitProcessed(again));
    EXPECT_EQ(running->GetExportStage(), ExportStage::Complete);
    EXPECT_EQ(ExportedFiles(running->ExportResult), 5);
}

TEST_F(BackgroundClientTest, KillingTheHelperMidExportReportsTheLossOnceAndTheNextExportWorks)
{
    SlowHelpers(250);
    CBatch* batch = PagesBatch(u"Killed"_s, 4);
    CBatch* other = PagesBatch(u"Queued"_s, 1);
    const int32_t taskId = Export(batch);
    // A second task in the helper's queue makes the loss cover a waiting task as well as the
    // running one.
    Export(other);
    ASSERT_TRUE(SpinUntil([&] { return !mainWindow.Items(taskId).isEmpty(); }));
    const int64_t helper = client->GetServerProcessId();
    ASSERT_GT(helper, 0);

    ::kill(pid_t(helper), SIGKILL);
    // Task 0 is the client's own word for a lost helper; on it the probe has the engine drop its
    // background tasks.
    ASSERT_TRUE(SpinUntil([&] { return mainWindow.Processed().contains(0); }));
    // Leaves time for a second report of the same loss to arrive, which the exact comparison below
    // would catch.
    SpinFor(200);
    EXPECT_EQ(mainWindow.Processed(), QList<int32_t>{0});
    EXPECT_FALSE(client->IsConnected());
    // Every task the helper held is dropped; the batches are back before export, with all their pages.
    for (CBatch* each : {batch, other}) {
        EXPECT_EQ(each->GetExportStage(), ExportStage::Before) << each->GetName().toStdString();
        EXPECT_TRUE(each->GetExportTasks().IsEmpty());
        EXPECT_FALSE(each->Modified) << "the workspace is saved";
    }
    ExpectPagesKept(*batch, 4);
    ExpectPagesKept(*other, 1);

    // Must come before the next export: that export starts a new helper, which would otherwise
    // take over the 250 ms pause.
    qunsetenv(StepDelayVariable);
    const int32_t again = Export(batch);
    ASSERT_TRUE(mainWindow.WaitProcessed(again));
    // A different process number shows that the export went to a new helper.
    EXPECT_NE(client->GetServerProcessId(), helper);
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Complete);
    EXPECT_EQ(ExportedFiles(batch->ExportResult), 4);
    EXPECT_EQ(mainWindow.Processed().count(0), 1);
    ExpectPagesKept(*batch, 4);
}

TEST_F(BackgroundClientTest, DisconnectingAtExitTellsTheMainWindowNothingAndTheIdleHelperEnds)
{
    client->Start();
    ASSERT_TRUE(client->IsConnected());
    const int64_t helper = client->GetServerProcessId();
    // Noted by hand while still connected, since no Export does it here; TearDown can then kill
    // the helper even if it does not end by itself.
    helpers.append(helper);

    client->Disconnect();
    EXPECT_FALSE(client->IsConnected());
    EXPECT_TRUE(SpinUntil([&] { return !IsProcessRunning(helper); }, 30000));
    // Gives a late loss report the chance to show up before the list is found empty.
    SpinFor(100);
    EXPECT_TRUE(mainWindow.messages.isEmpty());
}

TEST_F(BackgroundClientTest, AWorkstationThatEndsMidExportFindsTheResultWhenItStartsAgain)
{
    SlowHelpers(100);
    CBatch* batch = PagesBatch(u"Overnight"_s, 3);
    const int32_t taskId = Export(batch);
    ASSERT_TRUE(SpinUntil([&] { return !mainWindow.Items(taskId).isEmpty(); }));
    const int64_t helper = client->GetServerProcessId();

    // The workstation ends; the helper finishes the task on its own and then ends too.
    client->Disconnect();
    // The probe must let go of the engine before it is destroyed, or a late report would be
    // applied through a dangling pointer. The engine in turn refers to the workspace and so goes
    // before it.
    mainWindow.engine = nullptr;
    engine.reset();
    workspace->Close();
    workspace.reset();
    ASSERT_TRUE(SpinUntil([&] { return !IsProcessRunning(helper); }));
    // The helper has used up the task file with no client connected.
    EXPECT_FALSE(FileSystem::Exists(GetTaskFilePath(taskId, true)));

    RegisterExportTaskFiles();
    workspace = std::make_unique<CWorkspace>(&exportCallback);
    workspace->Open();
    CBatch* reopened = nullptr;
    // The earlier batch pointer died with the closed workspace, so the batch is looked up again by
    // name.
    for (CWorkspaceItem* child = workspace->First(); child; child = child->Next()) {
        if (child->GetName() == u"Overnight"_s)
            reopened = static_cast<CBatch*>(child);
    }
    ASSERT_NE(reopened, nullptr);
    // There is no engine at this point and no report was received, so the stage comes from the
    // result file taken in when the workspace opened.
    EXPECT_EQ(reopened->GetExportStage(), ExportStage::Complete);
    EXPECT_EQ(ExportedFiles(reopened->ExportResult), 3);
    EXPECT_FALSE(FileSystem::Exists(GetTaskFilePath(taskId, false)));
    ExpectPagesKept(*reopened, 3);
}

TEST_F(BackgroundClientTest, ADataCaptureServerTaskWaitsForTheExportWindowWhileOtherTasksGoOn)
{
    // A window of one hour that opens in two hours.
    const QDateTime now = QDateTime::currentDateTime();
    // Both ends are counted from the present, so the window is closed while the test runs: at
    // 10:00 it would last from 12:00 to 13:00. They are set before AddTask starts the helper.
    CSetup<CTime>(u"Shell"_s, SettingExportTaskStartTime, CTime()).Set(CTime::FromDateTime(now.addSecs(2 * 3600)));
    CSetup<CTime>(u"Shell"_s, SettingExportTaskEndTime, CTime()).Set(CTime::FromDateTime(now.addSecs(3 * 3600)));
    CBatch* toServer = PagesBatch(u"ToServer"_s, 1);
    CExportTaskResult task;
    task.DestinationType = ExportDestination::QV;
    SaveExportTask(true, 71, *toServer, task);

    client->AddTask(71);
    CBatch* toFolder = PagesBatch(u"ToFolder"_s, 1);
    // Handed over after task 71 and yet finished first: a task held back for its window does not
    // block the queue behind it.
    const int32_t folderTask = Export(toFolder);
    ASSERT_TRUE(mainWindow.WaitProcessed(folderTask));
    EXPECT_EQ(toFolder->GetExportStage(), ExportStage::Complete);
    SpinFor(300);
    EXPECT_FALSE(mainWindow.Processed().contains(71));
    EXPECT_TRUE(FileSystem::Exists(GetTaskFilePath(71, true)));

    // The waiting task can still be cancelled; it reports at once. It was handed over past the engine, so
    // no batch waits for it and the engine would remove its result: here the result is read as the helper
    // left it.
    mainWindow.engine = nullptr;
    client->CancelTask(71);
    ASSERT_TRUE(mainWindow.WaitProcessed(71));
    EXPECT_FALSE(FileSystem::Exists(GetTaskFilePath(71, true)));
    CExportTaskResult result;
    // Even a task that never ran leaves a result file, one that says it did not succeed.
    ASSERT_EQ(LoadExportTask(false, 71, *toServer, result), TExportTaskFileState::Loaded);
    EXPECT_FALSE(result.Success);
}

TEST_F(BackgroundClientTest, AHelperThatCannotBeStartedIsReportedAndTriedAgainLater)
{
    const QString helperPath = Path(u"bin/pellary-br"_s);
    // This probe has no engine, so it records the reports without applying them.
    CMainWindowProbe window;
    const CPtr<CPellaryBRClient> missing = NewClient(helperPath, &window);
    CBatch* batch = PagesBatch(u"Later"_s, 1);
    CExportTaskResult task;
    task.ExportOptions.ToFolder.Path = exportFolder;
    SaveExportTask(true, 41, *batch, task);

    // AddTask and CancelTask both need the helper, so both pass the failed start on to their
    // caller with the same identifier.
    EXPECT_EQ(CheckIdOf([&] { missing->AddTask(41); }), u"ERR_PY_PELLARY_BACKGROUND_NOT_FOUND"_s);
    EXPECT_EQ(CheckIdOf([&] { missing->CancelTask(41); }), u"ERR_PY_PELLARY_BACKGROUND_NOT_FOUND"_s);
    EXPECT_FALSE(missing->IsConnected());

    ASSERT_TRUE(QDir().mkpath(Path(u"bin"_s)));
    // The helper now appears under the very path the client was given, so the same client object
    // can succeed on its next call.
    ASSERT_TRUE(QFile::link(QStringLiteral(PELLARY_BR_PATH), helperPath));
    EXPECT_EQ(CheckIdOf([&] { missing->AddTask(41); }), CUnicodeString());
    RememberHelper(*missing);
    EXPECT_TRUE(missing->IsConnected());
    EXPECT_TRUE(window.WaitProcessed(41));
    // The result file stays, since no engine is there to apply and remove it.
    EXPECT_TRUE(FileSystem::Exists(GetTaskFilePath(41, false)));
}

TEST_F(BackgroundClientTest, ATaskFileTheHelperCannotReadIsRefusedToTheCaller)
{
    client->Start();
    RememberHelper(*client);
    // The element is cut off, so the file exists but cannot be parsed.
    WriteFile(GetTaskFilePath(52, true), "<ExportTask");
    EXPECT_EQ(CheckIdOf([&] { client->AddTask(52); }), u"ERR_PY_EXPORT_TASK_UNREADABLE"_s);
    // The refusal is the helper's answer, not a lost connection: nothing is called again or dropped.
    EXPECT_TRUE(client->IsConnected());
    SpinFor(100);
    EXPECT_TRUE(mainWindow.messages.isEmpty());
}

TEST_F(BackgroundClientTest, AConnectionLostBeforeAddTaskIsMadeAgainOnceAndDropsOnlyTheLostTasks)
{
    client->Start();
    const int64_t first = client->GetServerProcessId();
    helpers.append(first);
    CBatch* lost = PagesBatch(u"Lost"_s, 1);
    CBatch* again = PagesBatch(u"Again"_s, 1);
    // A task the first helper held when it went.
    lost->SetExportStage(ExportStage::Process);
    // Number 60 is entered in the batch alone and no helper is given it; that is enough for the
    // engine to see a task to drop.
    lost->AddExportTask(60);

    // The client learns of the loss only from the call, since no event is handled meanwhile.
    ::kill(pid_t(first), SIGKILL);
    // Sleeps instead of spinning, because SpinUntil could let the client notice the loss early.
    // The process number counts as ended even while the process is not yet reaped.
    for (QDeadlineTimer deadline(30000); IsProcessRunning(first) && !deadline.hasExpired();)
        QThread::msleep(5);
    const int32_t taskId = Export(again);
    ASSERT_GT(taskId, 0);
    EXPECT_NE(client->GetServerProcessId(), first);
    // The loss is already reported when Export returns, exactly once.
    EXPECT_EQ(mainWindow.Processed(), (QList<int32_t>{0}));
    EXPECT_TRUE(lost->GetExportTasks().IsEmpty());
    EXPECT_EQ(lost->GetExportStage(), ExportStage::Before);
    // The new task outlives the drop that the loss set off during its own handover.
    EXPECT_EQ(again->GetExportStage(), ExportStage::Process);

    ASSERT_TRUE(mainWindow.WaitProcessed(taskId));
    EXPECT_EQ(mainWindow.Processed().count(0), 1);
    EXPECT_EQ(again->GetExportStage(), ExportStage::Complete);
    ExpectPagesKept(*again, 1);
}

// A connection that is not the client's own.
class CForeignConnection : public TarnNet::IConnection
{
public:
    // Claims to be open, so that its reports cannot be turned down merely as those of a closed
    // connection.
    bool IsClosed() const override { return false; }
    void Close() override {}
    int64_t GetPeerProcessId() const override { return 1; }
};

TEST_F(BackgroundClientTest, ReportsAreTakenOnlyFromTheClientsOwnHelperConnection)
{
    CBatch* batch = PagesBatch(u"Ours"_s, 2);
    const int32_t taskId = Export(batch);
    ASSERT_TRUE(client->IsConnected());

    // Another connection's reports and loss change nothing.
    const CPtr<CForeignConnection> foreign = MakeObject<CForeignConnection>();
    // A well-formed report for a task that really is under way: nothing but the connection it
    // comes through gives a reason to refuse it.
    const QByteArray finished = PellaryBR::EncodeNoticeArguments({QEvent::None, taskId, 0});
    client->OnNotification(foreign.Get(), u"WM_QUORV_PELLARY_EXPORT_BATCH_PROCESSED"_s, finished);
    client->OnConnectionLost(foreign.Get());
    EXPECT_TRUE(client->IsConnected());

    // Another workstation's tasks on the same helper are reported to it alone.
    CMainWindowProbe otherWindow;
    const CPtr<CPellaryBRClient> other = NewClient(QStringLiteral(PELLARY_BR_PATH), &otherWindow);
    CBatch* theirs = PagesBatch(u"Theirs"_s, 1);
    CExportTaskResult task;
    task.ExportOptions.ToFolder.Path = exportFolder;
    SaveExportTask(true, 900, *theirs, task);
    other->AddTask(900);
    // Both clients reach one helper process, so its reports have to be told apart by the client
    // that handed over the task.
    EXPECT_EQ(other->GetServerProcessId(), client->GetServerProcessId());

    ASSERT_TRUE(otherWindow.WaitProcessed(900) && mainWindow.WaitProcessed(taskId));
    // A single entry also shows that the foreign report was not recorded, as it would have added
    // the same task a second time.
    EXPECT_EQ(mainWindow.Processed(), QList<int32_t>{taskId});
    EXPECT_TRUE(mainWindow.Items(900).isEmpty());
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Complete);
    ExpectPagesKept(*batch, 2);
}
} // namespace
