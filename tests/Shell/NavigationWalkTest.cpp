#include "Shell/NavigationWalk.h"

#include "Shell/CommandTable.h"
#include "Shell/WorkspaceCommandState.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
using Step = TNavigationStep;

// A batch in tree order: loose page p1, document D1 (p2, p3), empty document D2, loose page p4, document D3
// (p5), loose page p6.
class NavigationWalkTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        Open();
        batch = NewBatch(u"Mail"_s);
        items[u"p1"_s] = NewPage(batch);
        items[u"D1"_s] = NewDocument(batch, u"D1"_s);
        items[u"p2"_s] = NewPage(items[u"D1"_s]);
        items[u"p3"_s] = NewPage(items[u"D1"_s]);
        items[u"D2"_s] = NewDocument(batch, u"D2"_s);
        items[u"p4"_s] = NewPage(batch);
        items[u"D3"_s] = NewDocument(batch, u"D3"_s);
        items[u"p5"_s] = NewPage(items[u"D3"_s]);
        items[u"p6"_s] = NewPage(batch);
    }

    // Selects the items by name ("batch" for the batch) and gives the selection's kind.
    int32_t Select(const QStringList& selected)
    {
        workspace->ClearSelection();
        for (const QString& name : selected)
            workspace->SelectItem(name == u"batch"_s ? batch : items.value(name), true, false);
        return workspace->GetSelectionCount() > 0 ? workspace->GetSelectionType() : 0;
    }

    // The name of the step's target from the selection.
    QString Walk(const QStringList& selected, Step step)
    {
        const CWorkspaceItem* target = FindNavigationTarget(*batch, Select(selected), step);
        return target ? items.key(const_cast<CWorkspaceItem*>(target), u"?"_s) : QString();
    }

    bool Enabled(const QStringList& selected, Step step)
    {
        const int32_t kind = Select(selected);
        return IsNavigationStepEnabled(batch, workspace->GetSelectionCount(), kind, step);
    }

    RecordingWarningSink warnings;
    CBatch* batch = nullptr;
    QHash<QString, CWorkspaceItem*> items;
};
} // namespace

TEST_F(NavigationWalkTest, TargetsOfTheSteps)
{
    const struct
    {
        QStringList selected;
        Step step;
        const char* target;
    } cases[] = {
        // Nothing or the batch selected: the edges.
        {{}, Step::NextPage, "p1"},
        {{}, Step::PreviousPage, "p6"},
        {{u"batch"_s}, Step::NextDocument, "D1"},
        {{u"batch"_s}, Step::PreviousDocument, "D3"},
        // Pages in tree order, across documents.
        {{u"p1"_s}, Step::NextPage, "p2"},
        {{u"p3"_s}, Step::NextPage, "p4"},
        {{u"p4"_s}, Step::PreviousPage, "p3"},
        {{u"p6"_s}, Step::PreviousPage, "p5"},
        {{u"D1"_s}, Step::NextPage, "p2"},
        {{u"D3"_s}, Step::PreviousPage, "p4"},
        // From the first selected item back, from the last forward.
        {{u"p2"_s, u"p5"_s}, Step::PreviousPage, "p1"},
        {{u"p2"_s, u"p5"_s}, Step::NextPage, "p6"},
        // At the ends the starting item stays.
        {{u"p1"_s}, Step::PreviousPage, "p1"},
        {{u"p6"_s}, Step::NextPage, "p6"},
        // Documents: a page of a document steps from its document, a loose page from itself.
        {{u"p2"_s}, Step::NextDocument, "D2"},
        {{u"p5"_s}, Step::PreviousDocument, "D2"},
        {{u"p4"_s}, Step::NextDocument, "D3"},
        {{u"p4"_s}, Step::PreviousDocument, "D2"},
        {{u"p1"_s}, Step::PreviousDocument, "p1"},
        {{u"p6"_s}, Step::NextDocument, "p6"},
        {{u"D1"_s}, Step::NextDocument, "D2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.selected.join(u',') + u" step "_s + QString::number(int(c.step))));
        EXPECT_EQ(Walk(c.selected, c.step), QString::fromLatin1(c.target));
    }
}

TEST_F(NavigationWalkTest, EnablingTable)
{
    const struct
    {
        QStringList selected;
        Step step;
        bool enabled;
    } cases[] = {
        {{}, Step::PreviousPage, true},
        {{u"batch"_s}, Step::NextDocument, true},
        {{u"p1"_s}, Step::PreviousPage, false},
        {{u"p1"_s}, Step::NextPage, true},
        {{u"p6"_s}, Step::NextPage, false},
        {{u"p6"_s}, Step::NextDocument, false},
        {{u"p1"_s}, Step::PreviousDocument, false},
        {{u"p2"_s}, Step::NextDocument, true},
        {{u"p5"_s}, Step::NextDocument, false},
        // With two items selected the step is offered even at an end.
        {{u"p1"_s, u"p2"_s}, Step::PreviousPage, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.selected.join(u',') + u" step "_s + QString::number(int(c.step))));
        EXPECT_EQ(Enabled(c.selected, c.step), c.enabled);
    }
}

// A batch without pages or documents offers no step; the window's state reads the same rule.
TEST_F(NavigationWalkTest, EmptyBatchesOfferNoStep)
{
    CBatch* empty = NewBatch(u"Empty"_s);
    for (Step step : {Step::PreviousPage, Step::NextPage, Step::PreviousDocument, Step::NextDocument}) {
        EXPECT_FALSE(IsNavigationStepEnabled(empty, 0, 0, step));
        EXPECT_EQ(FindNavigationTarget(*empty, 0, step), nullptr);
    }
    EXPECT_FALSE(IsNavigationStepEnabled(nullptr, 0, 0, Step::NextPage));

    workspace->SelectItem(items[u"p1"_s], false, false);
    CCommandState state;
    ReadWorkspaceCommandState(*workspace, false, state);
    EXPECT_FALSE(IsCommandEnabled(Command::PreviousPage, state));
    EXPECT_TRUE(IsCommandEnabled(Command::NextPage, state));
    EXPECT_FALSE(IsCommandEnabled(Command::PreviousDocument, state));
    EXPECT_TRUE(IsCommandEnabled(Command::NextDocument, state));
}
