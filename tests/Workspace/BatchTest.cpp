/*
 * Exercises one batch of an opened workspace: its export stage and task queue, its partly-export
 * records, the errors raised on misuse, renaming together with its documents, and walks over its
 * items. The fixture makes the batch "Mail" anew for each test, so nothing carries over between
 * tests, but the steps within a test build on each other. Export tasks in particular can be queued
 * only after the stage has been set to Process.
 */
#include "Platform/Objects/Exceptions.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
class BatchTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        Open();
        batch = NewBatch(u"Mail"_s);
    }

    // Created in SetUp and not deleted by the fixture; tests use it without a null check.
    CBatch* batch = nullptr;
};
} // namespace

TEST_F(BatchTest, StageStaysInProcessWhileTasksRemain)
{
    batch->SetExportStage(ExportStage::Process);
    batch->AddExportTask(5);
    batch->AddExportTask(6);
    // Saving clears Modified, so the checks below can tell a request that was ignored from one
    // that changed the batch.
    workspace->Save();
    // With tasks 5 and 6 still queued, leaving Process is ignored without an error.
    batch->SetExportStage(ExportStage::Before);
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Process);
    EXPECT_FALSE(batch->Modified);

    // Task 5 is already in front, so the call reports false and the batch stays unmodified.
    EXPECT_FALSE(batch->MoveExportTaskToFront(5));
    EXPECT_FALSE(batch->Modified);
    // The file holds the tasks in their order.
    EXPECT_TRUE(batch->MoveExportTaskToFront(6));
    EXPECT_TRUE(batch->GetExportTasks().IsEqual({6, 5}));
    EXPECT_TRUE(batch->Modified);

    // Once the queue is empty, the stage can be changed again.
    batch->RemoveExportTask(6);
    batch->RemoveExportTask(5);
    batch->SetExportStage(ExportStage::Complete);
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Complete);
    EXPECT_TRUE(batch->Modified);
}

TEST_F(BatchTest, CurrentExportTask)
{
    // Reports task 77 as an in-place export of one chosen batch and -1 for others. Its batch
    // pointer starts null, so nothing matches until the test sets it.
    class CShell : public IApplicationShell
    {
    public:
        bool AreBatchTypesWriteLocked() const override { return false; }
        int32_t GetInPlaceExportTaskId(const CBatch& b) const override { return &b == batch ? 77 : -1; }
        void ShowRegParamsPanel(bool) override {}
        const CBatch* batch = nullptr;
    } shell;

    EXPECT_EQ(batch->GetCurrentExportTaskId(), -1);
    // With two records and no queued task, the ID of the later one, 4, is current.
    batch->AddPartlyExportTask(3, {}, {}, {}, {}, ExportDestination::Folder, CExportOptions());
    batch->AddPartlyExportTask(4, {}, {}, {}, {}, ExportDestination::Folder, CExportOptions());
    EXPECT_EQ(batch->GetCurrentExportTaskId(), 4);
    batch->SetExportStage(ExportStage::Process);
    batch->AddExportTask(9);
    // A queued task takes precedence over the partly-export records: 9, not 4.
    EXPECT_EQ(batch->GetCurrentExportTaskId(), 9);
    SetApplicationShell(&shell);
    shell.batch = batch;
    // An in-place export reported by the shell outranks even the queued task 9.
    EXPECT_EQ(batch->GetCurrentExportTaskId(), 77);
    // The installed shell is a local object, so the fixture's own must be put back before this
    // scope ends. The checks above use EXPECT, which does not return early, so this line is
    // reached when one fails.
    SetApplicationShell(&applicationShell);
}

TEST_F(BatchTest, PartlyExportRecords)
{
    CExportOptions options;
    options.ToFTP.URL = u"ftp://host/in"_s;
    batch->AddPartlyExportTask(3, u"r"_s, u"i"_s, u"t"_s, u"n"_s, ExportDestination::FTP, options);
    // Two records may share task ID 3; lookup and removal take the one added first.
    batch->AddPartlyExportTask(3, u"second"_s, {}, {}, {}, ExportDestination::Folder, CExportOptions());
    EXPECT_TRUE(batch->HasPartlyExportTask(3));
    EXPECT_EQ(workspace->FindBatchByPartlyExportTask(3), batch);
    EXPECT_EQ(batch->GetPartlyExportTask(3).ResultPath, u"r"_s);

    // The file is put on disk so that the removal below can be seen to delete it.
    WriteFile(GetTaskFilePath(3, true));
    const CExportTask removed = batch->RemovePartlyExportTask(3);
    EXPECT_EQ(removed.ExportOptions.ToFTP.URL, u"ftp://host/in"_s);
    EXPECT_FALSE(QFile::exists(GetTaskFilePath(3, true)));
    // The record added later with the same task is next.
    EXPECT_EQ(batch->GetPartlyExportTask(3).ResultPath, u"second"_s);
}

TEST_F(BatchTest, ProgrammingFaultsAreInternalErrors)
{
    // The order of the cases matters, because they share one batch. The second case switches the
    // stage to Process, after which the first would no longer throw.
    const struct
    {
        const char* what;
        std::function<void()> action;
    } cases[] = {
        {"a task outside the Process stage", [this] { batch->AddExportTask(1); }},
        {"moving a task that is not there",
         [this] {
             batch->SetExportStage(ExportStage::Process);
             batch->MoveExportTaskToFront(1);
         }},
        {"removing a task that is not there", [this] { batch->RemoveExportTask(1); }},
        {"a partly-export record that is not there", [this] { batch->GetPartlyExportTask(1); }},
        {"removing a record that is not there", [this] { batch->RemovePartlyExportTask(1); }},
        {"an export mark on a batch", [this] { batch->SetExportedByTask(1, true); }},
        {"a clipboard mark on a batch", [this] { batch->SetClipboardMark(ClipboardMark::Cut); }},
        {"the batch of the workspace", [this] { workspace->GetBatch(); }},
        {"selecting the workspace", [this] { workspace->SetSelected(true); }},
        {"releasing the busy flag twice", [this] { batch->BusyFlag.Unlock(); }},
        {"a server task of -1", [this] { workspace->FindBatchByServerTaskID(-1); }},
    };
    for (const auto& c : cases)
        EXPECT_THROW(c.action(), CInternalError) << c.what;
}

TEST_F(BatchTest, DocumentsFollowTheBatchName)
{
    // Builds a document with its own name schema. A schema of "<B>-1" takes the batch name for
    // "<B>", while an empty one leaves a typed name alone.
    const auto add = [this](const QString& name, const QString& schema) {
        auto* document = new CDocument(workspace->AllocateDocumentItemID(), name, schema, 2, {}, nullptr, -1, {}, {});
        batch->AppendChild(document);
        batch->RegisterItem(document);
        return document;
    };
    CDocument* derived = add(u"Mail-1"_s, u"<B>-1"_s);
    CDocument* typed = add(u"Mail typed"_s, {});
    // Its schema gives the same name as the first one's.
    CDocument* clash = add(u"Mail-1 1"_s, u"<B>-1"_s);
    batch->UpdateDocumentIndices();

    batch->SetName(u"Post"_s, {});
    EXPECT_EQ(batch->GetName(), u"Post"_s);
    EXPECT_EQ(derived->GetName(), u"Post-1"_s);
    EXPECT_EQ(typed->GetName(), u"Mail typed"_s);
    // The suffix " 1" that kept the clashing names apart survives the rename.
    EXPECT_EQ(clash->GetName(), u"Post-1 1"_s);

    // One command, one undo.
    EXPECT_EQ(workspace->UndoStack.GetUndoGroupCount(), 1);
    workspace->UndoStack.Undo();
    EXPECT_EQ(batch->GetName(), u"Mail"_s);
    EXPECT_EQ(derived->GetName(), u"Mail-1"_s);
    EXPECT_EQ(clash->GetName(), u"Mail-1 1"_s);

    // A batch with a QVTaskID of 5 refuses a new name with CCheckException.
    batch->QVTaskID = 5;
    EXPECT_THROW(batch->SetName(u"Server"_s, {}), CCheckException);
}

TEST_F(BatchTest, Walks)
{
    // The walks run over A[a1 a2] Empty[] loose C[c1]. A document comes before its own pages, and
    // a loose page stands among the documents.
    CDocument* first = NewDocument(batch, u"A"_s);
    CPage* a1 = NewPage(first);
    CPage* a2 = NewPage(first);
    CDocument* empty = NewDocument(batch, u"Empty"_s);
    CPage* loose = NewPage(batch);
    CDocument* last = NewDocument(batch, u"C"_s);
    CPage* c1 = NewPage(last);
    // A batch that follows makes the null results below prove that the walks stop at the end of
    // their own batch.
    NewBatch(u"Next"_s);

    EXPECT_EQ(batch->GetPrevDocument(a1), first);
    EXPECT_EQ(batch->GetNextDocument(a1), empty);
    EXPECT_EQ(batch->GetPrevDocument(loose), empty);
    EXPECT_EQ(batch->GetPrevDocument(first), nullptr);
    // The document without pages is stepped over.
    EXPECT_EQ(batch->GetNextPage(a2), loose);
    EXPECT_EQ(batch->GetNextPage(empty), loose);
    EXPECT_EQ(batch->GetPrevPage(loose), a2);
    EXPECT_EQ(batch->GetPrevPage(last), loose);
    EXPECT_EQ(batch->GetNextPage(c1), nullptr);
    EXPECT_EQ(batch->GetNextItem(c1), nullptr);
    EXPECT_EQ(batch->GetNextItem(a2), empty);
    EXPECT_EQ(batch->GetNextItem(batch), first);
    EXPECT_EQ(batch->GetPageCount(), 4);
    EXPECT_EQ(batch->GetDocumentCount(), 3);
    // Pages are counted from zero across documents: a1 is 0, a2 is 1 and the loose page is 2.
    EXPECT_EQ(loose->GetIndexInBatch(), 2);
    EXPECT_EQ(c1->GetName(), u"Page 4"_s);
    EXPECT_TRUE(batch->HasDocumentNamed(u"Empty"_s));
    // The name comparison is case-sensitive.
    EXPECT_FALSE(batch->HasDocumentNamed(u"empty"_s));
}
