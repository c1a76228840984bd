/*
 * Runs CExportEngine through whole exports, in place, handed to the background or sent to a test
 * server, and checks what each leaves behind: the batch's stage, its record of a partial export,
 * item marks, files, log lines and script events. The engine talks to a fake host and fake event
 * scripts, which answer from preset fields and note what they were asked. A test sets those
 * fields, starts an export and reads the notes. What has to happen in the middle of an export,
 * such as a cancel or a full disk, hangs on the host's message pump. Further fixtures build on the
 * first one for export scripts, for rescan tasks and for ordinary batches that go to the server.
 */
#include "Export/ExportEngine.h"
#include "Export/BatchExporter.h"
#include "Export/ExportItemNumbers.h"
#include "Export/ExportScriptSamples.h"
#include "Export/ExportTaskFiles.h"
#include "Export/ExportTestSupport.h"
#include "Platform/Objects/Messages.h"
#include "Services/Log/Log.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Server/ServerSession.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Support/CaptureServerTest.h"
#include "Support/RecordingWarningSink.h"
#include "Support/RegistrationParamMaker.h"
#include "Support/SavedWorkspace.h"
#include "Support/SmallFileSystem.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Scripts/EventScriptRunner.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QScopeGuard>
#include <QUrl>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
// Stands in for the main window. The flags decide what the engine is told and must be set before
// the export starts; the lists keep the calls in order for the checks afterwards. The defaults let
// an export go through: removal allowed, tasks taken, dialogs confirmed.
class CFakeEngineHost : public IExportEngineHost
{
public:
    bool CanRemoveExportedBatch(CBatch&) override { return canRemove; }
    void AddBackgroundTask(int32_t taskId) override
    {
        // The refusal comes before the task is noted. Its text turns up again as a warning, which
        // the test of a refused task looks for.
        if (refuseTasks)
            GenerateCheck(u"ERR_PY_FROM_STRING"_s, u"no background process"_s);
        addedTasks << taskId;
    }
    void PostResumeRequest(int32_t taskId) override { postedResumes << taskId; }
    bool ShowExportOptionsDialog(int32_t type, CExportOptions&, CBatch& batch) override
    {
        // Noted as "type:batch name", so a folder export of "Mail" gives "0:Mail" and one to the
        // server starts with "2:".
        dialogs << QString::number(type) + u':' + batch.GetName();
        return dialogAnswer;
    }
    void DeselectBatch(CBatch&) override { ++deselected; }
    bool AskOkCancel(const CUnicodeString& text) override
    {
        questions << text;
        return questionAnswer;
    }
    bool EditServerRegistrationValues(CRegistrationParams& values) override
    {
        // The values are noted before anything is typed, so editedValues holds what the dialog was
        // opened with, and a cancelled dialog counts as asked too.
        editedValues << values;
        if (!valuesTyped)
            return false;
        for (CRegistrationParam& value : values) {
            // What already has a value stays. An empty "Region" becomes "typed Region", so the
            // value can be followed to the server.
            if (value.Value.isEmpty())
                value.Value = u"typed "_s + value.Name;
        }
        return true;
    }
    void OnTaskBatchExported(int32_t qvTaskId, bool success) override
    {
        // The number is that of the server task, not of the local export task: "61 sent" or "61
        // failed".
        taskBatches << QString::number(qvTaskId) + (success ? u" sent"_s : u" failed"_s);
    }
    void PumpMessages() override
    {
        // A test's way into a running export. The hook may run many times during one export, so it
        // has to bear repetition or guard itself against it.
        if (onPump)
            onPump();
    }

    bool canRemove = true;
    bool refuseTasks = false;
    bool dialogAnswer = true;
    QList<int32_t> addedTasks;
    QList<int32_t> postedResumes;
    QStringList dialogs;
    int deselected = 0;
    bool questionAnswer = true;
    QStringList questions;
    // Whether the operator fills the empty registration values and confirms them.
    bool valuesTyped = true;
    QList<CRegistrationParams> editedValues;
    QStringList taskBatches;
    std::function<void()> onPump;
};

// Records the export events as "<event> <info>|<result path>|<text>".
class CFakeExportScripts : public IExportEventScripts
{
public:
    // The call is noted first, then the action runs, then the veto is looked up. The noted path
    // and text are therefore those the engine passed in, and an action may still add or lift a
    // veto for the same event.
    bool RunExportEvent(int32_t event, const CUnicodeString& info, CBatch&, CUnicodeString& resultPath,
                        const CUnicodeString& text) override
    {
        runs << QString::number(event) + u' ' + info + u'|' + resultPath + u'|' + text;
        // take() removes the action before it runs, so it happens once, for the next event of that
        // number only.
        if (actions.contains(event))
            actions.take(event)();
        return !vetoes.contains(event);
    }

    QStringList runs;
    QHash<int32_t, std::function<void()>> actions;
    // Unlike an action, a veto is not used up: it stops each further event of its number until the
    // test clears it.
    QSet<int32_t> vetoes;
};

// Whether a line of the application log names the batch and holds the text.
bool IsLogged(const QString& batchName, const QString& text)
{
    // Reads the log as the file stands now. A log that cannot be opened counts as not holding the
    // text, so the caller's check fails instead of the test breaking off.
    QFile file(GetLogFolderFilePath(u"log.txt"_s));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The first two bytes are skipped and the rest is read as 16-bit units in the machine's byte
    // order. An odd last byte falls away in the division by two.
    const QByteArray bytes = file.readAll().mid(2);
    const QString log = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    for (const QString& line : log.split(u"\r\n"_s, Qt::SkipEmptyParts)) {
        // The quotes around the name keep "Mail" from matching a longer name such as "Mailing".
        // Name and text must stand in the same line.
        if (line.contains(u'"' + batchName + u'"') && line.contains(text))
            return true;
    }
    return false;
}

// Gives each test an engine on the base fixture's workspace, wired to the fake host and scripts.
// With the settings made here an export has run to its end when the engine's call returns.
class ExportEngineTest : public ExportTest
{
protected:
    void SetUp() override
    {
        // The base goes first: the workspace, the callback and the export folder used below come
        // from it.
        ExportTest::SetUp();
        // Exports run in place unless a test hands them to the background.
        SetSetting(u"Shell/Frames"_s, u"RunBackgroundTasks"_s, false);
        engine = std::make_unique<CExportEngine>(*workspace, &exportCallback, host, &scripts);
        // An item reported as exported goes back to the engine, which marks it for the task. The
        // checks of item marks after an export in place rest on this. The engine is looked up
        // through the fixture at the time of the call, so it has to exist whenever the callback
        // can run.
        exportCallback.onItemExported = [this](int32_t taskId, int32_t number, bool exported) {
            engine->MarkItemExported(taskId, number, exported);
        };
        // RunExportTask takes these options as an argument, while ExportBatch uses those of the
        // batch's type. Both get the same folder, so the files land in one place by either route.
        options.ToFolder.Path = exportFolder;
        CBatchType& unsorted = *workspace->BatchTypes.FindByUID({});
        unsorted.ExportOptions.ToFolder.Path = exportFolder;
        unsorted.ExportOptions.ToFolder.ShowBeforeExport = false;
    }

    void TearDown() override
    {
        // The engine was built on the base fixture's workspace and callback, so it has to go
        // before the base takes them down.
        engine.reset();
        ExportTest::TearDown();
    }

    // A batch of two loose pages (items 1 and 2); with a missing image the second page's file is gone.
    CBatch* TwoPageBatch(const CUnicodeString& name, bool missingImage = false)
    {
        // The image is deleted after its page was made, so the page stays in the workspace and
        // fails only when the export reads its file. Page 1 is exported by then, which gives the
        // marks {true, false}.
        CBatch* batch = NewBatch(name);
        NewImagePage(batch);
        CPage* second = NewImagePage(batch);
        if (missingImage)
            QFile::remove(GetWorkspaceItemFilePath(second->Id, PageFileImage));
        return batch;
    }

    static void SetSetting(const QString& section, const QString& name, bool value)
    {
        CSetup<bool>(section, name, false).Set(value);
    }

    static QString PageFileDeletedText() { return Messages::Text(u"ERR_PY_PAGE_FILE_DELETED"_s); }

    // Host and scripts are declared before the engine that uses them. Members are destroyed in
    // reverse order, so both outlive it even without TearDown.
    CFakeEngineHost host;
    CFakeExportScripts scripts;
    std::unique_ptr<CExportEngine> engine;
    CExportOptions options;
    // Collects the warnings shown during a test. Tests with several cases empty its list before
    // each round.
    RecordingWarningSink warnings;
};
} // namespace

// All cases run on one engine, one after the other, so whatever an export leaves in the engine
// would show in the next case. That is why the order of the table matters: a failed export comes
// right before the one that must end without a reason.
TEST_F(ExportEngineTest, TheOutcomeOfAnExportInPlaceDecidesStageRecordMarksAndDeletion)
{
    SetSetting(u"Shell/Batch"_s, u"DeleteBatchAfterExport"_s, true);
    const QString cancelled = Messages::Text(u"MSG_PY_CANCELED"_s);
    const struct
    {
        const char* name;
        bool missingImage;
        // Given to the questions about a failed item. The list is empty where no question is
        // expected.
        QList<int32_t> answers;
        // 1: the cancel command, 2: the main window closes.
        int cancel;
        bool deleted;
        int32_t stage;
        // Also decides whether a record of a partial export is expected: an empty reason means no
        // record, as when the main window closes.
        QString reason;
        // Marks of items 1 and 2 for the task. A cancel at the first pump comes before either page
        // is marked, hence {false, false}.
        QList<bool> marks;
        QString log;
    } cases[] = {
        {"success", false, {}, 0, true, ExportStage::Complete, {}, {}, u"exported to"_s},
        {"abort",
         true,
         {AbortRetryIgnore::Abort},
         0,
         false,
         ExportStage::PartlyExported,
         PageFileDeletedText(),
         {true, false},
         u"failed"_s},
        // The failure of the export before must not become the reason of this one.
        {"main window closes", false, {}, 2, false, ExportStage::Before, {}, {}, u"failed"_s},
        {"ignore",
         true,
         {AbortRetryIgnore::Ignore},
         0,
         false,
         ExportStage::PartlyExported,
         PageFileDeletedText(),
         {true, false},
         u"failed"_s},
        {"cancel", false, {}, 1, false, ExportStage::PartlyExported, cancelled, {false, false}, u"cancelled"_s},
    };
    // The number the next export will get. Each export uses up one, however it ends, so starting
    // from 1 the five cases have the tasks 1 to 5.
    int32_t expectedTask = workspace->GetCurrentTaskID();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBatch* batch = TwoPageBatch(QString::fromLatin1(c.name), c.missingImage);
        const int32_t batchId = batch->GetId();
        exportCallback.answers = c.answers;
        // Set anew in each round because it refers to the case of that round. It may cancel at
        // every pump, so a repeated cancel has to be harmless.
        host.onPump = [&, batch] {
            if (c.cancel == 1)
                engine->CancelExport(batch);
            else if (c.cancel == 2)
                engine->CancelRunningExport();
        };
        scripts.runs.clear();

        engine->RunExportTask(batch, ExportDestination::Folder, options, -1);
        const int32_t taskId = expectedTask++;
        EXPECT_FALSE(engine->IsExportRunning());
        EXPECT_EQ(engine->GetLastExportError(), c.reason);
        const QString info = u"Folder "_s + QString::number(taskId);
        const QString resultPath = exportFolder + u'/' + QString::fromLatin1(c.name);
        // Two events per export. For "abort" as task 2 they are "10 Folder 2||", with no path or
        // text yet, and "11 Folder 2|" followed by the batch folder, a bar and the reason. The
        // second one comes after a failure as well.
        EXPECT_EQ(scripts.runs,
                  (QStringList{u"10 "_s + info + u"||"_s, u"11 "_s + info + u'|' + resultPath + u'|' + c.reason}));
        EXPECT_TRUE(IsLogged(QString::fromLatin1(c.name), c.log));

        // The pointer is no longer valid once the batch is deleted, so the check goes by the id
        // kept earlier and the rest of the round is skipped.
        if (c.deleted) {
            EXPECT_EQ(workspace->FindBatchByID(batchId), nullptr);
            continue;
        }
        ASSERT_EQ(workspace->FindBatchByID(batchId), batch);
        EXPECT_EQ(batch->GetExportStage(), c.stage);
        // An export stopped by the closing window is logged as failed but leaves no record, so
        // there is nothing to resume.
        EXPECT_EQ(batch->HasPartlyExportTask(taskId), !c.reason.isEmpty());
        if (!c.reason.isEmpty()) {
            const CExportTask& record = batch->GetPartlyExportTask(taskId);
            // The record has to hold all that a later resume needs: destination type, options and
            // the folder already begun, besides the reason and time for the operator.
            EXPECT_EQ(record.Reason, c.reason);
            EXPECT_EQ(record.ResultPath, resultPath);
            EXPECT_EQ(record.LastExportType, ExportDestination::Folder);
            EXPECT_FALSE(record.Time.isEmpty());
            EXPECT_EQ(record.ExportOptions.ToFolder.Path, exportFolder);
            const CArray<CWorkspaceItem*> items = GetNumberedItems(*batch);
            EXPECT_EQ((QList<bool>{items[1]->IsExportedByTask(taskId), items[2]->IsExportedByTask(taskId)}), c.marks);
        }
    }
}

TEST_F(ExportEngineTest, AnExportedBatchStaysWhenItMayNotBeRemovedNow)
{
    SetSetting(u"Shell/Batch"_s, u"DeleteBatchAfterExport"_s, true);
    // The setting asks for deletion while the host forbids it. The export still counts as
    // complete, and the batch waits in the engine's list of pending deletions.
    host.canRemove = false;
    CBatch* batch = TwoPageBatch(u"Mail"_s);
    engine->RunExportTask(batch, ExportDestination::Folder, options, -1);
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Complete);
    EXPECT_EQ(batch->ExportResult, exportFolder + u"/Mail"_s);
    EXPECT_FALSE(batch->ExportTime->isEmpty());
    // A complete export leaves no item marks of its task behind; they serve only to continue a
    // partial one.
    EXPECT_FALSE(batch->First()->IsExportedByTask(1));
    EXPECT_EQ(scripts.runs.size(), 2);

    // It goes once it may be removed, without its export event again.
    const int32_t batchId = batch->GetId();
    // Called while removal is still forbidden: the batch has to stay, and stay on the list, so
    // that the next call can delete it.
    engine->DeletePendingExportedBatches();
    EXPECT_EQ(workspace->FindBatchByID(batchId), batch);
    host.canRemove = true;
    engine->DeletePendingExportedBatches();
    EXPECT_EQ(workspace->FindBatchByID(batchId), nullptr);
    EXPECT_FALSE(engine->HasPendingDeletions());
    // Still the two events of the export itself. The late deletion runs no script again.
    EXPECT_EQ(scripts.runs.size(), 2);
    // The deletion has reached the saved workspace too, so the batch would not come back with the
    // next start.
    EXPECT_FALSE(QString::fromUtf8(ReadFile(WorkspaceFile())).contains(u"Mail"_s));

    // A batch changed after its export is no longer waiting to go.
    host.canRemove = false;
    CBatch* changed = TwoPageBatch(u"Post"_s);
    engine->RunExportTask(changed, ExportDestination::Folder, options, -1);
    ASSERT_TRUE(engine->HasPendingDeletions());
    // Going back to the stage before an export stands for a change to the batch. The pending
    // deletion must then be dropped rather than carried out, or the changed batch would be lost.
    changed->SetExportStage(ExportStage::Before);
    host.canRemove = true;
    engine->DeletePendingExportedBatches();
    EXPECT_EQ(workspace->FindBatchByID(changed->GetId()), changed);
    EXPECT_FALSE(engine->HasPendingDeletions());
}

// The pages fit, the description beside the batch folder does not: the export is not complete, so the
// batch is kept with the reason, and the description holds no half text.
TEST_F(ExportEngineTest, AnExportWhoseDescriptionCannotBeWrittenKeepsTheBatch)
{
    SetSetting(u"Shell/Batch"_s, u"DeleteBatchAfterExport"_s, true);
    // The export folder lies on a file system small enough to be filled up. Where none can be set
    // up the test is skipped, as the write error cannot be brought about otherwise.
    CSmallFileSystem fs(1 << 20, exportFolder);
    SKIP_WITHOUT_SMALL_FILE_SYSTEM(fs);
    CBatch* batch = TwoPageBatch(u"Mail"_s);
    const int32_t batchId = batch->GetId();
    const int32_t taskId = workspace->GetCurrentTaskID();
    // A single answer for a single question. The check further down that the list is empty shows
    // that the failed description was asked about.
    exportCallback.answers = {AbortRetryIgnore::Abort};
    // Once both pages are exported, only the description is left to write: the disk fills up then.
    host.onPump = [&] {
        // The marks tell that both pages are written. Filling the disk any earlier would make a
        // page fail, which is a different case.
        const CArray<CWorkspaceItem*> items = GetNumberedItems(*batch);
        if (items[1]->IsExportedByTask(taskId) && items[2]->IsExportedByTask(taskId))
            fs.FillLeaving(0);
    };
    engine->RunExportTask(batch, ExportDestination::Folder, options, -1);

    // Asserted rather than expected, because the following lines use the batch and would reach
    // into a deleted one.
    ASSERT_EQ(workspace->FindBatchByID(batchId), batch);
    EXPECT_EQ(batch->GetExportStage(), ExportStage::PartlyExported);
    ASSERT_TRUE(batch->HasPartlyExportTask(taskId));
    EXPECT_TRUE(batch->GetPartlyExportTask(taskId).Reason.contains(u"No space left on device"_s))
        << batch->GetPartlyExportTask(taskId).Reason.toStdString();
    EXPECT_FALSE(QFile::exists(exportFolder + u"/Mail.xml"_s));
    // The mark stays in the folder while the export is incomplete, and goes when the resumed one
    // has written the description.
    EXPECT_TRUE(QFile::exists(exportFolder + u"/Mail/.partial"_s));
    EXPECT_EQ(exportCallback.answers.size(), 0);

    // The resumed export completes the folder: description written, partial mark gone, batch deleted.
    fs.Free();
    // The hook must go before the resume: both pages are marked already, so it would fill the disk
    // again at once, and it refers to a batch that this resume deletes.
    host.onPump = {};
    engine->ResumeExportTask(taskId);
    EXPECT_EQ(workspace->FindBatchByID(batchId), nullptr);
    EXPECT_TRUE(QFile::exists(exportFolder + u"/Mail.xml"_s));
    EXPECT_FALSE(QFile::exists(exportFolder + u"/Mail/.partial"_s));
}

// Three attempts under one task number: the first lacks the second page's image, the second cannot
// find the folder, the third completes what the first began.
TEST_F(ExportEngineTest, AResumeContinuesTheTaskAndAFailedOneReplacesItsRecord)
{
    CBatch* batch = TwoPageBatch(u"Mail"_s, true);
    CPage* second = static_cast<CPage*>(batch->Last());
    engine->RunExportTask(batch, ExportDestination::Folder, options, -1);
    const int32_t taskId = batch->PartlyExportTasks[0].TaskID;
    // Kept for comparison at the end: page 1 has to hold the same bytes after the resumes as after
    // the first attempt.
    const QByteArray firstPage = ReadFile(exportFolder + u"/Mail/Page 1.tif"_s);
    ASSERT_FALSE(firstPage.isEmpty());

    // Failing again, for another reason: the record is the new attempt's.
    const QString folder = exportFolder + u"/Mail"_s;
    // With the folder renamed, the resume no longer finds where the task had exported to. It must
    // fail and not begin a new folder with only the missing page in it.
    ASSERT_TRUE(QDir().rename(folder, folder + u".away"_s));
    engine->ResumeExportTask(taskId);
    // Still one record. The failed resume replaces the earlier one under the same task number
    // instead of adding a second.
    ASSERT_EQ(batch->PartlyExportTasks->GetSize(), 1);
    EXPECT_EQ(batch->PartlyExportTasks[0].TaskID, taskId);
    EXPECT_EQ(batch->PartlyExportTasks[0].Reason, Messages::Text(u"ERR_PY_LOST_PREV_EXPORT_DESTINATION"_s));
    // The path survives the failure, so the next resume finds the folder once it has its name
    // back.
    EXPECT_EQ(batch->PartlyExportTasks[0].ResultPath, folder);
    ASSERT_TRUE(QDir().rename(folder + u".away"_s, folder));

    // Supplies the image whose absence stopped the first attempt, so nothing is left to fail.
    WriteImageFile(GetWorkspaceItemFilePath(second->Id, PageFileImage), MakeImage(Image::CT_Gray));
    engine->ResumeExportTask(taskId);
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Complete);
    EXPECT_TRUE(batch->PartlyExportTasks->IsEmpty());
    EXPECT_EQ(batch->ExportResult, exportFolder + u"/Mail"_s);
    // The second page joined the first in the same folder, the description is written, and no mark
    // of a partial export is left in the list.
    EXPECT_EQ(ListTree(exportFolder),
              (QStringList{u"Mail.xml"_s, u"Mail/"_s, u"Mail/Page 1.tif"_s, u"Mail/Page 2.tif"_s}));
    EXPECT_EQ(ReadFile(exportFolder + u"/Mail/Page 1.tif"_s), firstPage);
    EXPECT_TRUE(IsLogged(u"Mail"_s, u"exported to"_s));
}

TEST_F(ExportEngineTest, OnBatchExportingCanStopTheExportOrChangeTheValuesItSends)
{
    CBatch* batch = TwoPageBatch(u"Mail"_s);
    // The veto makes the event before the export return false. There is then no second event, no
    // change of stage and no file.
    scripts.vetoes << ScriptEvent::OnBatchExporting;
    engine->ExportBatch(batch, ExportDestination::Folder, true);
    EXPECT_EQ(scripts.runs.size(), 1);
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Before);
    EXPECT_TRUE(ListTree(exportFolder).isEmpty());

    scripts.vetoes.clear();
    scripts.runs.clear();
    // The size is set before the entries are filled, since v[0] and v[1] do not exist until then.
    // The values go through Change, as they do in the script action below.
    batch->RegistrationParameters.Change([&](auto& v) { v.SetSize(2); });
    batch->RegistrationParameters.Change([&](auto& v) { v[0].Name = u"A"_s; });
    batch->RegistrationParameters.Change([&](auto& v) { v[0].Value = u"1"_s; });
    batch->RegistrationParameters.Change([&](auto& v) { v[1].Name = u"B"_s; });
    batch->RegistrationParameters.Change([&](auto& v) { v[1].Value = u"2"_s; });
    batch->RegistrationParameters.Change([&](auto& v) { v[1].IsRequired = true; });
    // Plays a script that edits the values during the event: A goes from 1 to 9, the required B is
    // emptied, and C is added.
    scripts.actions[ScriptEvent::OnBatchExporting] = [batch] {
        batch->RegistrationParameters.Change([](CRegistrationParams& values) {
            values[0].Value = u"9"_s;
            values[1].Value.clear();
            CRegistrationParam added;
            added.Name = u"C"_s;
            added.Value = u"3"_s;
            values.Add(added);
        });
    };
    engine->ExportBatch(batch, ExportDestination::Folder, true);
    // A and C arrive as the script left them. B was required and emptied, so it has its value from
    // before the event, 2, instead of going out empty.
    EXPECT_TRUE(
        QString::fromUtf8(ReadFile(exportFolder + u"/Mail.xml"_s))
            .contains(u"<RegistrationParams><Parameter Name=\"A\">9</Parameter><Parameter Name=\"B\">2</Parameter>"
                      u"<Parameter Name=\"C\">3</Parameter></RegistrationParams>"_s));
    // What the export filled in is gone again.
    const CFolderExportOptions& folder = workspace->BatchTypes.FindByUID({})->ExportOptions.ToFolder;
    // The type's options carry the values and the type name only while the export runs. Left
    // there, they would turn up in the export of the next batch of this type.
    EXPECT_TRUE(folder.RegistrationValues.IsEmpty());
    EXPECT_TRUE(folder.BatchTypeName.isEmpty());
}

TEST_F(ExportEngineTest, TheOptionDialogComesFirstUnlessSilent)
{
    CBatchType& unsorted = *workspace->BatchTypes.FindByUID({});
    unsorted.ExportOptions.ToFolder.ShowBeforeExport = true;
    // Starts as another destination than the one exported to, so it shows whether the engine
    // changed it: a cancelled dialog leaves Script, a confirmed one makes it Folder.
    unsorted.ExportType = ExportDestination::Script;
    CBatch* batch = TwoPageBatch(u"Mail"_s);

    host.dialogAnswer = false;
    engine->ExportBatch(batch, ExportDestination::Folder, false);
    EXPECT_EQ(host.dialogs, QStringList{u"0:Mail"_s});
    // A cancelled dialog takes the batch out of the selection, and the export ends there with the
    // stage untouched.
    EXPECT_EQ(host.deselected, 1);
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Before);
    EXPECT_EQ(unsorted.ExportType, ExportDestination::Script);

    host.dialogAnswer = true;
    engine->ExportBatch(batch, ExportDestination::Folder, false);
    EXPECT_EQ(host.dialogs.size(), 2);
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Complete);
    EXPECT_EQ(unsorted.ExportType, ExportDestination::Folder);
    // The change of the type's destination has to be flagged, on the type itself or on the first
    // of the list, so that it is saved.
    EXPECT_TRUE(unsorted.Modified || workspace->BatchTypes.Types[0]->Modified);

    // The option to show the dialog is still on. The last argument, silent, overrules it, so the
    // count stays at two.
    engine->ExportBatch(TwoPageBatch(u"Quiet"_s), ExportDestination::Folder, true);
    EXPECT_EQ(host.dialogs.size(), 2);
}

TEST_F(ExportEngineTest, TheBackgroundRouteWritesTheTaskFileAndMarksTheBatch)
{
    SetSetting(u"Shell/Frames"_s, u"RunBackgroundTasks"_s, true);
    CBatch* batch = TwoPageBatch(u"Mail"_s);
    // Marked in advance for task 1, the first number of a fresh workspace, so that the task file
    // has an exported item to carry over.
    batch->First()->SetExportedByTask(1, true);
    engine->RunExportTask(batch, ExportDestination::Folder, options, -1);

    // The engine only hands the number to the host. The fake host runs nothing, so the batch stays
    // in the stage Process and the export folder stays empty.
    EXPECT_EQ(host.addedTasks, QList<int32_t>{1});
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Process);
    EXPECT_EQ(batch->GetExportTasks().GetSize(), 1);
    EXPECT_EQ(engine->FindBatchByExportTaskId(1), batch);
    CExportTaskResult task;
    // The file is read back into a second batch, as another process would do it, so what is
    // checked comes from the file and not from the first batch.
    ASSERT_EQ(LoadExportTask(true, 1, *NewBatch(u"Copy"_s), task), TExportTaskFileState::Loaded);
    EXPECT_EQ(task.ExportOptions.ToFolder.Path, exportFolder);
    // The mark set above travels as the item's index, so the background side knows to leave that
    // item out.
    EXPECT_TRUE(task.ExportedItemIndices.Has(1));
    // Only the event before the export has run. The one after it waits for the result.
    EXPECT_EQ(scripts.runs.size(), 1);
    EXPECT_TRUE(ListTree(exportFolder).isEmpty());
}

// The background process dies in the middle of an export: its batch folder stays marked partial, and when
// the workstation drops the task it removes that folder (links inside are removed, never followed) and the
// task file, so that the next export takes the batch's own folder name again.
TEST_F(ExportEngineTest, WhatADroppedTaskLeftIsRemoved)
{
    SetSetting(u"Shell/Frames"_s, u"RunBackgroundTasks"_s, true);
    CBatch* batch = TwoPageBatch(u"Mail"_s);
    engine->RunExportTask(batch, ExportDestination::Folder, options, -1);
    ASSERT_EQ(host.addedTasks, QList<int32_t>{1});

    // The background process's side, stopped for good after the first page as a killed process is.
    struct CKilled
    {
    };
    {
        // A second batch filled from the task file plays the copy on which the background process
        // works. The original stays in the stage Process meanwhile.
        CBatch* handed = NewBatch(u"Handed"_s);
        CExportTaskResult task;
        ASSERT_EQ(LoadExportTask(true, 1, *handed, task), TExportTaskFileState::Loaded);
        CBatchExporter helper(handed, nullptr, 1);
        // Throws as soon as the first page is on disk. The type is unrelated to the program's own
        // exceptions, so it stands for an end that no error handling of the export turns into an
        // ordinary failure.
        helper.SetMessagePump([&] {
            if (QFile::exists(exportFolder + u"/Mail/Page 1.tif"_s))
                throw CKilled();
        });
        CHashTable<int32_t> exported;
        EXPECT_THROW(
            helper.Export(task.DestinationType, task.ExportOptions, task.ResultPath, exported, task.ItemToRemove),
            CKilled);
        // The copy leaves the workspace before the tasks are dropped, as it would not exist on the
        // workstation's side.
        workspace->DeleteBatch(handed, false);
    }
    // The mark holds the number of the task that owns the folder. That is how a leftover of task 1
    // is told from a folder of another task.
    ASSERT_EQ(ReadFile(exportFolder + u"/Mail/.partial"_s), "1\n");
    // Links inside the folder, a link to another partial folder of the task, and partial folders of other
    // tasks are no leftovers of it.
    const QString outside = Path(u"outside"_s);
    WriteFile(outside + u"/keep.tif"_s);
    // The linked folder carries the mark of this very task. Whoever followed the link would take
    // it for a leftover and delete it with its files.
    WriteFile(outside + u"/.partial"_s, "1\n");
    ASSERT_TRUE(QFile::link(outside, exportFolder + u"/Mail/linked"_s));
    ASSERT_TRUE(QFile::link(outside, exportFolder + u"/Linked"_s));
    // The number 2 belongs to another task, so this folder has to survive although it is marked
    // partial.
    WriteFile(exportFolder + u"/Other/.partial"_s, "2\n");

    engine->DropBackgroundTasks();
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Before);
    EXPECT_FALSE(QFile::exists(GetTaskFilePath(1, true)));
    // Mail is gone with its page, its mark and the link inside it. The link beside it and the
    // other task's folder stay.
    EXPECT_EQ(ListTree(exportFolder), (QStringList{u"Linked/"_s, u"Other/"_s, u"Other/.partial"_s}));
    // "data" is what WriteFile puts into a file when no content is given. The link in Mail was
    // removed without touching what it points to.
    EXPECT_EQ(ReadFile(outside + u"/keep.tif"_s), "data");
    EXPECT_TRUE(QFile::exists(outside + u"/.partial"_s));

    SetSetting(u"Shell/Frames"_s, u"RunBackgroundTasks"_s, false);
    engine->RunExportTask(batch, ExportDestination::Folder, options, -1);
    // With the leftover gone the name is free again, so the new export gets the folder Mail
    // itself.
    EXPECT_EQ(batch->ExportResult, exportFolder + u"/Mail"_s);
}

TEST_F(ExportEngineTest, ATaskTheBackgroundProcessRefusesLeavesTheBatchAsItWas)
{
    // The first export runs in place and leaves a partial record. The background is switched on
    // only afterwards, so that the refusal meets a batch that has something to lose.
    CBatch* batch = TwoPageBatch(u"Mail"_s, true);
    engine->RunExportTask(batch, ExportDestination::Folder, options, -1);
    ASSERT_EQ(batch->PartlyExportTasks->GetSize(), 1);
    const int32_t taskId = batch->PartlyExportTasks[0].TaskID;

    SetSetting(u"Shell/Frames"_s, u"RunBackgroundTasks"_s, true);
    host.refuseTasks = true;
    engine->ResumeExportTask(taskId);
    EXPECT_EQ(warnings.warnings.last(), u"no background process"_s);
    // The task file is written before the host is asked. After the refusal it must be gone again,
    // or it would stay as a task nobody runs.
    EXPECT_FALSE(FileSystem::Exists(GetTaskFilePath(taskId, true)));
    EXPECT_EQ(batch->GetExportStage(), ExportStage::PartlyExported);
    // The record is what a later resume starts from, so the refused one must leave it complete,
    // with the folder of the first attempt.
    ASSERT_TRUE(batch->HasPartlyExportTask(taskId));
    EXPECT_EQ(batch->GetPartlyExportTask(taskId).ResultPath, exportFolder + u"/Mail"_s);
}

// Writes result files as the background process would and has the engine apply them. Item 1 is
// marked beforehand in every case, which shows that the result, and not the earlier mark, decides
// what remains.
TEST_F(ExportEngineTest, BackgroundResultsAreAppliedAndOnlyThenDeleted)
{
    SetSetting(u"Shell/Frames"_s, u"RunBackgroundTasks"_s, true);
    // Only a placeholder in the table. The real text depends on the task number, which is not
    // known until the export is handed over.
    const QString unreadable = u"unreadable"_s;
    const struct
    {
        const char* name;
        QByteArray result;
        int32_t stage;
        QString reason;
        // The final marks. In "failure without notes" the result names item 2 only, so the early
        // mark of item 1 is taken back; an unreadable result names none, so both are clear.
        QList<bool> marks;
    } cases[] = {
        {"success",
         "<ExportTaskProcessed Success=\"true\" Type=\"Folder\"><ResultPath>/out/Mail</ResultPath><Time>noon</Time>"
         "<ExportedItemIndices>1;</ExportedItemIndices></ExportTaskProcessed>",
         ExportStage::Complete,
         {},
         {false, false}},
        {"failure with notes",
         "<ExportTaskProcessed Success=\"false\" Type=\"Folder\"><ResultPath>/out/Mail</ResultPath><Notes>disk full</Notes>"
         "<ExportedItemIndices>1;</ExportedItemIndices></ExportTaskProcessed>",
         ExportStage::PartlyExported,
         u"disk full"_s,
         {true, false}},
        {"failure without notes",
         "<ExportTaskProcessed Success=\"false\" Type=\"Folder\"><ExportedItemIndices>2;</ExportedItemIndices>"
         "</ExportTaskProcessed>",
         ExportStage::Before,
         {},
         {false, true}},
        {"unreadable", "<ExportTaskProcessed", ExportStage::PartlyExported, unreadable, {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBatch* batch = TwoPageBatch(QString::fromLatin1(c.name));
        engine->RunExportTask(batch, ExportDestination::Folder, options, -1);
        const int32_t taskId = host.addedTasks.last();
        // Marks of a background export arrive item by item.
        engine->MarkItemExported(taskId, 1, true);
        scripts.runs.clear();

        // No result yet: nothing changes.
        engine->ApplyExportTaskResult(taskId);
        EXPECT_EQ(batch->GetExportStage(), ExportStage::Process);
        EXPECT_TRUE(scripts.runs.isEmpty());

        // The second argument tells the two files of a task apart: true for the task handed over,
        // false for the result that comes back.
        WriteFile(GetTaskFilePath(taskId, false), c.result);
        engine->ApplyExportTaskResult(taskId);
        EXPECT_FALSE(FileSystem::Exists(GetTaskFilePath(taskId, false)));
        EXPECT_TRUE(batch->GetExportTasks().IsEmpty());
        EXPECT_EQ(batch->GetExportStage(), c.stage);
        const QString reason = c.reason == unreadable ? MakeUnreadableExportResult(taskId).Notes : c.reason;
        // A record is made only where there is a reason. The failure without notes goes back to
        // the stage before the export and has none, though its item mark stays.
        EXPECT_EQ(batch->HasPartlyExportTask(taskId), !reason.isEmpty());
        if (!reason.isEmpty()) {
            // An unreadable result keeps the destination the task was handed over with.
            const CExportTask& record = batch->GetPartlyExportTask(taskId);
            EXPECT_EQ(record.Reason, reason);
            EXPECT_EQ(record.LastExportType, ExportDestination::Folder);
            // A readable result brings its own options, and those in the table name no folder,
            // hence the empty path. The unreadable one has nothing to offer, so the options of the
            // handover are kept.
            EXPECT_EQ(record.ExportOptions.ToFolder.Path, c.reason == unreadable ? exportFolder : QString());
        }
        const CArray<CWorkspaceItem*> items = GetNumberedItems(*batch);
        EXPECT_EQ((QList<bool>{items[1]->IsExportedByTask(taskId), items[2]->IsExportedByTask(taskId)}), c.marks);
        // Whatever the result says, the event after the export runs once.
        ASSERT_EQ(scripts.runs.size(), 1);
        EXPECT_TRUE(scripts.runs[0].startsWith(u"11 Folder "_s + QString::number(taskId)))
            << scripts.runs[0].toStdString();
        // The workspace file holds the outcome before the result file goes.
        EXPECT_TRUE(
            SavedWorkspaceText().contains(u"ExportStage=\""_s + GetEnumName(c.stage, ExportStageNames) + u'"') ||
            c.stage == ExportStage::Before);
        if (c.stage == ExportStage::Complete) {
            EXPECT_EQ(batch->ExportResult, u"/out/Mail"_s);
        }

        // A second message for the same task finds no batch: its result file is removed, nothing else.
        scripts.runs.clear();
        // The batch gave up the task with the first result, so the same number no longer leads to
        // it. The stage must not change a second time.
        WriteFile(GetTaskFilePath(taskId, false), c.result);
        engine->ApplyExportTaskResult(taskId);
        EXPECT_TRUE(scripts.runs.isEmpty());
        EXPECT_FALSE(FileSystem::Exists(GetTaskFilePath(taskId, false)));
        EXPECT_EQ(batch->GetExportStage(), c.stage);
    }
}

TEST_F(ExportEngineTest, ItemMarksOfABackgroundTaskMakeItTheBatchsCurrentTask)
{
    SetSetting(u"Shell/Frames"_s, u"RunBackgroundTasks"_s, true);
    CBatch* batch = TwoPageBatch(u"Mail"_s);
    engine->RunExportTask(batch, ExportDestination::Folder, options, -1);
    // Two exports of one batch give it two tasks, the older one first in the list.
    engine->RunExportTask(batch, ExportDestination::Folder, options, -1);
    ASSERT_EQ(batch->GetExportTasks().GetSize(), 2);
    const int32_t second = batch->GetExportTasks()[1];

    EXPECT_EQ(engine->MarkItemExported(second, 2, true), batch->Last());
    // A report for the second task moves it to the front, as this is the one being worked on.
    EXPECT_EQ(batch->GetExportTasks()[0], second);
    EXPECT_TRUE(batch->Last()->IsExportedByTask(second));
    // Items count from 1, so 0 is no item, and 3 lies beyond the two pages. The number 99 belongs
    // to no task. Each gives null and marks nothing.
    EXPECT_EQ(engine->MarkItemExported(second, 0, true), nullptr);
    EXPECT_EQ(engine->MarkItemExported(second, 3, true), nullptr);
    EXPECT_EQ(engine->MarkItemExported(99, 1, true), nullptr);
    EXPECT_FALSE(batch->First()->IsExportedByTask(second));
}

TEST_F(ExportEngineTest, ResumeRequestsDuringAnExportAreQueuedAndPostedAfterIt)
{
    // This export fails first and leaves the task that is to be resumed while another one runs.
    CBatch* failed = TwoPageBatch(u"Failed"_s, true);
    engine->RunExportTask(failed, ExportDestination::Folder, options, -1);
    const int32_t taskId = failed->PartlyExportTasks[0].TaskID;

    CBatch* batch = TwoPageBatch(u"Mail"_s);
    bool asked = false;
    host.onPump = [&] {
        // The pump runs again and again during an export. exchange returns the old value and sets
        // the flag, so the requests are made at the first pump only.
        if (!std::exchange(asked, true)) {
            engine->ResumeExportTask(taskId);
            // A number that belongs to no batch is queued as well. Whether there is something to
            // resume is settled when the posted request arrives, not here.
            engine->ResumeExportTask(taskId + 100);
        }
    };
    engine->RunExportTask(batch, ExportDestination::Folder, options, -1);
    EXPECT_EQ(host.postedResumes, (QList<int32_t>{taskId, taskId + 100}));
    // The requests were only posted. The fake host does not deliver them, so the failed batch
    // stays as it was.
    EXPECT_EQ(failed->GetExportStage(), ExportStage::PartlyExported);
}

TEST_F(ExportEngineTest, ALockedBatchIsNotResumed)
{
    CBatch* batch = TwoPageBatch(u"Mail"_s, true);
    engine->RunExportTask(batch, ExportDestination::Folder, options, -1);
    // One locked page is enough to refuse the whole batch.
    batch->First()->Lock();
    try {
        engine->ResumeExportTask(batch->PartlyExportTasks[0].TaskID);
        // Reached only if the resume did not throw. Without this line a resume that wrongly went
        // ahead would pass unnoticed.
        ADD_FAILURE() << "not refused";
    } catch (const CCheckException& e) {
        EXPECT_EQ(e.MessageId(), u"ERR_PY_EXPORT_LOCKED_BATCH"_s);
    }
    batch->First()->Unlock();
    EXPECT_EQ(batch->GetExportStage(), ExportStage::PartlyExported);
}

namespace
{
// Adds the script side to the engine tests: batches with a document, a loose page, values and an
// attachment, and a batch type whose script does the export into a folder of its own.
class ScriptExportEngineTest : public ExportEngineTest
{
protected:
    void SetUp() override
    {
        ExportEngineTest::SetUp();
        // The name is only put together here; the folder does not exist until a test creates it.
        // It lies inside the export folder of the base fixture, so the base has to be set up
        // first.
        target = exportFolder + u"/out"_s;
    }

    // A document of two pages (items 1 to 3) and a loose page (4), with registration values for the
    // script and an attachment.
    CBatch* ScriptBatch(const CUnicodeString& name)
    {
        CBatch* batch = NewBatch(name);
        CDocument* document = NewDocument(batch, u"Letter"_s);
        NewImagePage(document);
        NewImagePage(document);
        NewImagePage(batch);
        // The first entry spells out the pair and so fixes the type of the list; the second can
        // then be written in braces.
        for (const auto& [parameter, value] : {std::pair{u"Target"_s, target}, {u"Customer"_s, u"Smith"_s}}) {
            CRegistrationParam record;
            record.Name = parameter;
            record.Value = value;
            batch->RegistrationParameters.Change([&](auto& v) { v.Add(record); });
        }
        Attach(batch, u"cover"_s, "cover page");
        return batch;
    }

    // The export script of the batches' type, which the export gets with the batch's registration values.
    void SetScript(int32_t language, const QString& script, const QString& module = {})
    {
        // A reference to the type's own options, so the script stays in force for the batches that
        // follow until the next call replaces it.
        CScriptExportOptions& options = workspace->BatchTypes.FindByUID({})->ExportOptions.ByScript;
        options.Language = language;
        options.Script = script;
        options.ModuleLanguage = language;
        options.ModuleScript = module;
        options.ShowBeforeExport = false;
    }

    CScriptHostRegistration scriptHost;
    QString target;
};
} // namespace

TEST_F(ScriptExportEngineTest, AnExportScriptExportsTheBatchInPlace)
{
    // The same export in each sample language. The checks are shared, so every sample has to give
    // the same files, progress and property.
    for (const auto& language : ExportScriptSamples) {
        SCOPED_TRACE(language.language);
        // Emptied in each round, or the files of the previous language would satisfy the checks
        // for a script that wrote nothing.
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        CBatch* batch = ScriptBatch(u"Scripted"_s);
        const int32_t batchId = batch->GetId();
        SetScript(language.language, language.script, language.module);
        exportCallback.progress.clear();
        const int32_t taskId = workspace->GetCurrentTaskID();

        engine->ExportBatch(batch, ExportDestination::Script, true);
        EXPECT_EQ(engine->GetLastExportError(), QString());
        // The names join the Customer value and the item's name. The document becomes one file of
        // two pages, the loose page is the third of the batch, and the attachment "cover" comes
        // out as cover.bin.
        EXPECT_EQ(ListTree(target), (QStringList{u"Smith-Letter.tif"_s, u"Smith-Page 3.tif"_s, u"cover.bin"_s}));
        EXPECT_EQ(PageCount(target + u"/Smith-Letter.tif"_s), 2);
        EXPECT_EQ(ReadFile(target + u"/cover.bin"_s), QByteArray("cover page"));
        EXPECT_TRUE(exportCallback.progress.contains(u"1/1"_s));
        EXPECT_TRUE(IsLogged(u"Scripted"_s, u"exported to"_s));
        EXPECT_EQ(scripts.runs.last(), u"11 Script "_s + QString::number(taskId) + u'|' + target + u'|');
        // Without "DeleteBatchAfterExport" the batch stays, complete, with the script's property.
        ASSERT_EQ(workspace->FindBatchByID(batchId), batch);
        EXPECT_EQ(batch->GetExportStage(), ExportStage::Complete);
        // The script writes the task number and the name of the batch type, so for task 1 it reads
        // "[1 " and the name. This shows that both reach the script.
        EXPECT_EQ(batch->CustomProperties->Get(u"Exported by"_s),
                  u"[%1 %2]"_s.arg(taskId).arg(workspace->BatchTypes.FindByUID({})->Name));
        workspace->DeleteBatch(batch, false);
    }
}

TEST_F(ScriptExportEngineTest, AFailedScriptFailsTheExportWithItsTextAndLosesNothing)
{
    // Ends the script that loops without end; the case with "while (true)" relies on it to return
    // at all.
    CSetup<int32_t>(u"Shell/Script"_s, u"ExportScriptTimeout"_s, 0).Set(300);
    const struct
    {
        QString script;
        QString reason;
        // One flag for each of the items 1 to 4. Children counts from 0 and holds only the batch's
        // direct children: Item(0) is the document, item 1, and Item(1) the loose page, item 4.
        // Marking the document does not mark its pages.
        QList<bool> marks;
        // The operator cancels the export while the script runs; no question is asked then.
        bool cancel = false;
        // The fields are filled by position, so a case in the other language has to give the
        // cancel flag as well.
        int32_t language = ScriptLanguage::JavaScript;
    } cases[] = {
        {u"Children.Item(1).IsExported = true;\nmissing();"_s,
         u"ReferenceError: missing is not defined (line 2)"_s,
         {false, false, false, true}},
        {u"Result.Succeeded = false;"_s,
         Messages::Text(u"MSG_PY_SCRIPT_ERROR_NOT_DEFINED"_s),
         {false, false, false, false}},
        {u"Result.Succeeded = false;\nResult.ErrorMessage = 'no room';"_s, u"no room"_s, {false, false, false, false}},
        {u"Children.Item(0).IsExported = true;\nwhile (true) {}"_s,
         Messages::Text(u"ERR_PY_SCRIPT_TIMEOUT"_s),
         {true, false, false, false}},
        {u"Children.Item(1).IsExported = true;\nfor (;;) CheckCanceled();"_s,
         Messages::Text(u"MSG_PY_CANCELED"_s),
         {false, false, false, true},
         true},
        {u"Children.Item(1).IsExported = True\nDim n\nn = 1 / 0"_s,
         u"Division by zero (line 3, pos 1)"_s,
         {false, false, false, true},
         false,
         ScriptLanguage::VBScript},
        {u"Result.Succeeded = False\nResult.ErrorMessage = \"no room\""_s,
         u"no room"_s,
         {false, false, false, false},
         false,
         ScriptLanguage::VBScript},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.script));
        CBatch* batch = ScriptBatch(u"Failing"_s);
        const int32_t batchId = batch->GetId();
        SetScript(c.language, c.script);
        exportCallback.questions.clear();
        host.onPump = [&, batch] {
            if (c.cancel)
                engine->CancelExport(batch);
        };
        const int32_t taskId = workspace->GetCurrentTaskID();

        engine->ExportBatch(batch, ExportDestination::Script, true);
        // Only the end is compared, as the engine may put text of its own before the script's
        // message.
        EXPECT_TRUE(engine->GetLastExportError().endsWith(c.reason)) << qPrintable(engine->GetLastExportError());
        // A failed script is put to the operator once. After a cancel the operator has already
        // decided, so nothing is asked.
        EXPECT_EQ(exportCallback.questions.size(), c.cancel ? 0 : 1);
        ASSERT_EQ(workspace->FindBatchByID(batchId), batch);
        EXPECT_EQ(batch->GetExportStage(), ExportStage::PartlyExported);
        // A failure must cost no page, even where the script had marked items as exported before
        // it broke off.
        EXPECT_EQ(batch->GetPageCount(), 3);
        const CArray<CWorkspaceItem*> items = GetNumberedItems(*batch);
        QList<bool> marks;
        for (int32_t n = 1; n <= 4; ++n)
            marks << items[n]->IsExportedByTask(taskId);
        // Marks set before the error are kept, so the work the script reported as done is not
        // forgotten.
        EXPECT_EQ(marks, c.marks);
        workspace->DeleteBatch(batch, false);
    }
}

namespace
{
// A local batch of the rescan task 61 of the server batch 70, whose document 5 came back for rescanning.
class TaskBatchExportTest : public CaptureServerFixture<ExportEngineTest>
{
protected:
    void SetUp() override
    {
        CaptureServerFixture::SetUp();
        // The server's side comes first: document 5 of batch 70 with the single page 8. The local
        // batch is then tied to it by the same numbers.
        Server().Load(RescanTaskData({ServerDocument(70, 5, {8})}));
        batch = NewBatch(u"Returned"_s);
        batch->QVTaskID = 61;
        batch->QVBatchID = 70;
        document = NewDocument(batch, u"Form"_s);
        document->QVDocumentID = 5;
        // The new page that is to take the place of page 8 on the server.
        NewImagePage(document);
    }
    void TearDown() override
    {
        // The session belongs to the test server, so it is dropped before the fixture takes the
        // server down.
        ResetServerSession();
        CaptureServerFixture::TearDown();
    }

    // The pages of document 5 as the server holds them now, or an empty list when it has no such
    // document.
    QJsonArray ServerPages() const
    {
        for (const QJsonValue value : Server().State().value(u"documents"_s).toArray()) {
            if (value.toObject().value(u"Id"_s).toInt() == 5)
                return value.toObject().value(u"Pages"_s).toArray();
        }
        return {};
    }

    CBatch* batch = nullptr;
    CDocument* document = nullptr;
};
} // namespace

TEST_F(TaskBatchExportTest, ATaskBatchGoesBackOnlyWhenReady)
{
    const struct
    {
        const char* name;
        bool confirmed;
        int32_t serverBatch;
        // Holds the message's id; the text is looked up when the refusal is compared.
        QString error;
    } cases[] = {
        {"document waiting", false, 70, u"ERR_PY_BATCH_HAS_NOT_CONFIRMED_DOCUMENTS"_s},
        {"no server batch", true, -1, u"ERR_PY_TASK_NOT_SELECTED"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        document->SetRescanConfirmed(c.confirmed);
        // Set in every round, as both cases work on the same batch and the second must not be
        // refused for the first one's reason.
        batch->QVBatchID = c.serverBatch;
        try {
            engine->SendTaskBatchToServer(batch, Server().Root());
            ADD_FAILURE() << "sent";
        } catch (const CException& refusal) {
            EXPECT_EQ(refusal.GetMessage(), Messages::Text(c.error));
        }
        // The refusal has to come before anything is sent, otherwise the server would hold half of
        // a batch.
        EXPECT_TRUE(Server().TakeOperations().isEmpty());
    }
}

TEST_F(TaskBatchExportTest, ASentBackBatchClosesItsTaskAndAFailedOneIsResumed)
{
    // An unconfirmed document would be refused before the server is reached, and the fault set
    // below would not come into play.
    document->SetRescanConfirmed(true);
    const int32_t batchId = batch->GetId();
    // The first attempt fails as the task is closed; the task goes back to the postponed ones.
    Server().Fault({{u"match"_s, u"CloseTaskEx"_s}, {u"kind"_s, u"fault"_s}, {u"text"_s, u"server busy"_s}});
    exportCallback.answers = {AbortRetryIgnore::Abort};
    engine->SendTaskBatchToServer(batch, Server().Root() + u"/Service"_s);
    ASSERT_EQ(workspace->FindBatchByID(batchId), batch);
    EXPECT_EQ(batch->GetExportStage(), ExportStage::PartlyExported);
    ASSERT_EQ(batch->PartlyExportTasks->GetSize(), 1);
    const int32_t taskId = batch->PartlyExportTasks[0].TaskID;
    // The path keeps the server address with the task 61 and the batch 70, so the resume can find
    // them again.
    EXPECT_EQ(batch->PartlyExportTasks[0].ResultPath, u"QV: %1/|61|2|70"_s.arg(Server().Root()));
    EXPECT_EQ(Server().State().value(u"postponed"_s).toArray(), QJsonArray{61});
    // The page removed here (8) is gone from the server document, the new one is there.
    const QJsonArray firstPages = ServerPages();
    ASSERT_EQ(firstPages.size(), 1);
    EXPECT_NE(firstPages[0].toObject().value(u"Id"_s).toInt(), 8);

    // The resumed task sends the document again in place of what the first attempt left (no page twice),
    // and closes the task.
    engine->ResumeExportTask(taskId);
    // The batch goes once it is sent back, although this test does not switch on the deletion
    // after export.
    EXPECT_EQ(workspace->FindBatchByID(batchId), nullptr);
    const QJsonObject state = Server().State();
    EXPECT_TRUE(state.value(u"postponed"_s).toArray().isEmpty());
    EXPECT_TRUE(state.value(u"openTasks"_s).toArray().isEmpty());
    // Still one page. Adding to what the first attempt left would have given two.
    EXPECT_EQ(ServerPages().size(), 1);
    // One report per attempt, each with the server's task number.
    EXPECT_EQ(host.taskBatches, (QStringList{u"61 failed"_s, u"61 sent"_s}));
}

namespace
{
// Ordinary batches exported to the project "Sales" of the test server, whose batch type 9 "Invoices" asks
// for the required "Region" and the optional "Desk".
class QVBatchExportTest : public CaptureServerFixture<ExportEngineTest>
{
protected:
    void SetUp() override
    {
        CaptureServerFixture::SetUp();
        // Property definitions of the server batch type. Only the required one can bring up the
        // dialog when it is empty.
        const QJsonArray definitions{QJsonObject{{u"Id"_s, 1}, {u"Name"_s, u"Region"_s}, {u"IsRequired"_s, true}},
                                     QJsonObject{{u"Id"_s, 2}, {u"Name"_s, u"Desk"_s}, {u"IsRequired"_s, false}}};
        Server().Load(
            {{u"projects"_s, QJsonArray{QJsonObject{{u"Id"_s, 2}, {u"Name"_s, u"Sales"_s}, {u"Guid"_s, u"g-2"_s}}}},
             {u"batchTypes"_s,
              QJsonArray{QJsonObject{{u"Id"_s, 9}, {u"Name"_s, u"Invoices"_s}, {u"PropertyDefs"_s, definitions}}}}});
        // Server address, then the project's Guid, then its name. The server part is what the
        // engine needs to find a server at all.
        Record().LocalProjectPath = Server().Root() + u"/g-2/Sales"_s;
        Record().ShowBeforeExport = false;
    }
    void TearDown() override
    {
        ResetServerSession();
        CaptureServerFixture::TearDown();
    }

    CBatchType& Unsorted() const { return *workspace->BatchTypes.FindByUID({}); }
    // A reference into the type, not a copy: what a test sets here is what the engine reads, and
    // what the engine leaves there can be checked.
    CQVExportOptions& Record() const { return Unsorted().ExportOptions.ToQantivo; }

    // A batch of one small page, of the batch type "Letters" (which uses the unsorted type's export
    // options) when typed.
    CBatch* ServerBatch(const CUnicodeString& name, bool typed)
    {
        // The type's UID goes in through the constructor, and an untyped batch gets an empty one.
        // The batch then has to be both placed in the workspace and registered.
        auto* batch = new CBatch(workspace->AllocateBatchItemID(), typed ? TypeUID() : CUnicodeString(), name, {}, 2,
                                 -1, false, {});
        workspace->AppendChild(batch);
        workspace->RegisterBatch(batch);
        NewImagePage(batch);
        return batch;
    }

    // Creates the type at the first call and returns the same one later, so the typed batches of a
    // test share it. m_type is null until then.
    CUnicodeString TypeUID()
    {
        if (!m_type) {
            m_type = new CBatchType;
            m_type->Name = u"Letters"_s;
            workspace->BatchTypes.Add(m_type, false);
        }
        return m_type->UID;
    }

    // A batch whose one page is a colour image of that size, estimated as its uncompressed size when sent
    // as BMP in colour.
    CBatch* BatchOfColourPage(const CUnicodeString& name, int width, int height)
    {
        CBatch* batch = NewBatch(name);
        CPage* page = NewPage(batch);
        WriteImageFile(GetWorkspaceItemFilePath(page->Id, PageFileImage), MakeImage(Image::CT_Color, width, height));
        // These options belong to the shared record, so they apply to every batch exported
        // afterwards, not just to this one.
        Record().ImageSavingOptions.Format = ImageFormat::Bmp;
        Record().ImageSavingOptions.Color = ImageColor::Color;
        return batch;
    }

    // An empty value still gives an entry, such as "Desk=", so a value that is present but empty
    // differs from a missing one.
    static QStringList Texts(const CRegistrationParams& values)
    {
        QStringList texts;
        for (const CRegistrationParam& value : values)
            texts << value.Name + u'=' + value.Value;
        return texts;
    }

    // The server batches by name, each as its batch type and its values "name=value".
    static QMap<QString, QStringList> ServerBatches()
    {
        // Keyed by name, so a second server batch of the same name would replace the first here.
        // The tests give each one its own.
        QMap<QString, QStringList> batches;
        for (const QJsonValue value : Server().State().value(u"batches"_s).toArray()) {
            const QJsonObject batch = value.toObject();
            QStringList texts{u"type %1"_s.arg(batch.value(u"BatchTypeId"_s).toInt())};
            for (const QJsonValue property : batch.value(u"Properties"_s).toArray())
                texts << property[u"Name"_s].toString() + u'=' + property[u"Value"_s].toString();
            batches.insert(batch.value(u"Name"_s).toString(), texts);
        }
        return batches;
    }

    CBatchType* m_type = nullptr;
};
} // namespace

// What the server batch is given and what the record keeps afterwards: the values of the server batch
// type come from the batch, or from the options when they carry their own; an empty required one is asked
// for; the batch's other values go along, and a typed batch names its type.
TEST_F(QVBatchExportTest, AnOrdinaryBatchGoesToTheServerWithTheValuesOfItsServerBatchType)
{
    const CRegistrationParam customer = MakeRegParam("Customer", false, false, "42");
    const CRegistrationParam north = MakeRegParam("Region", false, false, "North");
    const CRegistrationParam south = MakeRegParam("Region", false, false, "South");
    const struct
    {
        const char* name;
        bool typed;
        // Whether the options carry values of their own. For an untyped batch these then win over
        // the batch's: South is sent, not North.
        bool specify;
        int32_t serverType;
        CRegistrationParams batchValues;
        QStringList sent;
        // What the record holds once the export is over. Each round starts it with Region=South,
        // so a changed list is the doing of that export.
        QStringList recordAfter;
        bool asked;
    } cases[] = {
        {"default server type", false, false, 0, {customer}, {u"type 0"_s, u"Customer=42"_s}, {}, false},
        {"values of the batch",
         false,
         false,
         9,
         {customer, north},
         {u"type 9"_s, u"Region=North"_s, u"Desk="_s, u"Customer=42"_s},
         {u"Region="_s, u"Desk="_s},
         false},
        // Without a batch type the record keeps what was entered.
        {"values of the options",
         false,
         true,
         9,
         {customer, north},
         {u"type 9"_s, u"Region=South"_s, u"Desk="_s, u"Customer=42"_s},
         {u"Region=South"_s, u"Desk="_s},
         false},
        // A typed batch sends its own values; the record gets its earlier ones back.
        {"typed batch",
         true,
         true,
         9,
         {north},
         {u"type 9"_s, u"Region=North"_s, u"Desk="_s, u"Pellary_BatchTypeUID=%1"_s},
         {u"Region=South"_s},
         false},
        {"required value asked for",
         false,
         false,
         9,
         {customer},
         {u"type 9"_s, u"Region=typed Region"_s, u"Desk=typed Desk"_s, u"Customer=42"_s},
         {u"Region="_s, u"Desk="_s},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        Record().SpecifyRegistrationParameters = c.specify;
        // 0 stands for the server's default type. It has no definitions, so only the batch's own
        // values go out and Region is not asked for.
        Record().BatchTypeID = c.serverType;
        Record().RegistrationValues = {south};
        Record().BatchName = u"Server "_s + name;
        // Set back in each round, so that the later check for QV proves a change made by this
        // export.
        Unsorted().ExportType = ExportDestination::Folder;
        host.editedValues.clear();
        CBatch* batch = ServerBatch(name, c.typed);
        batch->RegistrationParameters = c.batchValues;
        const int32_t batchId = batch->GetId();

        // The name kept in the options is the server batch's once, then forgotten.
        ASSERT_TRUE(engine->ExportBatchToQV(batch, true)) << qPrintable(exportCallback.questions.join(u'\n'));
        ASSERT_EQ(workspace->FindBatchByID(batchId), batch);
        EXPECT_EQ(batch->GetExportStage(), ExportStage::Complete) << qPrintable(engine->GetLastExportError());
        EXPECT_TRUE(batch->ExportResult->startsWith(u"QV: "_s)) << qPrintable(batch->ExportResult);
        // The UID of the type exists only after the typed batch is made, so the table holds a
        // placeholder in its last entry, filled in here on a copy.
        QStringList sent = c.sent;
        if (c.typed)
            sent.last() = sent.last().arg(m_type->UID);
        // Looked up under the name from the options, which differs from the local one. Finding it
        // shows that the kept name was used.
        EXPECT_EQ(ServerBatches().value(u"Server "_s + name), sent);
        EXPECT_EQ(Texts(Record().RegistrationValues), c.recordAfter);
        // Asked only when a required value is empty. The empty Desk alone does not open the
        // dialog, but once it is open for Region, Desk is typed too.
        EXPECT_EQ(host.editedValues.size(), c.asked ? 1 : 0);
        EXPECT_TRUE(Record().BatchName.isEmpty());
        EXPECT_EQ(Unsorted().ExportType, ExportDestination::QV);
        EXPECT_TRUE(Unsorted().Modified);
        EXPECT_TRUE(warnings.warnings.isEmpty()) << qPrintable(warnings.warnings.join(u'\n'));
    }
}

// A server address the options cannot give stops the export run; a cancelled dialog only leaves the batch
// out. Nothing reaches the server, and the record of the batch's type keeps its own values.
TEST_F(QVBatchExportTest, WhatEndsAnExportBeforeItRuns)
{
    const CRegistrationParam customer = MakeRegParam("Customer", false, false, "42");
    const CRegistrationParam south = MakeRegParam("Region", false, false, "South");
    const struct
    {
        const char* name;
        CUnicodeString projectPath;
        bool sheetShown;
        bool sheetAccepted;
        bool valuesTyped;
        // False stops the whole run, true lets it go on with the next batch. A cancel gives true,
        // since it concerns this batch alone.
        bool result;
        QStringList warnings;
        int deselected;
    } cases[] = {
        {"no server in the options",
         u"Sales"_s,
         false,
         true,
         true,
         false,
         {Messages::Text(u"MSG_PY_INVALID_SERVER"_s)},
         0},
        {"option sheet cancelled", {}, true, false, true, true, {}, 1},
        {"values dialog cancelled", {}, false, true, false, true, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty path in the table means the good one, which cannot stand there as it depends on
        // the running server.
        Record().LocalProjectPath = c.projectPath.isEmpty() ? Server().Root() + u"/g-2/Sales"_s : c.projectPath;
        Record().ShowBeforeExport = c.sheetShown;
        Record().BatchTypeID = 9;
        Record().SpecifyRegistrationParameters = true;
        Record().RegistrationValues = {south};
        Unsorted().ExportType = ExportDestination::Folder;
        host.dialogAnswer = c.sheetAccepted;
        host.valuesTyped = c.valuesTyped;
        host.dialogs.clear();
        host.deselected = 0;
        warnings.warnings.clear();
        // Typed, so the values come from the batch. It has only Customer, so the required Region
        // is empty and the values dialog comes up when the export gets that far.
        CBatch* batch = ServerBatch(QString::fromLatin1(c.name), true);
        batch->RegistrationParameters = {customer};

        // Not silent, so the option sheet can appear where the case asks for it.
        EXPECT_EQ(engine->ExportBatchToQV(batch, false), c.result);
        EXPECT_EQ(host.dialogs, c.sheetShown ? QStringList{u"2:"_s + QString::fromLatin1(c.name)} : QStringList{});
        EXPECT_EQ(warnings.warnings, c.warnings);
        EXPECT_EQ(host.deselected, c.deselected);
        EXPECT_EQ(batch->GetExportStage(), ExportStage::Before);
        EXPECT_TRUE(ServerBatches().isEmpty());
        // The values prepared for the export must not replace the record's own when nothing was
        // exported.
        EXPECT_EQ(Texts(Record().RegistrationValues), QStringList{u"Region=South"_s});
        EXPECT_EQ(Unsorted().ExportType, ExportDestination::Folder);
    }
}

// Each page that may be too large for the server is asked about; a declined warning stops the run. A
// page at the limit is not asked about, and with export warnings skipped neither the size nor a log
// server elsewhere is mentioned.
TEST_F(QVBatchExportTest, LargePagesAreAskedAboutUnlessWarningsAreSkipped)
{
    // An accepted export ends with the handover to the fake host. Nothing is sent, and the same
    // batch can be used in several cases.
    SetSetting(u"Shell/Frames"_s, u"RunBackgroundTasks"_s, true);
    // The log records of the exports go to a log server that takes them all.
    struct CQuietLogServer : ILogServerSession
    {
        void WriteToLog(const CUnicodeString&, bool, uint64_t, int32_t, int32_t, int32_t) override {}
    };
    const auto logServer = std::make_shared<CQuietLogServer>();
    SetLogServerSessionProvider([logServer] { return logServer; });
    // The provider is set for the whole program. The guard takes it back however the test ends, so
    // later tests do not log to this server.
    const QScopeGuard noLogServer([] { SetLogServerSessionProvider(nullptr); });
    // Another host than the test server's, which is what brings up the warning about different
    // servers.
    CSetup<CUnicodeString>(u"Shell"_s, u"LogServer"_s, {}).Set(u"http://log.example/Service"_s);
    CBatch* atLimit = BatchOfColourPage(u"At the limit"_s, 4096, 2048);
    // One row more than the batch before: 4096 x 2048 is 8388608 pixels, 4096 x 2049 is 8392704.
    // The two sizes lie on either side of the limit.
    CBatch* above = BatchOfColourPage(u"Above"_s, 4096, 2049);
    const struct
    {
        const char* name;
        CBatch* batch;
        bool skipWarnings;
        // False in the cases without a question too: had one been asked there, it would have been
        // declined and the result would differ.
        bool answer;
        int questions;
        bool result;
    } cases[] = {
        {"at the limit", atLimit, false, false, 0, true},
        {"above, declined", above, false, false, 1, false},
        {"above, accepted", above, false, true, 1, true},
        {"warnings skipped", above, true, false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetSetting(SettingsSectionShell, SettingSkipExportWarnings, c.skipWarnings);
        host.questionAnswer = c.answer;
        host.questions.clear();
        host.addedTasks.clear();
        warnings.warnings.clear();

        EXPECT_EQ(engine->ExportBatchToQV(c.batch, true), c.result);
        // As many copies of the text as questions expected; none gives an empty list.
        EXPECT_EQ(host.questions, QStringList(c.questions, Messages::Text(u"MSG_PY_SEND_TO_QV_IMAGE_SIZE_WARNING"_s)));
        EXPECT_EQ(host.addedTasks.size(), c.result ? 1 : 0);
        const QString otherServer = Messages::Format(
            u"MSG_PY_DIFFERENT_QV_SERVER"_s, {c.batch->GetName(), QUrl(Server().Root()).authority(), u"log.example"_s});
        // The warning about the log server does not depend on the page size. It comes in every
        // case but the one that skips warnings, even when the export is then declined.
        EXPECT_EQ(warnings.warnings, c.skipWarnings ? QStringList{} : QStringList{otherServer});
    }
    EXPECT_TRUE(ServerBatches().isEmpty());
}
