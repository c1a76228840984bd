/*
 * Checks how a workspace's selection, batches and clipboard marks become a CCommandState, and
 * which commands that state enables. The fixture builds one ordinary batch and one task batch.
 * Each test changes the workspace, calls Read for a new state and passes it to IsCommandEnabled. A
 * state is a snapshot, so it has to be read again after every change.
 */
#include "Shell/WorkspaceCommandState.h"

#include "Support/RecordingWarningSink.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// A workspace with an ordinary batch (a document with two pages, a loose page) and a batch bound to a
// rescan task with one document.
class WorkspaceCommandStateTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        Open();
        mail = NewBatch(u"Mail"_s);
        letter = NewDocument(mail, u"Letter"_s);
        firstPage = NewPage(letter);
        NewPage(letter);
        loosePage = NewPage(mail);
        task = NewBatch(u"Task"_s);
        // This number is all that sets the task batch apart from the mail batch; the locked task
        // batch expectations below depend on it.
        task->QVTaskID = 7;
        taskDocument = NewDocument(task, u"Form"_s);
        NewPage(taskDocument);
    }

    // Fills a fresh state on each call, so no value is left over from an earlier read.
    CCommandState Read(bool locked = false) const
    {
        CCommandState state;
        ReadWorkspaceCommandState(*workspace, locked, state);
        return state;
    }

    // The pages have no image files, which saving reports.
    RecordingWarningSink warnings;
    CBatch* mail = nullptr;
    CDocument* letter = nullptr;
    CPage* firstPage = nullptr;
    CPage* loosePage = nullptr;
    CBatch* task = nullptr;
    CDocument* taskDocument = nullptr;
};
} // namespace

// What the selection makes of the state, and the commands that follow from it.
TEST_F(WorkspaceCommandStateTest, SelectionDecidesTheCommands)
{
    const struct
    {
        const char* name;
        CWorkspaceItem* selected;
        // 1 for a batch, 2 for a document, 3 for a page.
        int32_t kind;
        bool lockedTaskBatch;
        bool documentsOfTaskBatch;
        bool pageInDocument;
    } cases[] = {
        {"batch", nullptr, 1, false, false, false},
        {"task batch", nullptr, 1, true, false, false},
        {"document", nullptr, 2, false, false, false},
        {"task document", nullptr, 2, false, true, false},
        {"page in a document", nullptr, 3, false, false, true},
        {"loose page", nullptr, 3, false, false, false},
    };
    // Matched to the cases by index: a new row needs its item at the same place here. The items
    // cannot stand in a static table because SetUp creates them for each test.
    CWorkspaceItem* items[] = {mail, task, letter, taskDocument, firstPage, loosePage};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Replaces the selection of the previous round, which is why the count stays 1 in each
        // row.
        workspace->SelectItem(items[i], false, false);
        const CCommandState state = Read();
        EXPECT_EQ(state.selectedCount, 1);
        EXPECT_EQ(state.selectionKind, cases[i].kind);
        EXPECT_EQ(state.singleSelectedIsLockedTaskBatch, cases[i].lockedTaskBatch);
        EXPECT_EQ(state.selectedDocumentsOfLockedTaskBatch, cases[i].documentsOfTaskBatch);
        EXPECT_EQ(state.selectedIsPageInDocument, cases[i].pageInDocument);
        // The task batch takes no image files but can be deleted; its document is the other way
        // round. Rotating needs a page, loose or in a document.
        EXPECT_EQ(IsCommandEnabled(Command::AddImageFiles, state), !cases[i].lockedTaskBatch);
        EXPECT_EQ(IsCommandEnabled(Command::EditDelete, state), !cases[i].documentsOfTaskBatch);
        EXPECT_EQ(IsCommandEnabled(Command::RotateRight, state), cases[i].kind == 3);
    }
}

TEST_F(WorkspaceCommandStateTest, BatchesTypesUndoAndMarks)
{
    CCommandState state = Read();
    EXPECT_EQ(state.batchCount, 2);
    EXPECT_EQ(state.batchTypeCount, 1);
    EXPECT_TRUE(state.currentTypeIsUnsorted);
    EXPECT_FALSE(state.hasCurrentBatchType);
    EXPECT_FALSE(state.canUndo);
    // While the batch types are locked, the unsorted type takes no new batch.
    EXPECT_TRUE(IsCommandEnabled(Command::NewBatch, state));
    EXPECT_FALSE(IsCommandEnabled(Command::NewBatch, Read(true)));

    mail->SetExportStage(ExportStage::PartlyExported);
    workspace->SelectItem(mail, false, false);
    // Partly exported shows as stage 2 and not as stage 1.
    state = Read();
    EXPECT_TRUE(state.selectedBatchInStage2);
    EXPECT_FALSE(state.selectedBatchInStage1);
    EXPECT_TRUE(state.hasActiveBatch);
    EXPECT_TRUE(state.activeBatchHasPages);

    workspace->SelectItem(firstPage, false, false);
    workspace->CutSelection();
    // The mark has to outlive the change of selection: the cut page is still marked, with kind 3
    // as for a selected page, while another page is selected as the place to paste.
    workspace->SelectItem(loosePage, false, false);
    state = Read();
    EXPECT_EQ(state.clipboardMarkKind, 3);
    EXPECT_TRUE(IsCommandEnabled(Command::EditPaste, state));
    workspace->ClearClipboardMarks();
    EXPECT_EQ(Read().clipboardMarkKind, 0);
}
