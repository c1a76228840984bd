/*
 * Checks which items of a workspace tree are selected after clicks, moves, deletions, undo and a
 * reload, and what the callback is told of it. A fixture builds the same small tree for each test,
 * and the tests reach it through the workspace, its batches and its undo stack. The two table
 * tests pair a closure that prepares or edits the tree with the expected outcome, and build a
 * fresh tree before each case. The last test also walks the tree for marked items and compares
 * them with the selection the workspace hands out.
 */
#include "Workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{
class SelectionTest : public WorkspaceTest
{
protected:
    // Builds First with p1, Doc holding p2 and p3, and p4, then Second with other. Creation order
    // fixes tree order, so the pages of First are named Page 1 to Page 4. The table tests call
    // this again between cases.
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
        // Building the tree can announce things too; the expectations on calls are about the
        // clicks that follow.
        callback.calls.clear();
    }

    // Gives names in the order GetSelection delivers the items. Page names count from 1 within a
    // batch, so "Page 1" can be p1 or other, and a test that cares which must ask the item itself.
    QStringList Selected() const
    {
        CWorkspaceItemArray items;
        workspace->GetSelection(items);
        QStringList names;
        for (CWorkspaceItem* item : items)
            names << item->GetName();
        return names;
    }

    // These point into the tree of the currently open workspace. SetUp assigns them anew, so a
    // value copied before a rebuild must not be used after it.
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
    // The second argument stands for Ctrl, the third for Shift. Ctrl adds p4 alone: Page 2 and
    // Page 3, which lie between, stay unselected.
    workspace->SelectItem(p4, true, false);
    EXPECT_EQ(Selected(), (QStringList{u"Page 1"_s, u"Page 4"_s}));

    // Ctrl-click on a page of another batch does nothing; a plain click moves there.
    workspace->SelectItem(other, true, false);
    EXPECT_EQ(Selected().size(), 2);
    workspace->SelectItem(other, false, false);
    EXPECT_EQ(Selected(), QStringList{u"Page 1"_s});
    // The name alone would also fit p1, which is Page 1 of First.
    EXPECT_TRUE(other->IsSelected());
    EXPECT_EQ(workspace->GetActiveBatch(), second);
    EXPECT_EQ(workspace->GetSelectionType(), ItemType::Page);
    EXPECT_EQ(callback.calls.filter(u"Selection"_s).last(), u"Selection!:Page 1"_s);
}

TEST_F(SelectionTest, ShiftClickSelectsTheVisibleRange)
{
    workspace->SelectItem(p1, false, false);
    // The range depends on what the view shows, so the test makes the callback treat Doc as
    // collapsed before the Shift-click.
    callback.collapsed << document;
    callback.calls.clear();
    workspace->SelectItem(p4, false, true);
    // Pages of the collapsed document are skipped; the anchor stays.
    EXPECT_EQ(Selected(), (QStringList{u"Page 1"_s, u"Page 4"_s}));
    EXPECT_EQ(workspace->GetFocusItem(), p1);

    callback.collapsed.clear();
    callback.calls.clear();
    // The same click with Doc expanded. The range again starts at p1, which kept the focus, and
    // now takes in Page 2 and Page 3; Doc itself lies between but is not a page and stays out.
    workspace->SelectItem(p4, false, true);
    EXPECT_EQ(Selected(), (QStringList{u"Page 1"_s, u"Page 2"_s, u"Page 3"_s, u"Page 4"_s}));
    // Items selected again are not announced as deselected.
    EXPECT_EQ(callback.calls, QStringList{u"Selection!:Page 1,Page 2,Page 3,Page 4"_s});

    // Shrinking the range announces the deselected items first, then the selected ones.
    callback.calls.clear();
    // Still measured from p1, so the range is now Page 1 to Page 2. In the recorded calls
    // "Selection:" carries deselected items and "Selection!:" selected ones.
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
    // The closures read the fixture's members when they run, not when the table is built. That
    // matters because each case gets new items; a page pointer stored here would belong to the
    // tree torn down before the first case.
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
             // p4 is clicked first, but p2 comes earlier in the tree and so is the first item.
             // Both are in First, which keeps other out.
             workspace->SelectItem(p4, false, false);
             workspace->SelectItem(p2, true, false);
         },
         [this] { return other; }, false},
        {"after the first item was deselected",
         [this] {
             workspace->SelectItem(p1, false, false);
             workspace->SelectItem(p4, true, false);
             // Puts p4 behind other in Second; the last argument keeps the selection, which now
             // spans two batches. An ASSERT inside a closure leaves just that closure, and the
             // case itself goes on.
             ASSERT_TRUE(workspace->MoveItems({p4}, other, false, true));
             // Refused while p1 is first.
             workspace->SelectItem(other, true, false);
             ASSERT_FALSE(other->IsSelected());
             // With p1 gone, p4 is the first selected item. It lies in Second, so other, refused a
             // moment ago, may now join.
             workspace->DeselectItem(p1);
         },
         [this] { return other; }, true},
        {"while an earlier item stays first",
         [this] {
             workspace->SelectItem(p1, false, false);
             workspace->SelectItem(p4, true, false);
             // The same move without the deselection: p1 in First stays first, so a page of Second
             // is still refused although p4 is there too.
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
        // The test framework has already run SetUp once, so the loop tears that tree down first.
        // The tree of the last case is left to the framework's own TearDown.
        TearDown();
        SetUp();
        c.prepare();
        CPage* candidate = c.candidate();
        const int32_t before = workspace->GetSelectionCount();
        workspace->SelectItem(candidate, true, false);
        EXPECT_EQ(candidate->IsSelected(), c.joins);
        // A refused click must also leave the rest selected: with p1 and p4 selected the count
        // stays 2, while a page that joins p4 alone raises it from 1 to 2.
        EXPECT_EQ(workspace->GetSelectionCount(), before + (c.joins ? 1 : 0));
    }
}

namespace
{
// The items whose selection mark is set, in pre-order, read from the whole tree.
std::vector<CWorkspaceItem*> MarkedItems(const CWorkspaceItem* parent)
{
    // An item is added before whatever lies below it, so a marked document precedes its marked
    // pages. The parent passed in is not tested itself.
    std::vector<CWorkspaceItem*> marked;
    for (CWorkspaceItem* child = parent->First(); child; child = child->Next()) {
        if (child->IsSelected())
            marked.push_back(child);
        const std::vector<CWorkspaceItem*> below = MarkedItems(child);
        marked.insert(marked.end(), below.begin(), below.end());
    }
    return marked;
}
} // namespace

// The workspace keeps the selected items aside instead of looking for them in the tree; after every kind
// of edit what it keeps is exactly the items marked in the tree, in tree order, and so is its first item.
TEST_F(SelectionTest, TheKeptSelectionIsTheMarkedItemsAfterEveryKindOfEdit)
{
    // The guard lives until the closure returns, so the edit is grouped and the group closed
    // before a case calls Undo().
    const auto undoable = [this](const std::function<void()>& edit) {
        CUndoGroupGuard group(workspace->UndoStack);
        edit();
    };
    // With inside set, the page becomes the first child of place; otherwise it follows place as
    // its next sibling.
    const auto addPage = [this](CWorkspaceItem* place, bool inside) {
        return place->GetBatch()->AddPage(place, inside, -1, 0, workspace->AllocatePageID(), CPageSourceInfo(), -1, -1,
                                          true);
    };
    const struct
    {
        const char* what;
        std::function<void()> edit;
        // Names as they read after the edit. Since pages are named by position, an item can appear
        // here under another name than it had when clicked.
        QStringList expected;
    } cases[] = {
        {"pages clicked with Ctrl from the last",
         [this] {
             workspace->SelectItem(p4, false, false);
             workspace->SelectItem(p3, true, false);
             workspace->SelectItem(p1, true, false);
         },
         {u"Page 1"_s, u"Page 3"_s, u"Page 4"_s}},
        {"a range clicked upwards over a document",
         [this] {
             workspace->SelectItem(p4, false, false);
             workspace->SelectItem(p1, false, true);
         },
         {u"Page 1"_s, u"Page 2"_s, u"Page 3"_s, u"Page 4"_s}},
        {"each added page selected alone, as an import follows its pages",
         [&] {
             workspace->SelectItem(p1, false, false);
             CWorkspaceItem* place = p4;
             for (int i = 0; i < 3; ++i) {
                 // Each new page is the place for the next one, so they become Page 5, 6 and 7,
                 // and the last click leaves Page 7 alone.
                 place = addPage(place, false);
                 workspace->SelectItem(place, false, false);
             }
         },
         {u"Page 7"_s}},
        {"pages added before and after the selection, each selected with Ctrl, as an import into a selection",
         [&] {
             workspace->SelectItem(p3, false, false);
             // The page put in front shifts the others: p3 becomes Page 4 and p4 Page 5, so the
             // page added behind p4 is Page 6.
             workspace->SelectItem(addPage(first, true), true, false);
             workspace->SelectItem(addPage(p4, false), true, false);
         },
         {u"Page 1"_s, u"Page 4"_s, u"Page 6"_s}},
        {"a document holding the first selected page moved behind another selected page, the selection kept",
         [this] {
             workspace->SelectItem(p4, false, false);
             workspace->SelectItem(p2, true, false);
             // The order turns to p1, p4, Doc with p2 and p3. p4 is now Page 2 and p2 Page 3, so
             // the first selected item changes from p2 to p4 without a click.
             ASSERT_TRUE(workspace->MoveItems({document}, p4, false, true));
         },
         {u"Page 2"_s, u"Page 3"_s}},
        {"selected pages deleted",
         [&] {
             workspace->SelectItem(p2, false, false);
             workspace->SelectItem(p4, true, false);
             undoable([&] { first->RemoveItems({p2, p4}, true); });
         },
         {}},
        {"a document deleted with its selected pages",
         [&] {
             workspace->SelectItem(p2, false, false);
             workspace->SelectItem(p3, true, false);
             // Doc is not selected itself; its pages must leave the kept selection along with it.
             undoable([&] { first->RemoveItems({document}, true); });
         },
         {}},
        {"deleted pages brought back by undo",
         [&] {
             workspace->SelectItem(p1, false, false);
             workspace->SelectItem(p4, true, false);
             // Without the selection kept, the deletion moves it to p3, next to the gap, and drops
             // p1. Undo then brings p4 back selected beside p3, hence Page 3 and Page 4.
             undoable([&] { first->RemoveItems({p4}, false); });
             workspace->UndoStack.Undo();
         },
         {u"Page 3"_s, u"Page 4"_s}},
        {"pages brought back by undo and deleted again by redo",
         [&] {
             workspace->SelectItem(p1, false, false);
             workspace->SelectItem(p4, true, false);
             undoable([&] { first->RemoveItems({p1, p4}, true); });
             workspace->UndoStack.Undo();
             workspace->UndoStack.Redo();
         },
         {}},
        {"a selected page taken away by undoing its addition",
         [&] {
             CPage* added = nullptr;
             undoable([&] { added = addPage(p4, false); });
             workspace->SelectItem(p1, false, false);
             workspace->SelectItem(added, true, false);
             // The clicks made since add no undo step, so this takes back the addition. The added
             // page leaves the selection and p1 remains.
             workspace->UndoStack.Undo();
         },
         {u"Page 1"_s}},
        {"a page moved to a later batch with the selection kept",
         [this] {
             workspace->SelectItem(p1, false, false);
             workspace->SelectItem(p4, true, false);
             // p4 becomes Page 2 of Second while p1 is still Page 1 of First, so the two expected
             // names belong to different batches.
             ASSERT_TRUE(workspace->MoveItems({p4}, other, false, true));
         },
         {u"Page 1"_s, u"Page 2"_s}},
        {"a page moved to an earlier place with the selection kept",
         [this] {
             workspace->SelectItem(p4, false, false);
             workspace->SelectItem(p3, true, false);
             // p4 goes to the front of First and becomes Page 1, which pushes p3 to Page 4.
             ASSERT_TRUE(workspace->MoveItems({p4}, first, true, true));
         },
         {u"Page 1"_s, u"Page 4"_s}},
        {"pages moved and selected where they went",
         [this] {
             workspace->SelectItem(p1, false, false);
             workspace->SelectItem(p4, true, false);
             ASSERT_TRUE(workspace->MoveItems({p1, p4}, other, false, false));
         },
         {u"Page 2"_s, u"Page 3"_s}},
        {"a move undone and redone",
         [this] {
             workspace->SelectItem(p1, false, false);
             workspace->SelectItem(p4, true, false);
             ASSERT_TRUE(workspace->MoveItems({p1, p4}, other, false, false));
             workspace->UndoStack.Undo();
             workspace->UndoStack.Redo();
         },
         {u"Page 2"_s, u"Page 3"_s}},
        {"the batch that holds the selection deleted",
         [this] {
             workspace->SelectItem(p2, false, false);
             workspace->SelectItem(p3, true, false);
             workspace->DeleteBatch(first, false);
         },
         {u"Second"_s}},
        {"one of the selected batches deleted with the selection kept",
         [this] {
             workspace->SelectItem(second, false, false);
             // Batches may be selected together, unlike pages of different batches.
             workspace->SelectItem(first, true, false);
             workspace->DeleteBatch(second, true);
         },
         {u"First"_s}},
        {"a deleted batch brought back by undo",
         [this] {
             workspace->SelectItem(p2, false, false);
             workspace->DeleteBatch(first, false);
             // Deleting First selected Second; undo brings First back selected and leaves Second
             // selected. p2, clicked before, is not selected again.
             workspace->UndoStack.Undo();
         },
         {u"First"_s, u"Second"_s}},
        {"everything deselected",
         [this] {
             workspace->SelectItem(p1, false, false);
             workspace->SelectItem(p3, true, false);
             workspace->ClearSelection();
         },
         {}},
        {"the workspace read again from its file",
         [this] {
             workspace->SelectItem(p4, false, false);
             workspace->SelectItem(p2, true, false);
             workspace->Save();
             // Destroys the tree, so the item pointers of the fixture are invalid from here on.
             // The expected names show that the selection is saved with the workspace.
             workspace.reset();
             Open();
         },
         {u"Page 2"_s, u"Page 4"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.edit();
        CWorkspaceItemArray kept;
        workspace->GetSelection(kept);
        const std::vector<CWorkspaceItem*> marked = MarkedItems(workspace.get());
        // Compares the items themselves and their order, which names could not settle across
        // batches.
        EXPECT_EQ(std::vector<CWorkspaceItem*>(kept.begin(), kept.end()), marked);
        EXPECT_EQ(workspace->GetSelectionCount(), int32_t(marked.size()));
        // Both ends must be null when nothing is selected, and the same item when one is.
        EXPECT_EQ(workspace->GetSelectedEnd(nullptr, false), marked.empty() ? nullptr : marked.front());
        EXPECT_EQ(workspace->GetSelectedEnd(nullptr, true), marked.empty() ? nullptr : marked.back());
        EXPECT_EQ(Selected(), c.expected);
    }
}
