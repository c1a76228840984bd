/*
 * Drives the batch tree with synthetic mouse, key and drag events and compares the outcome with
 * the workspace behind it. Input sent to the view changes the workspace's selection or layout; the
 * workspace reports back through CViewCallback, and the view updates its model and focus from
 * that. Most checks therefore look at both ends: the labels or layout of the workspace, and the
 * rows, focus or painted pixels of the view. The fixture rebuilds the workspace for each test,
 * because row positions and labels are taken from its fixed layout. Two tests work on the batch
 * type tool bar alone.
 */
#include "Frame/BatchTreeView.h"
#include "Frame/BatchTreeFrame.h"
#include "Frame/BatchTypeToolBar.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Objects/Messages.h"
#include "Support/SaneTestDevice.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/MovesTestSupport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTabBar>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// Passes the workspace's notifications to the tree, as the main window does.
class CViewCallback : public CFakeWorkspaceCallback
{
public:
    // The tree hears of a removal at the moment the workspace announces it, through
    // OnItemsRemoved. Like the other handlers it does nothing while view is null, which is so
    // until SetUp has built the frame and again from TearDown on; the workspace already changes in
    // those phases.
    void OnItemsRemoving(const CWorkspaceItemArray& items) override
    {
        if (view)
            view->OnItemsRemoved(items);
    }
    void OnItemsAdded(const CWorkspaceItemArray& items) override
    {
        if (view)
            view->OnItemsAdded(items);
    }
    void OnItemsChanged(const CWorkspaceItemArray& items) override
    {
        if (view)
            view->OnItemsChanged(items);
    }
    void OnSelectionChanged(const CWorkspaceItemArray& items, bool) override
    {
        if (view)
            view->OnSelectionChanged(items);
    }
    CBatchTreeView* view = nullptr;
};
} // namespace

// Batch "Mail": A[a1 a2 a3] B[b1 b2] l1 l2 in a tree view of 300 × 400 pixels, all entries open.
class BatchTreeViewTest : public MovesTest
{
protected:
    void SetUp() override
    {
        MovesTest::SetUp();
        // The base fixture's workspace is destroyed before its replacement is constructed, so the
        // two never exist side by side. The new one reports to viewCallback.
        workspace.reset();
        workspace = std::make_unique<CWorkspace>(&viewCallback);
        workspace->Open();
        // Whatever Open brought in is deleted, so that the layout below is the whole content. The
        // loop ends because a deleted item no longer is the workspace's first.
        while (workspace->First())
            delete workspace->First();
        batch = NewBatch(u"Mail"_s);
        BuildLayout();
        frame = std::make_unique<CBatchTreeFrame>(*workspace);
        view = &frame->GetTreeView();
        viewCallback.view = view;
        frame->resize(300, 400);
        frame->show();
        // Row rectangles are only useful once the entries are open and the pending layout and show
        // events have run; LabelPoint depends on both.
        view->expandAll();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The callback lets go of the view before the frame destroys it. Otherwise changes made
        // while the workspace is taken down would reach a dangling pointer.
        viewCallback.view = nullptr;
        frame.reset();
        MovesTest::TearDown();
    }

    QRect RowOf(const QString& label) const { return view->visualRect(view->GetModel().IndexOf(Item(label))); }
    // A point inside the entry's text: the text starts 16 + 3 + 2 = 21 pixels from the row's left
    // edge, as in the drop marker test, so 24 is 3 pixels into it. The row must be laid out, or
    // the rectangle is empty.
    QPoint LabelPoint(const QString& label) const
    {
        return RowOf(label).topLeft() + QPoint(24, RowOf(label).height() / 2);
    }

    // Builds the button state as Qt reports it: a release has no button held any more, and a move
    // names no button as its cause but still lists the held one. The event goes straight to the
    // viewport, so the view has handled it when this returns.
    void Mouse(QEvent::Type type, const QPoint& point, Qt::KeyboardModifiers modifiers = {},
               Qt::MouseButton button = Qt::LeftButton)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, point, view->viewport()->mapToGlobal(point),
                          type == QEvent::MouseMove ? Qt::NoButton : button, buttons, modifiers);
        QApplication::sendEvent(view->viewport(), &event);
    }
    void Click(const QString& label, Qt::KeyboardModifiers modifiers = {})
    {
        Mouse(QEvent::MouseButtonPress, LabelPoint(label), modifiers);
        Mouse(QEvent::MouseButtonRelease, LabelPoint(label), modifiers);
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(view, &event);
    }

    // An item put into the tree by hand, told to the tree as the workspace tells its additions.
    void OnItemsAddedForTest(CWorkspaceItem* item) { view->OnItemsAdded({item}); }

    CViewCallback viewCallback;
    std::unique_ptr<CBatchTreeFrame> frame;
    CBatchTreeView* view = nullptr;
};

TEST_F(BatchTreeViewTest, ClicksChangeTheWorkspaceSelection)
{
    struct Case
    {
        QString label;
        Qt::KeyboardModifiers modifiers;
        QStringList selected;
    };
    // The cases build on each other and keep their order. The click on a1 sets the start of the
    // range, Shift on a3 extends it over a2, and Ctrl on a2 takes that page out while still giving
    // it the focus. The last two plain clicks each replace the whole selection.
    const Case cases[] = {
        {u"a1"_s, {}, {u"a1"_s}},
        {u"a3"_s, Qt::ShiftModifier, {u"a1"_s, u"a2"_s, u"a3"_s}},
        {u"a2"_s, Qt::ControlModifier, {u"a1"_s, u"a3"_s}},
        {u"b1"_s, {}, {u"b1"_s}},
        {u"B"_s, {}, {u"B"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        Click(c.label, c.modifiers);
        EXPECT_EQ(SelectedLabels(), c.selected);
        EXPECT_EQ(view->GetFocusItem(), Item(c.label));
    }
    // A press on empty space clears the selection and the active batch.
    Mouse(QEvent::MouseButtonPress, QPoint(200, 390));
    Mouse(QEvent::MouseButtonRelease, QPoint(200, 390));
    EXPECT_TRUE(SelectedLabels().isEmpty());
    EXPECT_EQ(workspace->GetActiveBatch(), nullptr);
}

TEST_F(BatchTreeViewTest, CtrlClickOnASelectedPageDeselectsAtTheRelease)
{
    Click(u"a1"_s);
    Click(u"a2"_s, Qt::ControlModifier);
    // Pressing on a page that is already selected leaves both pages selected; only the release
    // without a move in between takes a2 out.
    Mouse(QEvent::MouseButtonPress, LabelPoint(u"a2"_s), Qt::ControlModifier);
    EXPECT_EQ(SelectedLabels(), QStringList({u"a1"_s, u"a2"_s}));
    Mouse(QEvent::MouseButtonRelease, LabelPoint(u"a2"_s), Qt::ControlModifier);
    EXPECT_EQ(SelectedLabels(), QStringList({u"a1"_s}));
}

TEST_F(BatchTreeViewTest, TheRubberBandSelectsTheRowsItCrosses)
{
    Click(u"b1"_s);
    // A press beside a label selects that entry alone and opens the band.
    const QPoint start(250, RowOf(u"a1"_s).center().y());
    Mouse(QEvent::MouseButtonPress, start);
    EXPECT_TRUE(view->IsRubberBandOpen());
    EXPECT_EQ(SelectedLabels(), QStringList({u"a1"_s}));
    // The pointer stays to the right of the labels, so rows are picked by the height the band
    // covers: from a1 down to a3 that includes a2, which the pointer never stopped at.
    Mouse(QEvent::MouseMove, QPoint(240, RowOf(u"a3"_s).center().y()));
    EXPECT_EQ(SelectedLabels(), QStringList({u"a1"_s, u"a2"_s, u"a3"_s}));
    // Moving back leaves a3 again; keys meanwhile neither move nor reach the window's shortcuts.
    Mouse(QEvent::MouseMove, QPoint(240, RowOf(u"a2"_s).center().y()));
    Key(Qt::Key_Down);
    EXPECT_EQ(SelectedLabels(), QStringList({u"a1"_s, u"a2"_s}));
    QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_Delete, {});
    // The event starts unaccepted, so an accepted one afterwards can only be the view's doing.
    // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press instead of
    // triggering a shortcut.
    shortcut.ignore();
    QApplication::sendEvent(view, &shortcut);
    EXPECT_TRUE(shortcut.isAccepted());
    Mouse(QEvent::MouseButtonRelease, QPoint(240, RowOf(u"a2"_s).center().y()));
    EXPECT_FALSE(view->IsRubberBandOpen());
    // The focus goes to the row where the band ended, not to a1 where it began.
    EXPECT_EQ(view->GetFocusItem(), Item(u"a2"_s));
    // The same key once more with the band closed: now the view must leave it alone, or the
    // window's Delete shortcut would be dead while the tree has the focus.
    QKeyEvent after(QEvent::ShortcutOverride, Qt::Key_Delete, {});
    after.ignore();
    QApplication::sendEvent(view, &after);
    EXPECT_FALSE(after.isAccepted());
}

TEST_F(BatchTreeViewTest, KeysMoveTheFocusAndCollapse)
{
    Click(u"A"_s);
    struct Case
    {
        int key;
        QString focus;
        bool aOpen;
    };
    // Each key starts from the state the previous one left. The first Left goes from a1 up to its
    // document A, the second one closes A. With A closed its pages are skipped, so Down leads from
    // A straight to B. Home and End go to the first and the last shown entry.
    const Case cases[] = {
        {Qt::Key_Down, u"a1"_s, true}, {Qt::Key_Left, u"A"_s, true},     {Qt::Key_Left, u"A"_s, false},
        {Qt::Key_Down, u"B"_s, false}, {Qt::Key_Home, u"Mail"_s, false}, {Qt::Key_End, u"l2"_s, false},
        {Qt::Key_Up, u"l1"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus.toStdString());
        Key(c.key);
        EXPECT_EQ(view->GetFocusItem(), Item(c.focus));
        // The selection follows the focus: after each key the focused entry is the only one
        // selected.
        EXPECT_EQ(SelectedLabels(), QStringList({c.focus}));
        EXPECT_EQ(view->IsItemExpanded(Item(u"A"_s)), c.aOpen);
    }
}

TEST_F(BatchTreeViewTest, CollapsingADocumentWithASelectedPageSelectsTheDocument)
{
    Click(u"b2"_s);
    // Closing B hides b2, and neither the selection nor the focus may stay on an entry that is no
    // longer shown, so both move up to B.
    view->ExpandEntry(Item(u"B"_s), CBatchTreeView::Expand::Toggle);
    EXPECT_EQ(SelectedLabels(), QStringList({u"B"_s}));
    EXPECT_EQ(view->GetFocusItem(), Item(u"B"_s));
    view->CollapseAll();
    EXPECT_FALSE(view->HasExpandedItems());
}

TEST_F(BatchTreeViewTest, DropPositionsUnderThePointMoveTheSelection)
{
    Click(u"b1"_s);
    // Stands for a drag begun in the tree, without running a real one: the dragged items are the
    // workspace's selection, here b1.
    workspace->SetDragInProgress(true);
    // The lower half of a2: after a2.
    EXPECT_TRUE(view->TrackDropPosition(RowOf(u"a2"_s).center() + QPoint(0, 3)));
    EXPECT_EQ(view->GetDropPlace().Item, Item(u"a2"_s));
    EXPECT_EQ(view->GetDropPlace().Position, DropPosition::After);
    CWorkspaceItem* target = nullptr;
    bool first = true;
    // The same place told as a target and a flag: after a2 means the target a2 with first false.
    // Both variables start with the opposite values, so the call has to set them.
    view->GetDropPosition(target, first);
    EXPECT_EQ(target, Item(u"a2"_s));
    EXPECT_FALSE(first);
    CWorkspaceDropTarget drop(view);
    // The drop goes to the place tracked above: b1 leaves B and lands between a2 and a3. The
    // marker is gone afterwards.
    EXPECT_EQ(drop.OnDrop({}, false, DropEffect::Move), DropEffect::Move);
    EXPECT_EQ(Layout(), u"A[a1 a2 b1 a3] B[b2] l1 l2"_s);
    EXPECT_FALSE(view->IsDragOver());
    workspace->UndoStack.Undo();
    EXPECT_EQ(Layout(), u"A[a1 a2 a3] B[b1 b2] l1 l2"_s);
    // The shown tree is the workspace's after each step.
    EXPECT_EQ(view->GetModel().rowCount(view->GetModel().IndexOf(Item(u"A"_s))), 3);
}

TEST_F(BatchTreeViewTest, RenamingTypesANewNameIntoTheWorkspace)
{
    Click(u"A"_s);
    ASSERT_TRUE(view->CanRenameFocusItem());
    view->EditFocusItemLabel();
    EXPECT_TRUE(view->IsRenaming());
    // The name is stripped of its outer spaces before it reaches the workspace, so " Letters "
    // becomes "Letters". From here on the document is found under the new label only.
    view->FinishRename(Item(u"A"_s), u" Letters "_s);
    EXPECT_EQ(Layout(), u"Letters[a1 a2 a3] B[b1 b2] l1 l2"_s);
    EXPECT_EQ(view->GetModel().data(view->GetModel().IndexOf(Item(u"Letters"_s)), Qt::DisplayRole).toString(),
              Item(u"Letters"_s)->GetCaption());
}

TEST_F(BatchTreeViewTest, ActiveBatchAndSelectionArePainted)
{
    Click(u"a1"_s);
    workspace->SetActiveBatch(batch);
    view->viewport()->update();
    const QImage picture = view->viewport()->grab().toImage();
    // Tells whether at least one pixel of the area has the given colour. The mask drops the alpha
    // byte, and both loops include the last row and column because QRect's bottom and right still
    // belong to the rectangle.
    const auto has = [&](QRect area, unsigned rgb) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if ((picture.pixel(x, y) & 0xFFFFFF) == rgb)
                    return true;
        return false;
    };
    // The searched area runs from the entry to the right edge of the viewport.
    const QRect batchRow = RowOf(u"Mail"_s);
    EXPECT_TRUE(
        has(QRect(batchRow.left(), batchRow.top(), view->viewport()->width() - batchRow.left(), batchRow.height()),
            0xD7DBDF));
    EXPECT_TRUE(has(RowOf(u"a1"_s), 0xC3C7CB));
    // The counter-check on an unselected row shows that the selection colour is not simply part of
    // the tree's background.
    EXPECT_FALSE(has(RowOf(u"a2"_s), 0xC3C7CB));
}

TEST_F(BatchTreeViewTest, DropMarkersStartWhereTheirPositionSays)
{
    struct Case
    {
        QString entry;
        bool upperHalf;
        int32_t position;
        int indents; // left of the entry's text
    };
    // After a2 the marker starts one indentation left of the page's text, at the level of the
    // documents. The upper half of a batch row means into the batch, and the marker starts at the
    // batch's own text.
    const Case cases[] = {
        {u"a2"_s, false, DropPosition::After, 1},
        {u"Mail"_s, true, DropPosition::Into, 0},
    };
    Click(u"b1"_s);
    workspace->SetDragInProgress(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        const QRect row = RowOf(c.entry);
        ASSERT_TRUE(view->TrackDropPosition(row.center() + QPoint(0, c.upperHalf ? -3 : 3)));
        EXPECT_EQ(view->GetDropPlace().Item, Item(c.entry));
        EXPECT_EQ(view->GetDropPlace().Position, c.position);
        const QImage picture = view->viewport()->grab().toImage();
        // The text starts 16 + 3 + 2 = 21 pixels into the row; each indent moves the expected
        // start one indentation to the left of that.
        const int start = row.left() + 16 + 3 + 2 - c.indents * view->indentation();
        // The marker is a black line on the lowest pixel row of the entry. Black at the start and
        // 10 pixels on, but not 2 pixels before it, pins down where the line begins.
        EXPECT_EQ(picture.pixel(start, row.bottom()) & 0xFFFFFF, 0u);
        EXPECT_EQ(picture.pixel(start + 10, row.bottom()) & 0xFFFFFF, 0u);
        EXPECT_NE(picture.pixel(start - 2, row.bottom()) & 0xFFFFFF, 0u);
    }
    view->ClearDropPosition();
    workspace->SetDragInProgress(false);
    EXPECT_FALSE(view->IsDragOver());
}

TEST_F(BatchTreeViewTest, TabsCountBatchesAndFilterTheTree)
{
    CBatch* rescan = NewBatch(u"Rescan"_s);
    // The task ID makes this batch a rescan task. So the first tab counts Mail and Second, the
    // other one only Rescan.
    rescan->QVTaskID = 4;
    NewBatch(u"Second"_s);
    frame->UpdateTabTitles();
    EXPECT_EQ(frame->GetTabs().tabText(0), Messages::Format(u"MSG_PY_BATCH_TAB_TITLE"_s, {u"2"_s}));
    EXPECT_EQ(frame->GetTabs().tabText(1), Messages::Format(u"MSG_PY_RESCAN_TAB_TITLE"_s, {u"1"_s}));
    frame->SelectTabForBatch(rescan);
    EXPECT_TRUE(view->IsRescanTaskTabActive());
    // Selecting the rescan tab filters the top level: of the three batches only Rescan keeps a
    // row.
    EXPECT_EQ(view->GetModel().rowCount(), 1);
    EXPECT_EQ(view->GetFirstShownBatch(), rescan);
    frame->SelectTabForBatch(batch);
    EXPECT_FALSE(view->IsRescanTaskTabActive());
    EXPECT_EQ(view->GetFirstShownBatch(), batch);
}

TEST_F(BatchTreeViewTest, BatchTypeListIsSortedWithTheUnsortedTypeFirst)
{
    for (const QString& name : {u"beta"_s, u"Alpha"_s, u"gamma"_s}) {
        auto* type = new CBatchType;
        type->Name = name;
        workspace->BatchTypes.Add(type, false);
    }
    QAction filter;
    CBatchTypeToolBar toolbar(filter);
    // A current type that matches no entry must leave the list without a selection, index -1, and
    // not fall back to the first entry.
    workspace->SetCurrentBatchTypeUID(u"no such type"_s);
    toolbar.FillBatchTypes(*workspace);
    QStringList texts;
    for (int i = 0; i < toolbar.GetList().count(); ++i)
        texts << toolbar.GetList().itemText(i);
    EXPECT_EQ(texts,
              QStringList({Messages::Text(u"MSG_PY_UNSORTED_BATCH_TYPE_NAME"_s), u"Alpha"_s, u"beta"_s, u"gamma"_s}));
    EXPECT_EQ(toolbar.GetList().currentIndex(), -1);
    // Index 2 counts in the workspace's collection, which need not have the order of the list;
    // hence the comparison by name and not by position.
    workspace->SetCurrentBatchTypeUID(workspace->BatchTypes.Types[2]->UID);
    toolbar.FillBatchTypes(*workspace);
    EXPECT_EQ(toolbar.GetList().currentText(), workspace->BatchTypes.Types[2]->Name);

    // The drop-down fits the longest name with the scroll bar, also beyond the list's own width.
    auto* type = new CBatchType;
    type->Name = QString(80, u'W');
    workspace->BatchTypes.Add(type, false);
    toolbar.FillBatchTypes(*workspace);
    // The room for the longest name is its text width plus 7 pixels plus the scroll bar. The check
    // against 300 makes sure that the 80 letters really need a wide drop-down; with a short name
    // the last expectation would say little.
    const int needed = toolbar.GetList().fontMetrics().horizontalAdvance(type->Name) + 7 +
                       toolbar.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    EXPECT_GT(needed, 300);
    EXPECT_GE(toolbar.GetList().view()->minimumWidth(), needed);
}

TEST_F(BatchTreeViewTest, BatchTypeLabelStandsAboveTheListOrBeforeIt)
{
    QAction filter;
    CBatchTypeToolBar toolbar(filter);
    toolbar.show();
    struct Case
    {
        bool singleRow;
        bool labelAbove;
    };
    // The third case repeats the first, so that going back from a single row to two is covered
    // too.
    for (const Case c : {Case{false, true}, Case{true, false}, Case{false, true}}) {
        toolbar.SetSingleRow(c.singleRow);
        toolbar.adjustSize();
        // The new arrangement becomes visible in the geometry only after the pending layout events
        // have run.
        QApplication::processEvents();
        const QRect label = toolbar.GetLabel().geometry();
        const QRect list = toolbar.GetList().geometry();
        // The two conditions exclude each other here: a label above the list must not also end
        // left of it, and the other way round.
        EXPECT_EQ(label.bottom() < list.top(), c.labelAbove) << c.singleRow;
        EXPECT_EQ(label.right() < list.left(), !c.labelAbove) << c.singleRow;
    }
}

TEST_F(BatchTreeViewTest, ASlowSecondClickOnTheFocusedLabelRenames)
{
    frame->activateWindow();
    // The first click only gives A the focus; a rename is armed by a click on a label that had the
    // focus before the press.
    Click(u"A"_s);
    EXPECT_FALSE(view->IsRenamePending());
    Click(u"A"_s);
    EXPECT_TRUE(view->IsRenamePending());
    // A click on another entry clears it; a server-bound document never arms.
    Click(u"B"_s);
    EXPECT_FALSE(view->IsRenamePending());
    // A document with a QVDocumentID cannot be renamed. B already has the focus, so without the ID
    // this second click would arm the rename just as it did for A.
    CheckedCast<CDocument>(Item(u"B"_s))->QVDocumentID = 12;
    Click(u"B"_s);
    EXPECT_FALSE(view->IsRenamePending());
    EXPECT_FALSE(view->CanRenameFocusItem());

    // B has the focus by now, so A needs two clicks again: one for the focus, one to arm.
    Click(u"A"_s);
    Click(u"A"_s);
    ASSERT_TRUE(view->IsRenamePending());
    // The editor opens by itself some time after the click, so the test waits for that state with
    // the event loop running.
    SaneTestDevice::WaitUntil([&] { return view->IsRenaming(); });
    ASSERT_TRUE(view->IsRenaming());
    auto* editor = view->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), u"A"_s);
    // The name is typed into the real editor with spaces around it; Return commits it, and the
    // spaces are gone in the layout.
    editor->setText(u"  Letters "_s);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, {});
    QApplication::sendEvent(editor, &enter);
    SaneTestDevice::WaitUntil([&] { return !view->IsRenaming(); });
    EXPECT_EQ(Layout(), u"Letters[a1 a2 a3] B[b1 b2] l1 l2"_s);
}

TEST_F(BatchTreeViewTest, RightClicksChooseTheMenuOfTheSelection)
{
    QStringList menus;
    view->ShowContextMenu = [&](const char* menu, const QPoint&) { menus << QString::fromLatin1(menu); };
    const auto rightClick = [&](const QPoint& point) {
        Mouse(QEvent::MouseButtonPress, point, {}, Qt::RightButton);
        Mouse(QEvent::MouseButtonRelease, point, {}, Qt::RightButton);
        // Events sent by hand bring no context menu event with them, so it is sent separately,
        // after the press and release that set the selection the menu is chosen by.
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, view->viewport()->mapToGlobal(point));
        QApplication::sendEvent(view->viewport(), &event);
    };
    rightClick(LabelPoint(u"a2"_s));
    rightClick(LabelPoint(u"B"_s));
    rightClick(LabelPoint(u"Mail"_s));
    // The last click hits empty space below the entries: it clears the selection, and with nothing
    // selected the menu is the workspace's.
    rightClick(QPoint(200, 390));
    EXPECT_EQ(menus, QStringList({u"IDR_PY_PAGE_LOCAL"_s, u"IDR_PY_DOCUMENT_LOCAL"_s, u"IDR_PY_BATCH_LOCAL"_s,
                                  u"IDR_PY_WORKSPACE_LOCAL"_s}));
    EXPECT_TRUE(SelectedLabels().isEmpty());
}

TEST_F(BatchTreeViewTest, DraggedItemsAndFilesDropWhereTheMarkerShows)
{
    struct Case
    {
        const char* name;
        bool files;
        Qt::KeyboardModifiers modifiers;
        Qt::DropAction action;
        int inA;        // pages in document A afterwards
        QString layout; // empty: not compared (the labels of imported pages are their image data)
    };
    // Document A starts with 3 pages. Moving or copying b1 makes 4, and the two image files make
    // 5. Ctrl turns the move into a copy, so b1 also stays in B; files are copied without a
    // modifier.
    const Case cases[] = {
        {"move", false, {}, Qt::MoveAction, 4, u"A[a1 a2 b1 a3] B[b2] l1 l2"_s},
        {"copy with Ctrl", false, Qt::ControlModifier, Qt::CopyAction, 4, u"A[a1 a2 b1 a3] B[b1 b2] l1 l2"_s},
        {"image files", true, {}, Qt::CopyAction, 5, {}},
    };
    Image::RegisterImageClasses();
    QList<QUrl> urls;
    for (const QString& name : {u"second.png"_s, u"first.png"_s}) {
        QImage image(40, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        ASSERT_TRUE(image.save(Path(name)));
        urls << QUrl::fromLocalFile(Path(name));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Click(u"b1"_s);
        // An item drag carries no data here and is recognised by the workspace's drag flag; a file
        // drag is recognised by its URLs, with the flag left off.
        QMimeData data;
        if (c.files)
            data.setUrls(urls);
        else
            workspace->SetDragInProgress(true);
        // Three pixels below the middle of a2 is its lower half, so the drop goes between a2 and
        // a3.
        const QPoint point = RowOf(u"a2"_s).center() + QPoint(0, 3);
        QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, c.modifiers);
        QApplication::sendEvent(view->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_EQ(enter.dropAction(), c.action);
        EXPECT_TRUE(view->IsDragOver());
        QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, c.modifiers);
        QApplication::sendEvent(view->viewport(), &drop);
        EXPECT_EQ(drop.dropAction(), c.action);
        EXPECT_FALSE(view->IsDragOver());
        // The drop ends the drag in the workspace as well. If the flag stayed set, the following
        // file case would look like an item drag.
        EXPECT_FALSE(workspace->IsDragInProgress());
        if (!c.layout.isEmpty()) {
            EXPECT_EQ(Layout(), c.layout);
        }
        // The entries follow: one per page of A, in the workspace's order.
        CWorkspaceItem* a = Item(u"A"_s);
        const QModelIndex entry = view->GetModel().IndexOf(a);
        ASSERT_EQ(view->GetModel().rowCount(entry), c.inA);
        int row = 0;
        for (CWorkspaceItem* page = a->First(); page; page = page->Next(), ++row)
            EXPECT_EQ(CBatchTreeModel::ItemOf(view->GetModel().index(row, 0, entry)), page);
        // One undo takes back the whole drop, both imported pages included, and gives the next
        // case the same starting layout.
        workspace->UndoStack.Undo();
        EXPECT_EQ(Layout(), u"A[a1 a2 a3] B[b1 b2] l1 l2"_s);
    }
}

TEST_F(BatchTreeViewTest, AMoveFromManyPlacesKeepsEntriesOpenAndDropsTheFocusOfMovedItems)
{
    CDocument* c = NewDocument(batch, u"C"_s);
    for (const QString& label : {u"c1"_s, u"c2"_s})
        NewLabelledPage(c, label);
    // The tree hears of C once, when both pages are in it, and has to pick up the pages along with
    // the document.
    OnItemsAddedForTest(c);
    view->expandAll();
    Click(u"l2"_s);
    ASSERT_EQ(view->GetFocusItem(), Item(u"l2"_s));
    {
        // The guard makes the move one group on the undo stack and closes it at the end of this
        // block, before the results are checked.
        CUndoGroupGuard group(workspace->UndoStack);
        ASSERT_TRUE(
            workspace->MoveItems(Items({u"a1"_s, u"a3"_s, u"b2"_s, u"l2"_s, u"c1"_s}), Item(u"c2"_s), false, false));
    }
    EXPECT_EQ(Layout(), u"A[a2] B[b1] l1 C[c2 a1 a3 b2 l2 c1]"_s);
    // The focus is on a shown entry; when that entry goes, the focus goes with it.
    CWorkspaceItem* focus = view->GetFocusItem();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(view->GetModel().HasEntry(focus));
    // Only the view is told of this removal; the item stays in the workspace, so it can be
    // announced as added again right after.
    view->OnItemsRemoved({focus});
    EXPECT_EQ(view->GetFocusItem(), nullptr);
    view->OnItemsAdded({focus});
    for (const QString& label : {u"Mail"_s, u"A"_s, u"B"_s, u"C"_s})
        EXPECT_TRUE(view->IsItemExpanded(Item(label))) << label.toStdString();
    const QModelIndex entry = view->GetModel().IndexOf(c);
    // C has c2, the four pages from elsewhere and c1, which was moved within its own document: 6
    // rows, with c1 at index 5.
    ASSERT_EQ(view->GetModel().rowCount(entry), 6);
    EXPECT_EQ(CBatchTreeModel::ItemOf(view->GetModel().index(5, 0, entry)), Item(u"c1"_s));
    // The painted rows follow: the last row shown is c1's.
    EXPECT_EQ(view->GetLastShownItem(), Item(u"c1"_s));
    // Looks the row up by its position on screen, which fails if the view still used the geometry
    // from before the move.
    EXPECT_EQ(CBatchTreeModel::ItemOf(view->indexAt(RowOf(u"c1"_s).center())), Item(u"c1"_s));
}
