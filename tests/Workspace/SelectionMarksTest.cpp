/*
 * Checks that the workspace keeps its selection, active batch, focus, deferred clicks and
 * clipboard marks in step with one another. The tests call the workspace directly on a small tree,
 * then read the result from the workspace, from the items and from the log of notifications in the
 * callback. That log grows with each call, so it is cleared before a step whose notifications are
 * compared.
 */
#include "Platform/Objects/Exceptions.h"
#include "Workspace/EditsTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// "A[p0 p1] B[p2 p3] p4" in the batch "Mail", numbered "Page 1" to "Page 5".
class SelectionMarksTest : public EditsTest
{
protected:
    void SetUp() override
    {
        // The base class has to run first, since the batch that receives the documents comes from
        // it.
        EditsTest::SetUp();
        a = NewDocument(batch, u"A"_s);
        b = NewDocument(batch, u"B"_s);
        // Two pages go into A, two into B and one directly into the batch, so p[4] is "Page 5".
        // The casts give the list a single element type, which its deduction requires.
        for (CWorkspaceItem* parent :
             {static_cast<CWorkspaceItem*>(a), static_cast<CWorkspaceItem*>(a), static_cast<CWorkspaceItem*>(b),
              static_cast<CWorkspaceItem*>(b), static_cast<CWorkspaceItem*>(batch)})
            p.append(NewPageWithFile(parent));
        batch->UpdatePageIndices(true);
    }

    // The selection notifications since the last call.
    QStringList Announced()
    {
        // Keeps only the entries that contain "Selection" but clears the whole log, so other
        // notifications up to this point are dropped as well.
        QStringList announced = callback.calls.filter(u"Selection"_s);
        callback.calls.clear();
        return announced;
    }

    CDocument* a = nullptr;
    CDocument* b = nullptr;
    QList<CPage*> p;
};
} // namespace

TEST_F(SelectionMarksTest, RangeFromAnAnchorNoLongerSelectedStartsAtTheClick)
{
    workspace->SelectItem(p[0], false, false);
    // Moving the focus to the selected page empties the selection, yet the range click on p[2]
    // still reaches back to p[0].
    workspace->SetFocusItem(p[0]);
    EXPECT_EQ(workspace->GetSelectionCount(), 0);
    workspace->SelectItem(p[2], false, true);
    EXPECT_EQ(Selection(), (QStringList{u"Page 1"_s, u"Page 2"_s, u"Page 3"_s}));
    // The second argument picks the end of the selection: false gives the first selected item,
    // true the last.
    EXPECT_EQ(workspace->GetSelectedEnd(nullptr, false), p[0]);
    EXPECT_EQ(workspace->GetSelectedEnd(batch, true), p[2]);
}

TEST_F(SelectionMarksTest, DeselectingTheActiveBatchActivatesTheNearestSelectedOne)
{
    CBatch* second = NewBatch(u"Second"_s);
    CBatch* third = NewBatch(u"Third"_s);
    CBatch* fourth = NewBatch(u"Fourth"_s);
    workspace->SelectItem(batch, false, false);
    workspace->SelectItem(second, true, false);
    workspace->SelectItem(fourth, true, false);
    EXPECT_EQ(workspace->GetActiveBatch(), fourth);
    // This takes the fourth batch out of the selection. The third is not selected, so the nearest
    // selected one before it is the second.
    workspace->SetFocusItem(fourth);
    EXPECT_EQ(workspace->GetActiveBatch(), second);

    // None before it: the first selected one after it.
    workspace->SelectItem(fourth, false, false);
    workspace->SelectItem(third, true, false);
    workspace->SelectItem(batch, true, false);
    // Third and fourth are both selected after it. The order in the tree decides, not the order of
    // the clicks, so the third becomes active although the fourth was selected earlier.
    workspace->DeselectItem(batch);
    EXPECT_EQ(workspace->GetActiveBatch(), third);
    // The last one deselected leaves the active batch as it is.
    workspace->ClearSelection();
    workspace->SelectItem(third, false, false);
    workspace->DeselectItem(third);
    EXPECT_EQ(workspace->GetActiveBatch(), third);
}

TEST_F(SelectionMarksTest, TogglingAndDeferredClicks)
{
    workspace->SelectItem(p[0], false, false);
    workspace->SelectItem(p[1], true, false);
    Announced();
    // p[1] was selected and drops out, p[2] comes in, and the document b is passed over because
    // the selection holds pages.
    workspace->ToggleSelection({p[1], p[2], b});
    EXPECT_EQ(Selection(), (QStringList{u"Page 1"_s, u"Page 3"_s}));
    // The plain form reports the item that was deselected, the one with "!" the item that was
    // selected.
    EXPECT_EQ(Announced(), (QStringList{u"Selection:Page 2"_s, u"Selection!:Page 3"_s}));

    // Every case starts with pages 1 and 3 selected. A toggling release on page 1 leaves only page
    // 3, while a plain release leaves only page 1. A drag from the unselected page 5 adds it, and
    // a drag from the selected page 3 changes nothing.
    const struct
    {
        const char* what;
        int item;
        bool toggle;
        bool drag;
        QStringList selection;
    } cases[] = {
        {"Ctrl-click released", 0, true, false, {u"Page 3"_s}},
        {"click released on one of several", 0, false, false, {u"Page 1"_s}},
        {"drag from an unselected item", 4, false, true, {u"Page 1"_s, u"Page 3"_s, u"Page 5"_s}},
        {"drag from a selected item", 2, false, true, {u"Page 1"_s, u"Page 3"_s}},
    };
    for (const auto& c : cases) {
        workspace->ClearSelection();
        workspace->ToggleSelection({p[0], p[2]});
        // The press only stores the item and the kind of click; RestoreFocus applies them later,
        // when it is known whether a drag followed.
        workspace->RememberFocusItem(p[c.item], c.toggle);
        workspace->RestoreFocus(c.drag);
        EXPECT_EQ(Selection(), c.selection) << c.what;
        // The click is applied once.
        workspace->RestoreFocus(c.drag);
        EXPECT_EQ(Selection(), c.selection) << c.what;
    }

    // A plain click on the only selected item changes and announces nothing.
    workspace->SelectItem(p[0], false, false);
    Announced();
    workspace->RememberFocusItem(p[0], false);
    workspace->RestoreFocus(false);
    EXPECT_TRUE(Announced().isEmpty());

    workspace->SetDragInProgress(true);
    // Setting the flag while it is already set throws, so the start and end of a drag have to come
    // in pairs.
    EXPECT_THROW(workspace->SetDragInProgress(true), CInternalError);
    workspace->SetDragInProgress(false);
}

TEST_F(SelectionMarksTest, CutMarksLeaveTheExportStateAlone)
{
    // Gives the batch, the document and the first page an exported state, so that a cut which
    // reset any of it would show.
    batch->AddPartlyExportTask(5, u"/out"_s, {}, {}, {}, ExportDestination::Folder, CExportOptions());
    batch->SetExportStage(ExportStage::Complete);
    a->SetExportedByTask(5, true);
    p[0]->SetExportedByTask(5, true);
    batch->QVTaskID = 3;
    a->QVDocumentID = 8;
    a->SetRescanConfirmed(true);
    // Reads the flags afresh at each call; all four are true before the cut and must remain so
    // after the cut and after the copy.
    const auto exportState = [this] {
        return QList<bool>{batch->GetExportStage() == ExportStage::Complete, a->IsExportedByTask(5),
                           p[0]->IsExportedByTask(5), a->IsRescanConfirmed()};
    };

    workspace->SelectItem(p[0], false, false);
    workspace->SelectItem(p[1], true, false);
    // Drops the notifications of the two selections, leaving only what the cut itself sends.
    callback.calls.clear();
    workspace->CutSelection();
    EXPECT_EQ(p[0]->GetClipboardMark(), ClipboardMark::Cut);
    EXPECT_EQ(workspace->GetClipboardMarkCount(), 2);
    EXPECT_EQ(workspace->GetClipboardMarkKind(), ItemType::Page);
    // The views redraw the cut items; nothing else has changed.
    EXPECT_EQ(callback.calls, QStringList{u"Changed:Page 1,Page 2"_s});
    EXPECT_EQ(exportState(), (QList<bool>{true, true, true, true}));

    // Copying replaces the cut marks, and the formerly cut items are redrawn.
    workspace->SelectItem(p[4], false, false);
    callback.calls.clear();
    workspace->CopySelection();
    // Page 5, which was just marked as copied, is not announced; only the two pages that lost
    // their cut marks are.
    EXPECT_EQ(callback.calls, QStringList{u"Changed:Page 1,Page 2"_s});
    CWorkspaceItemArray marked;
    workspace->GetClipboardItems(marked);
    EXPECT_EQ(Names(marked), QStringList{u"Page 5"_s});
    EXPECT_EQ(p[4]->GetClipboardMark(), ClipboardMark::Copied);
    EXPECT_EQ(p[0]->GetClipboardMark(), ClipboardMark::None);
    EXPECT_EQ(exportState(), (QList<bool>{true, true, true, true}));

    workspace->ClearClipboardMarks();
    // Without marks the kind is 0.
    EXPECT_EQ(workspace->GetClipboardMarkKind(), 0);
    workspace->SelectItem(batch, false, false);
    // Cutting or copying with a batch selected throws, so a caller has to rule that out first.
    EXPECT_THROW(workspace->CutSelection(), CInternalError);
    EXPECT_THROW(workspace->CopySelection(), CInternalError);
}

TEST_F(SelectionMarksTest, RemovedItemsTakeTheirMarksAndTheFocusWithThem)
{
    workspace->SelectItem(p[0], false, false);
    workspace->SelectItem(p[1], true, false);
    workspace->CutSelection();
    // Leaves a toggling click pending on the page that is removed next.
    workspace->RememberFocusItem(p[0], true);

    batch->RemoveItems({p[0]}, true);
    // Only the mark and the selection of the removed page go; the other page keeps both, so the
    // kind is still Page.
    EXPECT_EQ(workspace->GetClipboardMarkCount(), 1);
    EXPECT_EQ(workspace->GetClipboardMarkKind(), ItemType::Page);
    EXPECT_EQ(workspace->GetSelectionCount(), 1);
    // The deferred click on the removed page is gone.
    workspace->RestoreFocus(false);
    EXPECT_EQ(workspace->GetSelectionCount(), 1);

    batch->RemoveItems({p[1]}, true);
    EXPECT_EQ(workspace->GetClipboardMarkCount(), 0);
    // The kind falls back to 0 with the last mark, and the focus is null as no focused item is
    // left.
    EXPECT_EQ(workspace->GetClipboardMarkKind(), 0);
    EXPECT_EQ(workspace->GetFocusItem(), nullptr);
    EXPECT_EQ(workspace->GetSelectionCount(), 0);
}
