#include "Workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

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
