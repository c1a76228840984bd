#include "Workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
class SelectionTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        Open();
        first = NewBatch(u"First"_s);
        second = NewBatch(u"Second"_s);
        p1 = NewPage(first);
        document = NewDocument(first, u"Doc"_s);
        p2 = NewPage(document);
        p3 = NewPage(document);
        p4 = NewPage(first);
        other = NewPage(second);
        callback.calls.clear();
    }

    QStringList Selected() const
    {
        CWorkspaceItemArray items;
        workspace->GetSelection(items);
        QStringList names;
        for (CWorkspaceItem* item : items)
            names << item->GetName();
        return names;
    }

    CBatch* first = nullptr;
    CBatch* second = nullptr;
    CDocument* document = nullptr;
    CPage *p1 = nullptr, *p2 = nullptr, *p3 = nullptr, *p4 = nullptr, *other = nullptr;
};
} // namespace

TEST_F(SelectionTest, ClicksSelectWithinOneBatch)
{
    workspace->SelectItem(p1, false, false);
    EXPECT_EQ(workspace->GetActiveBatch(), first);
    workspace->SelectItem(p4, true, false);
    EXPECT_EQ(Selected(), (QStringList{u"Page 1"_s, u"Page 4"_s}));

    // Ctrl-click on a page of another batch does nothing; a plain click moves there.
    workspace->SelectItem(other, true, false);
    EXPECT_EQ(Selected().size(), 2);
    workspace->SelectItem(other, false, false);
    EXPECT_EQ(Selected(), QStringList{u"Page 1"_s});
    EXPECT_TRUE(other->IsSelected());
    EXPECT_EQ(workspace->GetActiveBatch(), second);
    EXPECT_EQ(workspace->GetSelectionType(), ItemType::Page);
    EXPECT_EQ(callback.calls.filter(u"Selection"_s).last(), u"Selection!:Page 1"_s);
}

TEST_F(SelectionTest, ShiftClickSelectsTheVisibleRange)
{
    workspace->SelectItem(p1, false, false);
    callback.collapsed << document;
    callback.calls.clear();
    workspace->SelectItem(p4, false, true);
    // Pages of the collapsed document are skipped; the anchor stays.
    EXPECT_EQ(Selected(), (QStringList{u"Page 1"_s, u"Page 4"_s}));
    EXPECT_EQ(workspace->GetFocusItem(), p1);

    callback.collapsed.clear();
    callback.calls.clear();
    workspace->SelectItem(p4, false, true);
    EXPECT_EQ(Selected(), (QStringList{u"Page 1"_s, u"Page 2"_s, u"Page 3"_s, u"Page 4"_s}));
    // Items selected again are not announced as deselected.
    EXPECT_EQ(callback.calls, QStringList{u"Selection!:Page 1,Page 2,Page 3,Page 4"_s});

    // Shrinking the range announces the deselected items first, then the selected ones.
    callback.calls.clear();
    workspace->SelectItem(p2, false, true);
    EXPECT_EQ(callback.calls, (QStringList{u"Selection:Page 3,Page 4"_s, u"Selection!:Page 1,Page 2"_s}));

    // Shift-click on another kind starts over from that item.
    workspace->SelectItem(document, false, true);
    EXPECT_EQ(Selected(), QStringList{u"Doc"_s});
    EXPECT_EQ(workspace->GetFocusItem(), document);
}

// Documents and pages join a selection only in the batch of its first item, however the selection came to
// be: the first item is followed through moves that keep the selection and through deselection.
TEST_F(SelectionTest, ItemsJoinOnlyInTheBatchOfTheFirstSelectedItem)
{
    const struct
    {
        const char* what;
        std::function<void()> prepare;
        std::function<CPage*()> candidate;
        bool joins;
    } cases[] = {
        {"a page of the same batch", [this] { workspace->SelectItem(p4, false, false); }, [this] { return p1; }, true},
        {"a page of an earlier batch", [this] { workspace->SelectItem(other, false, false); }, [this] { return p1; },
         false},
        {"a page of a later batch",
         [this] {
             workspace->SelectItem(p4, false, false);
             workspace->SelectItem(p2, true, false);
         },
         [this] { return other; }, false},
        {"after the first item was deselected",
         [this] {
             workspace->SelectItem(p1, false, false);
             workspace->SelectItem(p4, true, false);
             ASSERT_TRUE(workspace->MoveItems({p4}, other, false, true));
             // Refused while p1 is first.
             workspace->SelectItem(other, true, false);
             ASSERT_FALSE(other->IsSelected());
             workspace->DeselectItem(p1);
         },
         [this] { return other; }, true},
        {"while an earlier item stays first",
         [this] {
             workspace->SelectItem(p1, false, false);
             workspace->SelectItem(p4, true, false);
             ASSERT_TRUE(workspace->MoveItems({p4}, other, false, true));
         },
         [this] { return other; }, false},
        {"after the selected item moved to a later batch",
         [this] {
             workspace->SelectItem(p4, false, false);
             ASSERT_TRUE(workspace->MoveItems({p4}, other, false, true));
         },
         [this] { return other; }, true},
        {"after the selected item moved away from it",
         [this] {
             workspace->SelectItem(p4, false, false);
             ASSERT_TRUE(workspace->MoveItems({p4}, other, false, true));
         },
         [this] { return p1; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.prepare();
        CPage* candidate = c.candidate();
        const int32_t before = workspace->GetSelectionCount();
        workspace->SelectItem(candidate, true, false);
        EXPECT_EQ(candidate->IsSelected(), c.joins);
        EXPECT_EQ(workspace->GetSelectionCount(), before + (c.joins ? 1 : 0));
    }
}
