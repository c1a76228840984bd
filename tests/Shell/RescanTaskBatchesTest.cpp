/*
 * Checks how the documents of a rescan task are walked and picked for confirmation, how a batch
 * for a task is named, and how local batches are brought in line with a list of tasks. A document
 * waits when it has a server ID and is not yet confirmed. The walk and the confirm target are read
 * from the workspace's selection, while SyncRescanTaskBatches finds its batches by their task ID.
 * The rows of the sync test pass one batch along, so their order counts.
 */
#include "Shell/RescanTaskBatches.h"

#include "Services/Server/RescanTaskRules.h"
#include "Shell/WorkspaceCommandState.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/Items/Document.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// A batch of a rescan task: documents A (waiting), B (made here), C (waiting), D (confirmed), each with a page.
class RescanTaskBatchesTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        Open();
        batch = NewBatch(u"Task"_s);
        batch->QVTaskID = 7;
        // -1 means that the document has no counterpart on the server, which is why B never waits,
        // whatever its rescan state.
        const int32_t serverIds[] = {11, -1, 13, 14};
        const char* names[] = {"A", "B", "C", "D"};
        for (int i = 0; i < 4; ++i) {
            CDocument* document = NewDocument(batch, QString::fromLatin1(names[i]));
            document->QVDocumentID = serverIds[i];
            NewPage(document);
            documents << document;
        }
        documents[3]->SetRescanConfirmed(true);
    }

    // Gives "-" when no document is found, so the tests can compare names and a failure prints
    // something readable.
    QString Found(bool forward) const
    {
        const CDocument* document = FindWaitingDocument(*workspace, forward);
        return document ? document->GetName() : u"-"_s;
    }

    RecordingWarningSink warnings;
    CBatch* batch = nullptr;
    QList<CDocument*> documents;
};

// Fills in only the ID and the state, the two values that the rows of the sync test vary.
CRescanTaskRecord Task(int32_t id, uint32_t state)
{
    CRescanTaskRecord task;
    task.taskId = id;
    task.state = state;
    return task;
}
} // namespace

TEST_F(RescanTaskBatchesTest, WaitingDocumentsAreWalkedRoundTheBatch)
{
    // Only A and C wait, so the walk jumps over B and D: from A forward to C, from C forward round
    // the end to A. With nothing selected it begins at the near end, A going forward and C going
    // back.
    const struct
    {
        const char* name;
        int selected; // a document, or 10 + n for the page of document n, or -1 for nothing
        const char* next;
        const char* previous;
    } cases[] = {
        {"nothing selected", -1, "A", "C"}, {"A", 0, "C", "C"}, {"B", 1, "C", "A"},
        {"page of C", 12, "A", "A"},        {"D", 3, "A", "C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.selected < 0)
            workspace->ClearSelection();
        else if (c.selected >= 10)
            workspace->SelectItem(documents[c.selected - 10]->First(), false, false);
        else
            workspace->SelectItem(documents[c.selected], false, false);
        // Done after selecting, and for the row without a selection too, so that each row walks
        // the same batch.
        workspace->SetActiveBatch(batch);
        EXPECT_EQ(Found(true), QString::fromLatin1(c.next));
        EXPECT_EQ(Found(false), QString::fromLatin1(c.previous));
    }

    // With one waiting document, selected, the walk comes back to it.
    documents[2]->SetRescanConfirmed(true);
    workspace->SelectItem(documents[0], false, false);
    EXPECT_EQ(Found(true), u"A"_s);
    EXPECT_EQ(Found(false), u"A"_s);
    documents[0]->SetRescanConfirmed(true);
    // A is still selected but now confirmed, and no other document waits, so even the selected one
    // is not returned.
    EXPECT_EQ(Found(true), u"-"_s);
}

TEST_F(RescanTaskBatchesTest, TheConfirmTargetIsOneDocument)
{
    workspace->SelectItem(documents[0], false, false);
    EXPECT_EQ(GetRescanConfirmTarget(*workspace), documents[0]);
    // One state object is reused throughout, so it has to be read again after every change of the
    // selection before its fields are checked.
    CCommandState state;
    ReadWorkspaceCommandState(*workspace, false, state);
    EXPECT_TRUE(state.confirmTargetWaits);
    EXPECT_TRUE(state.activeBatchHasWaitingDocument);

    workspace->SelectItem(documents[2]->First(), false, false);
    // A selected page stands for its document.
    EXPECT_EQ(GetRescanConfirmTarget(*workspace), documents[2]);
    // Pages of two documents name none.
    workspace->SelectItem(documents[0]->First(), true, false);
    EXPECT_EQ(GetRescanConfirmTarget(*workspace), nullptr);
    ReadWorkspaceCommandState(*workspace, false, state);
    EXPECT_FALSE(state.confirmTargetWaits);
    // A confirmed document and one made here do not wait.
    workspace->SelectItem(documents[3], false, false);
    ReadWorkspaceCommandState(*workspace, false, state);
    EXPECT_FALSE(state.confirmTargetWaits);
    workspace->SelectItem(documents[1], false, false);
    ReadWorkspaceCommandState(*workspace, false, state);
    EXPECT_FALSE(state.confirmTargetWaits);
}

TEST_F(RescanTaskBatchesTest, NewBatchNamesAreValidAndUnique)
{
    NewBatch(u"Batch"_s);
    NewBatch(u"Batch 1"_s);
    const struct
    {
        QString taskName;
        // "Batch" and "Batch 1" are taken above and "Task" by the fixture, so these get the next
        // free number. An empty name, one with a slash and one of 91 characters are not used at
        // all; they fall back to "Batch" and end at "Batch 2".
        QString expected;
    } cases[] = {
        {u"Batch"_s, u"Batch 2"_s}, {u"  Invoices  "_s, u"Invoices"_s}, {u"Task"_s, u"Task 1"_s},
        {QString(), u"Batch 2"_s},  {u"a/b"_s, u"Batch 2"_s},           {QString(91, u'x'), u"Batch 2"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeRescanBatchName(*workspace, c.taskName), c.expected) << c.taskName.toStdString();
}

TEST_F(RescanTaskBatchesTest, LocalBatchesFollowACompleteTaskList)
{
    // Gives the batch a server batch to lose; -1 in the table below means that this link was
    // dropped.
    batch->QVBatchID = 70;
    const struct
    {
        const char* name;
        QList<CRescanTaskRecord> tasks;
        bool kept;
        int32_t serverBatch;
    } cases[] = {
        {"taken", {Task(7, RescanTaskState::Taken)}, true, 70},
        {"returned", {Task(7, RescanTaskState::Returned)}, true, 70},
        {"being sent", {Task(7, RescanTaskState::Sending)}, true, 70},
        {"available again", {Task(7, 1)}, true, -1},
        {"no longer listed", {Task(8, RescanTaskState::Taken)}, false, -1},
    };
    // The link lost in "available again" is not restored, so the rows that expect 70 have to come
    // before it, and the row that deletes the batch has to be last.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CArray<CRescanTaskRecord> tasks;
        for (const CRescanTaskRecord& task : c.tasks)
            tasks.Add(task);
        SyncRescanTaskBatches(*workspace, tasks);
        // Looked up afresh in each round because the last row removes the batch; the fixture's
        // pointer is not used for it.
        CBatch* found = workspace->FindBatchByServerTaskID(7);
        EXPECT_EQ(found != nullptr, c.kept);
        if (found) {
            EXPECT_EQ(found->QVBatchID, c.serverBatch);
        }
    }
    // The deletion is one step to undo; an ordinary batch is never touched.
    CBatch* ordinary = NewBatch(u"Mine"_s);
    // This takes back the deletion of the task batch, although the ordinary batch was made after
    // it.
    workspace->UndoStack.Undo();
    EXPECT_NE(workspace->FindBatchByServerTaskID(7), nullptr);
    // An empty list counts as complete too: the task batch is no longer listed and goes, while the
    // batch without a task stays.
    SyncRescanTaskBatches(*workspace, {});
    EXPECT_EQ(workspace->FindBatchByServerTaskID(7), nullptr);
    EXPECT_TRUE(workspace->HasBatchNamed(ordinary->GetName()));
}
