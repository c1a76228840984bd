/*
 * Checks what becomes of batches when the workspace is closed and read again: pages without files,
 * empty documents, finished exports, tasks handed to the background export process, and repeated
 * document names. A test builds a batch, sets its stage or changes files on disk, calls Reopen,
 * and judges the batch that comes back or the fact that none does. Reading creates the items anew,
 * so what has to be compared afterwards is carried over as ids, names and paths, not as item
 * pointers. Export results come from a fake reader that is registered only while it lives, and so
 * has to exist before Reopen is called.
 */
#include "Platform/Objects/Messages.h"
#include "Services/Settings/Setup.h"
#include "Workspace/EditsTestSupport.h"
#include "Workspace/ExportTasks/ExportResultReader.h"

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;

namespace
{
// Results of the background export process by task; a task without one has no result yet.
class CFakeResultReader : public IExportResultReader
{
public:
    // The object registers itself for as long as it lives and leaves no reader set when it goes.
    CFakeResultReader() { SetExportResultReader(this); }
    ~CFakeResultReader() override { SetExportResultReader(nullptr); }

    bool LoadExportTaskResult(int32_t taskId, const CBatch& /*batch*/, CExportTaskResult& result) override
    {
        // Returning false says that the task has no result yet, and result is left untouched. Task
        // 6 in the tests below takes this way and stays pending.
        const auto found = results.find(taskId);
        if (found == results.end())
            return false;
        result = found->second;
        return true;
    }

    std::map<int32_t, CExportTaskResult> results;
};

// Time and notes are the same in every result. The tests look for them later: "noon" as the export
// time after a success, "disk full" as the reason kept with a partly exported task.
CExportTaskResult Result(bool success, const QString& resultPath, const QList<int32_t>& exported = {})
{
    CExportTaskResult result;
    result.Success = success;
    result.ResultPath = resultPath;
    result.Time = u"noon"_s;
    result.Notes = u"disk full"_s;
    for (int32_t index : exported)
        result.ExportedItemIndices.Add(index);
    return result;
}

class BatchLoadChecksTest : public EditsTest
{
protected:
    // Closes the workspace as at the end of a run and reads it again; the batch is found by its name.
    CBatch* Reopen(const QString& name = u"Mail"_s)
    {
        // A test may have closed the workspace itself in order to change files before the next
        // reading; then only the opening is left to do.
        if (workspace)
            CloseWorkspace();
        Open();
        // The children of the workspace are its batches, which is what the cast relies on. Null
        // means that no batch of this name was read, and tests use that to see that one was
        // dropped. The batch member is not set here, so a test goes on with the returned pointer.
        for (CWorkspaceItem* child = workspace->First(); child; child = child->Next()) {
            if (child->GetName() == name)
                return static_cast<CBatch*>(child);
        }
        return nullptr;
    }

    // The batch handed its tasks to the background export process.
    void HandOver(const QList<int32_t>& tasks)
    {
        // The stage Process together with a list of tasks is the state in which the next reading
        // looks for results.
        batch->SetExportStage(ExportStage::Process);
        for (int32_t task : tasks)
            batch->AddExportTask(task);
    }
};
} // namespace

TEST_F(BatchLoadChecksTest, PagesWhoseFilesAreOutOfReachStayAndEmptyDocumentsGo)
{
    // This document has no pages and must be gone after reading. Full stays, although one of its
    // two pages has no file.
    NewDocument(batch, u"Empty"_s);
    CDocument* full = NewDocument(batch, u"Full"_s);
    // Only the ids are kept. They name the pages in the expected tree and lead to the file that is
    // written later.
    const int32_t away = NewPage(full)->Id;
    const int32_t present = NewPageWithFile(full)->Id;
    RecordingWarningSink warnings;

    CBatch* read = Reopen();
    ASSERT_TRUE(read);
    EXPECT_EQ(Tree(read), QString(u"Full[p%1 p%2]"_s).arg(away).arg(present));
    EXPECT_TRUE(read->GetFirstPage()->IsImageMissing);
    ASSERT_EQ(warnings.warnings.size(), 1);
    EXPECT_TRUE(warnings.warnings[0].contains(u"Page 1"_s));
    // What reading drops is not an edit of the operator, so it must not appear as an undo step.
    EXPECT_FALSE(workspace->UndoStack.CanUndo());

    // The page stays in the file, and shows again once its file can be reached.
    WriteFile(GetWorkspaceItemFilePath(away, PageFileProcessed));
    // The mark is worked out again on each reading: with the file in place it is gone, and the
    // number of warnings stays at 1.
    read = Reopen();
    EXPECT_EQ(Tree(read), QString(u"Full[p%1 p%2]"_s).arg(away).arg(present));
    EXPECT_FALSE(read->GetFirstPage()->IsImageMissing);
    EXPECT_EQ(warnings.warnings.size(), 1);
}

// The export is complete in all three cases. The batch goes if the setting asks for it or if it
// belongs to a rescan task; task 5 is enough even with the setting off.
TEST_F(BatchLoadChecksTest, ACompletelyExportedBatchStaysOnlyWhenNothingAsksToDropIt)
{
    const struct
    {
        const char* what;
        bool deleteAfterExport;
        int32_t serverTask;
        bool stays;
    } cases[] = {
        {"the workstation's own batch", false, -1, true},
        {"batches deleted after export", true, -1, false},
        {"a batch of a rescan task", false, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        // Written in each case, also when it is false, so that the outcome does not depend on what
        // an earlier case stored.
        CSetup<bool>(u"Shell/Batch"_s, u"DeleteBatchAfterExport"_s, false).Set(c.deleteAfterExport);
        NewPageWithFile(batch);
        batch->QVTaskID = c.serverTask;
        batch->SetExportStage(ExportStage::Complete);
        EXPECT_EQ(Reopen() != nullptr, c.stays);
    }
}

// The task file decides between the two partly exported tasks. Task 7 has none any more, so it
// counts as taken over: it moves to the pending tasks and the batch goes to Process. Task 8 still
// has its file and stays partly exported, and reading removes the file.
TEST_F(BatchLoadChecksTest, TasksTakenOverByTheBackgroundProcessArePending)
{
    NewPageWithFile(batch);
    batch->AddPartlyExportTask(7, u"/out/7"_s, {}, {}, {}, ExportDestination::Folder, CExportOptions());
    batch->AddPartlyExportTask(8, u"/out/8"_s, {}, {}, {}, ExportDestination::Folder, CExportOptions());
    batch->SetExportStage(ExportStage::PartlyExported);
    workspace->Save();
    // The shutdown leaves the task files beside the closing marker; the background process took task 7.
    CloseWorkspace();
    // Sets the files explicitly, one present and one absent, so that the two tasks differ in
    // nothing else that matters to the reading.
    WriteFile(GetTaskFilePath(8, true));
    QFile::remove(GetTaskFilePath(7, true));

    CBatch* read = Reopen();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetExportStage(), ExportStage::Process);
    EXPECT_TRUE(read->GetExportTasks().IsEqual({7}));
    EXPECT_FALSE(read->HasPartlyExportTask(7));
    EXPECT_TRUE(read->HasPartlyExportTask(8));
    EXPECT_FALSE(QFile::exists(GetTaskFilePath(8, true)));
}

// A success completes the batch. A failure makes it partly exported if some items were sent, and
// takes it back to Before if none were. A task without a result keeps the batch in Process, and
// only that task remains pending: of 4 and 6, with a result for 4 alone, 6 is left.
TEST_F(BatchLoadChecksTest, ResultsOfHandedTasksAreApplied)
{
    const struct
    {
        const char* what;
        QList<int32_t> tasks;
        std::map<int32_t, CExportTaskResult> results;
        int32_t stage;
        QList<int32_t> pending;
    } cases[] = {
        {"success", {4}, {{4, Result(true, u"/out"_s)}}, ExportStage::Complete, {}},
        {"failure after part of the batch",
         {4},
         {{4, Result(false, u"/out"_s, {1, 3})}},
         ExportStage::PartlyExported,
         {}},
        {"failure before anything was sent", {4}, {{4, Result(false, {})}}, ExportStage::Before, {}},
        {"one task still running", {4, 6}, {{4, Result(true, u"/out"_s)}}, ExportStage::Process, {6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        CDocument* document = NewDocument(batch, u"Letter"_s);
        NewPageWithFile(document);
        NewPageWithFile(document);
        // Comes after the pages are in, because a batch in the Process stage refuses insertions
        // through AddDocument and AddPage.
        HandOver(c.tasks);
        // Must live through Reopen, since reading the workspace is what asks it for the results.
        CFakeResultReader reader;
        reader.results = c.results;

        CBatch* read = Reopen();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->GetExportStage(), c.stage);
        CArray<int32_t> pending;
        for (int32_t task : c.pending)
            pending.Add(task);
        EXPECT_TRUE(read->GetExportTasks().IsEqual(pending));
        if (c.stage == ExportStage::PartlyExported) {
            ASSERT_TRUE(read->HasPartlyExportTask(4));
            EXPECT_EQ(read->GetPartlyExportTask(4).Reason, u"disk full"_s);
            // Items count from 1 in pre-order: the document and its second page were sent.
            EXPECT_TRUE(read->GetFirstDocument()->IsExportedByTask(4));
            // This page is number 2 in that count, which the result {1, 3} leaves out.
            EXPECT_FALSE(read->GetFirstPage()->IsExportedByTask(4));
            EXPECT_TRUE(read->GetLastPage()->IsExportedByTask(4));
        }
        if (c.stage == ExportStage::Complete) {
            EXPECT_EQ(read->ExportTime, u"noon"_s);
        }
    }
}

// Invoice occurs three times, Letter twice and Note once. All six documents are kept, and a single
// log line lists each repeated name one time; Note is not in it.
TEST_F(BatchLoadChecksTest, DocumentsOfOneNameAreKeptAndTheLogSaysSoOnce)
{
    for (const QString& name : {u"Invoice"_s, u"Invoice"_s, u"Letter"_s, u"Invoice"_s, u"Letter"_s, u"Note"_s})
        NewPageWithFile(NewDocument(batch, name));

    CBatch* read = Reopen();
    ASSERT_TRUE(read);
    EXPECT_EQ(Tree(read).count(u"Invoice["_s), 3);
    EXPECT_EQ(Tree(read).count(u"Letter["_s), 2);
    const QString line = Messages::Format(u"MSG_PY_LOG_DOCUMENT_NAMES_REPEATED"_s, {u"Mail"_s, u"Invoice, Letter"_s});
    EXPECT_EQ(LogText().count(line), 1) << LogText().toStdString();
}

// The dropped batch lies between two that stay. If dropping it disturbed the walk through the
// batches, Fax would be skipped or lose items, so the document, the loose page and their order are
// compared as well.
TEST_F(BatchLoadChecksTest, ABatchDroppedWhileReadingLeavesTheBatchesAfterItWhole)
{
    // Affects only the batch whose export is complete; Mail and Fax are not exported and stay.
    CSetup<bool>(u"Shell/Batch"_s, u"DeleteBatchAfterExport"_s, false).Set(true);
    const int32_t letter = NewPageWithFile(NewDocument(batch, u"Letters"_s))->Id;
    CBatch* exported = NewBatch(u"Exported"_s, batch);
    NewPageWithFile(exported);
    exported->SetExportStage(ExportStage::Complete);
    CBatch* last = NewBatch(u"Fax"_s, exported);
    const int32_t cover = NewPageWithFile(NewDocument(last, u"Cover"_s))->Id;
    const int32_t loose = NewPageWithFile(last)->Id;

    Reopen();
    // Goes through the whole workspace instead of using the batch that Reopen returns, because the
    // full list of batches and its order are what counts.
    QStringList read;
    for (CWorkspaceItem* child = workspace->First(); child; child = child->Next())
        read << child->GetName() + u'[' + Tree(child) + u']';
    EXPECT_EQ(read.join(u' '), QString(u"Mail[Letters[p%1]] Fax[Cover[p%2] p%3]"_s).arg(letter).arg(cover).arg(loose));
}

// A batch dropped at start because its export is complete takes its files with it, without a word: its page
// images, previews, raw images and attachments go once the workspace file no longer names it, and nothing of
// it is kept aside. A file that an item that stays uses too stays.
TEST_F(BatchLoadChecksTest, ABatchDroppedAtStartTakesItsFilesWithItSilently)
{
    const struct
    {
        const char* what;
        bool deleteAfterExport;
        int32_t serverTask;
        bool rawShared;
    } cases[] = {
        {"batches deleted after export", true, -1, false},
        {"a batch of a rescan task", false, 5, false},
        {"a raw image that a page of a batch that stays shares", true, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        CSetup<bool>(u"Shell/Batch"_s, u"DeleteBatchAfterExport"_s, false).Set(c.deleteAfterExport);
        // Belongs to Mail, which is not exported and therefore survives the reading along with its
        // attachment.
        CPage* stays = NewPageWithFile(batch);
        const int32_t staysAttachment = NewAttachment(batch, u"notes"_s);
        CBatch* exported = NewBatch(u"Exported"_s, batch);
        CPage* loose = NewPageWithFile(exported);
        CPage* inDocument = NewPageWithFile(NewDocument(exported, u"Letters"_s));
        WriteFile(GetWorkspaceItemFilePath(inDocument->Id, PageFileSmallThumbnail), "preview");
        // The argument matches the number of pages that are given this id below: two when the raw
        // image is shared, otherwise one.
        const int32_t raw = workspace->AllocateRawImageID(c.rawShared ? 2 : 1);
        inDocument->RawId = raw;
        if (c.rawShared)
            stays->RawId = raw;
        WriteFile(GetWorkspaceItemFilePath(raw, PageFileRaw), "raw");
        const int32_t attachment = NewAttachment(inDocument->Parent(), u"scan"_s);
        exported->QVTaskID = c.serverTask;
        exported->SetExportStage(ExportStage::Complete);
        // The paths are worked out now, while the items that supply the ids still exist. The raw
        // file joins one list or the other, depending on whether the page of Mail uses it too.
        QStringList dropped = {
            GetWorkspaceItemFilePath(loose->Id, PageFileProcessed),
            GetWorkspaceItemFilePath(inDocument->Id, PageFileProcessed),
            GetWorkspaceItemFilePath(inDocument->Id, PageFileSmallThumbnail),
            GetAttachmentFilePath(attachment),
        };
        QStringList staying = {GetWorkspaceItemFilePath(stays->Id, PageFileProcessed),
                               GetAttachmentFilePath(staysAttachment)};
        (c.rawShared ? staying : dropped) << GetWorkspaceItemFilePath(raw, PageFileRaw);
        const QString keptFiles = GetApplicationDataPath() + u'/' + KeptFilesFolderName;

        RecordingWarningSink warnings;
        ASSERT_TRUE(Reopen());
        EXPECT_EQ(workspace->GetBatchCount(), 1);
        EXPECT_TRUE(warnings.warnings.isEmpty()) << warnings.warnings.join(u'\n').toStdString();
        EXPECT_FALSE(QFile::exists(keptFiles));
        // Writes a workspace file without the exported batch, which the checks of the dropped
        // files below depend on.
        workspace->Save();
        for (const QString& path : dropped)
            EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
        for (const QString& path : staying)
            EXPECT_TRUE(QFile::exists(path)) << path.toStdString();

        // The next start finds nothing to keep aside either.
        ASSERT_TRUE(Reopen());
        EXPECT_TRUE(warnings.warnings.isEmpty()) << warnings.warnings.join(u'\n').toStdString();
        EXPECT_FALSE(QFile::exists(keptFiles));
    }
}
