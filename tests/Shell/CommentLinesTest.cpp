/*
 * Checks the task and document lines that MakeCommentLines builds from the workspace alone. The
 * fixture makes one active batch holding a commented document of two pages and a loose page. The
 * test then runs a table of cases over that same batch, setting task id, priority, batch comment
 * and selection anew before each call.
 */
#include "Shell/CommentLines.h"

#include "Workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
class CommentLinesTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        Open();
        batch = NewBatch(u"Claims"_s);
        document = NewDocument(batch, u"Claim 7"_s);
        pages[0] = NewPage(document);
        pages[1] = NewPage(document);
        loosePage = NewPage(batch);
        document->Comment = u"signature missing"_s;
        batch->Comment = u"call the customer"_s;
        // MakeCommentLines gets no batch argument and the loop never activates one, so the task
        // line depends on this call.
        workspace->SetActiveBatch(batch);
    }

    CBatch* batch = nullptr;
    CDocument* document = nullptr;
    CPage* pages[2] = {};
    CPage* loosePage = nullptr;
};
} // namespace

// The lines follow the active batch's task, its priority and comment, and the document the selection names.
TEST_F(CommentLinesTest, LinesFollowTheTaskAndTheSelectedDocument)
{
    const struct
    {
        const char* name;
        // With -1 both lines stay empty, even though the batch and the selected document have
        // comments.
        int32_t taskId;
        // 0 reads Lowest, 2 Normal, 3 High and 4 Highest; 9 also reads Normal.
        int32_t priority;
        bool batchComment;
        std::vector<CWorkspaceItem*> selection;
        const char16_t* task;
        const char16_t* document;
    } cases[] = {
        {"no task", -1, 4, true, {document}, u"", u""},
        {"highest with comment",
         12,
         4,
         true,
         {document},
         u"Priority: Highest - call the customer",
         u"Claim 7: signature missing"},
        {"lowest without comment", 12, 0, false, {batch}, u"Priority: Lowest", u""},
        {"pages of the document",
         12,
         2,
         false,
         {pages[0], pages[1]},
         u"Priority: Normal",
         u"Claim 7: signature missing"},
        {"a loose page", 12, 3, false, {loosePage}, u"Priority: High", u""},
        {"a priority out of range", 12, 9, false, {}, u"Priority: Normal", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        batch->QVTaskID = c.taskId;
        batch->SetPriority(c.priority);
        // An empty comment must also drop the " - " separator, leaving just "Priority: Lowest" for
        // priority 0.
        batch->Comment = c.batchComment ? u"call the customer"_s : QString();
        workspace->ClearSelection();
        for (size_t i = 0; i < c.selection.size(); ++i)
            workspace->SelectItem(c.selection[i], i > 0, false);
        const CCommentLines lines = MakeCommentLines(*workspace);
        EXPECT_EQ(lines.task, QString::fromUtf16(c.task));
        EXPECT_EQ(lines.document, QString::fromUtf16(c.document));
    }
}
