#include "Workspace/MovesTestSupport.h"
#include "Workspace/Selection/BatchTreeModel.h"
#include "Workspace/Selection/WorkspaceDropTarget.h"

#include "Platform/Objects/Messages.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

// A workspace whose batch tree entries follow its notifications. Batch "Mail": A[a1 a2 a3] B[b1 b2] l1 l2.
class BatchTreeTest : public MovesTest
{
protected:
    void SetUp() override
    {
        MovesTest::SetUp();
        BuildLayout();
    }
    void TearDown() override
    {
        // The callback holds a plain pointer to the model, so it is cleared before the model is
        // destroyed. Both steps come before the base class tears down the workspace that the model
        // was built on.
        callback.tree = nullptr;
        model.reset();
        MovesTest::TearDown();
    }

    // Fills a model and attaches it to the workspace callback. A further call destroys the
    // previous model, so references and indices taken from that one must not be used afterwards.
    CBatchTreeModel& MakeModel()
    {
        model = std::make_unique<CBatchTreeModel>(*workspace);
        model->Fill();
        callback.tree = model.get();
        return *model;
    }

    // The tree as the entries would show it when built afresh: what incremental updates must give.
    QString Fresh() const
    {
        // This model is never attached to the callback, so it shows only what a complete fill
        // gives. It takes over the filters of the current model, which means MakeModel must have
        // run first.
        CBatchTreeModel fresh(*workspace);
        const CBatchTreeFilters& filters = model->GetFilters();
        if (filters.RescanTab)
            fresh.SetTabFilter(true);
        if (filters.BatchTypeFilter)
            fresh.ToggleBatchTypeFilter();
        fresh.Fill();
        return ShownTree(fresh);
    }

    // The text of a batch that has pages: its name together with the number of pages, in the
    // wording of the message table.
    static QString Title(const QString& name, int pages)
    {
        return Messages::Format(u"MSG_PY_BATCH_TITLE"_s, {name, QString::number(pages)});
    }

    std::unique_ptr<CBatchTreeModel> model;
};

TEST_F(BatchTreeTest, EntriesMirrorTheWorkspaceAndItsOrder)
{
    CBatchTreeModel& tree = MakeModel();
    // Pages are named by the workspace; their entries show the captions.
    QStringList pages;
    for (const QString& label : {u"a1"_s, u"a2"_s, u"a3"_s, u"b1"_s, u"b2"_s, u"l1"_s, u"l2"_s})
        pages << Item(label)->GetCaption();
    // The captions are listed in tree order, so positions 0 to 2 belong to A, 3 and 4 to B, and
    // those from 5 on are the loose pages.
    EXPECT_EQ(ShownTree(tree), Title(u"Mail"_s, 7) + u"[A["_s + pages.mid(0, 3).join(u' ') + u"] B["_s +
                                   pages.mid(3, 2).join(u' ') + u"] "_s + pages.mid(5).join(u' ') + u']');
    EXPECT_EQ(tree.data(tree.IndexOf(Item(u"A"_s)), Qt::EditRole).toString(), u"A"_s);
    EXPECT_EQ(tree.IndexOf(batch).row(), 0);
    // Rows are counted within the parent. A and B take rows 0 and 1 of the batch, and their pages
    // do not count.
    EXPECT_EQ(tree.IndexOf(Item(u"l1"_s)).row(), 2);
    EXPECT_EQ(CBatchTreeModel::ItemOf(tree.IndexOf(Item(u"b2"_s))), Item(u"b2"_s));
}

TEST_F(BatchTreeTest, MovesAndTheirUndoUpdateEntriesInPlace)
{
    CBatchTreeModel& tree = MakeModel();
    // Entries that stay are kept (no rebuild): the index of document A, which never moves, lives on.
    const QPersistentModelIndex kept(tree.IndexOf(Item(u"A"_s)));

    // Moves the items behind the target or, with inside set, into it.
    struct Case
    {
        QStringList items;
        QString target;
        bool inside;
    };
    // The moves are cumulative: each one starts from the layout the previous one left.
    const Case cases[] = {
        {{u"a1"_s, u"a2"_s}, u"l1"_s, false},
        {{u"b1"_s}, u"A"_s, true},
        {{u"l1"_s, u"l2"_s}, u"B"_s, true},
        {{u"B"_s}, u"Mail"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items.join(u',').toStdString());
        {
            // The guard ends with this block, so each move becomes one undo step. The loop further
            // down relies on that, calling Undo once per case.
            CUndoGroupGuard group(workspace->UndoStack);
            ASSERT_TRUE(workspace->MoveItems(Items(c.items), Item(c.target), c.inside, false));
        }
        EXPECT_EQ(ShownTree(tree), Fresh());
        EXPECT_TRUE(kept.isValid());
        EXPECT_EQ(CBatchTreeModel::ItemOf(kept), Item(u"A"_s));
    }
    // Steps back through the four moves, last one first, comparing the tree after each undo as
    // well as after each move.
    for (size_t i = 0; i < std::size(cases); ++i) {
        workspace->UndoStack.Undo();
        EXPECT_EQ(ShownTree(tree), Fresh());
    }
}

// A batch's entries below it are made when first asked for; what happened to its items before that shows.
TEST_F(BatchTreeTest, EntriesBelowABatchNotYetLookedAtFollowTheWorkspace)
{
    // Has no children until the second edit moves B into it.
    CBatch* empty = NewBatch(u"Empty"_s);
    // The edits build on one another, but each gets a new model whose lower entries have not been
    // asked for yet.
    const std::function<void(CBatchTreeModel&)> edits[] = {
        [&](CBatchTreeModel&) {
            CUndoGroupGuard group(workspace->UndoStack);
            ASSERT_TRUE(workspace->MoveItems(Items({u"a1"_s, u"b2"_s}), Item(u"l2"_s), false, false));
        },
        [&](CBatchTreeModel&) {
            CUndoGroupGuard group(workspace->UndoStack);
            ASSERT_TRUE(workspace->MoveItems(Items({u"B"_s}), empty, true, false));
        },
        [&](CBatchTreeModel& tree) { tree.OnItemsAdded({NewLabelledPage(Item(u"A"_s), u"a4"_s)}, false); },
        // A look between the notice that items go and their going finds them gone.
        [&](CBatchTreeModel& tree) {
            CWorkspaceItem* going = Item(u"a2"_s);
            tree.OnItemsRemoved({going});
            EXPECT_FALSE(tree.HasEntry(going));
            // Page a2 still hangs under A in the workspace at this point, yet only a3 and a4 may
            // be counted.
            EXPECT_EQ(tree.rowCount(tree.IndexOf(Item(u"A"_s))), 2);
            delete going;
        },
    };
    for (size_t i = 0; i < std::size(edits); ++i) {
        SCOPED_TRACE(i);
        CBatchTreeModel& tree = MakeModel();
        EXPECT_TRUE(tree.hasChildren(tree.index(0, 0)));
        // The answer must follow the workspace before any lower entry is made. It is false in the
        // first two passes and true from the third, when Empty holds B.
        EXPECT_EQ(tree.hasChildren(tree.index(1, 0)), empty->HasChildren());
        edits[i](tree);
        EXPECT_EQ(ShownTree(tree), Fresh());
    }
    // Mail: A[a3 a4] l1 l2 a1 b2.
    CBatchTreeModel& tree = MakeModel();
    // Document B has left the batch, so l1 has moved up from row 2 to row 1.
    EXPECT_EQ(tree.IndexOf(Item(u"l1"_s)).row(), 1);
    EXPECT_EQ(CBatchTreeModel::ItemOf(tree.IndexOf(Item(u"a3"_s))), Item(u"a3"_s));
}

TEST_F(BatchTreeTest, AMoveFromManyPlacesKeepsTheOtherEntries)
{
    // Adds C[c1 c2], D[d1 d2] and E[e1 e2] behind l2, so that the move below can take pages out of
    // five documents.
    for (const QString& name : {u"C"_s, u"D"_s, u"E"_s}) {
        CDocument* document = NewDocument(batch, name);
        for (int i = 1; i <= 2; ++i)
            NewLabelledPage(document, name.toLower() + QString::number(i));
    }
    CBatchTreeModel& tree = MakeModel();
    const QPersistentModelIndex e(tree.IndexOf(Item(u"E"_s)));
    const QPersistentModelIndex d1(tree.IndexOf(Item(u"d1"_s)));
    // Page c1 is among the moved pages, so this index is expected to become invalid, unlike the
    // other three.
    const QPersistentModelIndex moved(tree.IndexOf(Item(u"c1"_s)));
    const QPersistentModelIndex a2(tree.IndexOf(Item(u"a2"_s)));
    // Adds up the items over all signals, so an entry removed needlessly or reported twice would
    // raise the total above six.
    int removals = 0;
    QObject::connect(&tree, &CBatchTreeModel::EntriesRemoving,
                     [&](const CWorkspaceItemArray& items) { removals += items.GetSize(); });

    // Six blocks of rows go at once.
    {
        // No two of the moved pages are neighbours: a2 stands between a1 and a3, and the others
        // have different parents.
        CUndoGroupGuard group(workspace->UndoStack);
        ASSERT_TRUE(workspace->MoveItems(Items({u"a1"_s, u"a3"_s, u"b2"_s, u"c1"_s, u"d2"_s, u"e1"_s}), Item(u"l2"_s),
                                         false, false));
    }
    EXPECT_EQ(removals, 6);
    EXPECT_EQ(ShownTree(tree), Fresh());
    EXPECT_EQ(CBatchTreeModel::ItemOf(e), Item(u"E"_s));
    EXPECT_EQ(CBatchTreeModel::ItemOf(d1), Item(u"d1"_s));
    // The six pages now stand between l2 and C, which pushes E from row 6 to row 12. The
    // persistent index has to follow.
    EXPECT_EQ(e.row(), tree.IndexOf(Item(u"E"_s)).row());
    // A moved page gets a new entry instead of taking its old one along.
    EXPECT_FALSE(moved.isValid());
    // Entries that stay follow their rows.
    EXPECT_EQ(a2.row(), 0);
    EXPECT_EQ(CBatchTreeModel::ItemOf(a2), Item(u"a2"_s));
    workspace->UndoStack.Undo();
    // Page a1 is back in front of a2.
    EXPECT_EQ(a2.row(), 1);
    EXPECT_EQ(ShownTree(tree), Fresh());
    EXPECT_EQ(CBatchTreeModel::ItemOf(e), Item(u"E"_s));
    // Only d2, which stands behind d1, had left the document, so d1 keeps row 0 throughout.
    EXPECT_EQ(d1.row(), 0);
}

TEST_F(BatchTreeTest, FiltersShowBatchesByTabAndType)
{
    // A QVTaskID of -1 puts the batch on the ordinary tab; the 5 given to Rescan below puts that
    // batch on the rescan tab.
    batch->QVTaskID = -1;
    CBatch* typed = NewTypedBatch(u"Typed"_s, u"T1"_s);
    CBatch* rescan = NewTypedBatch(u"Rescan"_s, u"T1"_s);
    rescan->QVTaskID = 5;
    CBatch* other = NewTypedBatch(u"Other"_s, u"T2"_s);
    workspace->SetCurrentBatchTypeUID(u"T1"_s);
    CBatchTreeModel& tree = MakeModel();

    struct Case
    {
        bool rescanTab;
        bool typeFilter;
        QString shown;
    };
    // Typed and Rescan have the current type T1, Other has T2, and Mail does not match T1 either.
    // The last case returns to the filters of the first, so batches that were hidden have to come
    // back.
    const Case cases[] = {
        {false, false, Title(u"Mail"_s, 7).section(u'[', 0, 0) + u"|Typed|Other"_s},
        {false, true, u"Typed"_s},
        {true, true, u"Rescan"_s},
        {true, false, u"Rescan"_s},
        {false, false, Title(u"Mail"_s, 7) + u"|Typed|Other"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rescanTab << c.typeFilter);
        tree.SetTabFilter(c.rescanTab);
        // The type filter can only be toggled, so its present state is compared first. The tab
        // filter takes the wanted value directly.
        if (tree.GetFilters().BatchTypeFilter != c.typeFilter)
            tree.ToggleBatchTypeFilter();
        QStringList batches;
        for (int row = 0; row < tree.rowCount(); ++row)
            batches << tree.data(tree.index(row, 0), Qt::DisplayRole).toString();
        EXPECT_EQ(batches.join(u'|'), c.shown);
        EXPECT_EQ(ShownTree(tree), Fresh());
    }
    // A batch switched in again stands at its workspace place, between its shown neighbours.
    tree.ToggleBatchTypeFilter();
    // Switching the filter on hides Mail and Other, and switching it off brings them back around
    // Typed. Rescan precedes Other in the workspace but is hidden on this tab, so Other gets row 2
    // and not 3.
    tree.ToggleBatchTypeFilter();
    EXPECT_EQ(tree.IndexOf(typed).row(), 1);
    EXPECT_EQ(tree.IndexOf(other).row(), 2);
}

TEST_F(BatchTreeTest, NotificationsForItemsWithoutEntriesChangeNothing)
{
    CBatch* other = NewTypedBatch(u"Other"_s, u"T2"_s);
    CDocument* document = NewDocument(other, u"D"_s);
    NewPage(document);
    workspace->SetCurrentBatchTypeUID(u"T1"_s);
    CBatchTreeModel& tree = MakeModel();
    // Hides Other, whose type T2 is not the current T1, so neither it nor its document and page
    // have entries.
    tree.ToggleBatchTypeFilter();
    const QString before = ShownTree(tree);

    // The handlers are called by hand and nothing is deleted, so the page reported as removed can
    // still be reported as added by the next case.
    const std::function<void()> notifications[] = {
        [&] { tree.OnItemsChanged({document}); },
        [&] { tree.OnItemsRemoved({document->First()}); },
        [&] { tree.OnItemsAdded({document->First()}, true); },
        [&] { tree.OnItemsChanged({other}); },
        [&] { tree.OnItemsRemoved({other}); },
    };
    for (const auto& notify : notifications) {
        EXPECT_NO_THROW(notify());
        EXPECT_EQ(ShownTree(tree), before);
    }
}

TEST_F(BatchTreeTest, ChangesOfShownBatchesWaitForTheFilters)
{
    CBatch* typed = NewTypedBatch(u"Typed"_s, u"T1"_s);
    workspace->SetCurrentBatchTypeUID(u"T1"_s);
    CBatchTreeModel& tree = MakeModel();
    tree.ToggleBatchTypeFilter();
    ASSERT_EQ(ShownTree(tree), u"Typed"_s);

    // Bound to a rescan task: the batch stays until the filters run again.
    typed->QVTaskID = 9;
    // The notice alone does not take the batch away, although it no longer passes the filters.
    // Hiding is left to the next filter run.
    tree.OnItemsChanged({typed});
    EXPECT_EQ(ShownTree(tree), u"Typed"_s);
    tree.RefreshBatchTypeFilter();
    EXPECT_EQ(ShownTree(tree), QString());

    // Its pages still go with their entries before the filters run again.
    tree.ApplyFilters();
    CPage* page = NewPage(typed);
    // The batch is hidden at this moment, so the new page has no entry to go under. It must appear
    // once the batch is shown again, which the row count below confirms.
    tree.OnItemsAdded({page}, true);
    typed->QVTaskID = -1;
    tree.RefreshBatchTypeFilter();
    ASSERT_EQ(tree.rowCount(tree.IndexOf(typed)), 1);
    typed->QVTaskID = 9;
    // The batch fails the filter again but is still shown, so the notice must remove the entry of
    // its page.
    tree.OnItemsRemoved({page});
    EXPECT_EQ(tree.rowCount(tree.IndexOf(typed)), 0);
    tree.RefreshBatchTypeFilter();

    // A batch whose type became the current one is added on its change notification.
    workspace->SetCurrentBatchTypeUID(QString());
    // Unlike hiding, showing a batch that now matches does not wait for a filter run.
    tree.OnItemsChanged({batch});
    EXPECT_EQ(tree.rowCount(), 1);
    EXPECT_EQ(tree.IndexOf(batch).row(), 0);
}

TEST_F(BatchTreeTest, BatchTextFollowsItsChildrenOnChange)
{
    CBatch* small = NewBatch(u"Small"_s);
    CPage* first = NewPage(small);
    NewPage(small);
    CBatchTreeModel& tree = MakeModel();
    EXPECT_EQ(tree.data(tree.IndexOf(small), Qt::DisplayRole).toString(), Title(u"Small"_s, 2));
    // Each page is reported before it is deleted, because the handler receives a pointer to it.
    // Taking the last page each time empties the batch from the end.
    while (small->First()) {
        tree.OnItemsRemoved({small->Last()});
        delete small->Last();
    }
    (void)first;
    // The text is the batch's as it is now; the change tells the views to show it again.
    EXPECT_EQ(tree.data(tree.IndexOf(small), Qt::DisplayRole).toString(), u"Small"_s);
    // Connected only now, so that signals from the removals above are not counted.
    QModelIndexList changed;
    QObject::connect(&tree, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& first, const QModelIndex&) { changed << first; });
    tree.OnItemsChanged({small});
    // Exactly one signal is expected, and it must name the row of the batch itself.
    EXPECT_EQ(changed, QModelIndexList{tree.IndexOf(small)});
}

TEST_F(BatchTreeTest, SwitchingTabsClearsASelectionOfTheOtherKind)
{
    CBatchTreeModel& tree = MakeModel();
    workspace->SelectItem(Item(u"a1"_s), false, false);
    workspace->SetActiveBatch(batch);
    tree.SetTabFilter(false); // the same tab: nothing
    EXPECT_EQ(workspace->GetSelectionCount(), 1);
    // The selected page and the active batch belong to the ordinary tab, so leaving that tab drops
    // both.
    tree.SetTabFilter(true);
    EXPECT_EQ(workspace->GetSelectionCount(), 0);
    EXPECT_EQ(workspace->GetActiveBatch(), nullptr);
    // No batch here is bound to a rescan task, so the rescan tab is empty.
    EXPECT_EQ(tree.rowCount(), 0);
}

TEST_F(BatchTreeTest, IconsShowExportStateAndRescanConfirmation)
{
    CDocument* a = CheckedCast<CDocument>(Item(u"A"_s));
    CDocument* b = CheckedCast<CDocument>(Item(u"B"_s));
    CPage* a1 = CheckedCast<CPage>(Item(u"a1"_s));
    CPage* b1 = CheckedCast<CPage>(Item(u"b1"_s));
    CPage* l1 = CheckedCast<CPage>(Item(u"l1"_s));

    // Each case brings the batch into a state with arrange and names the icon expected for one
    // item.
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        CWorkspaceItem* item;
        int32_t icon;
    };
    const auto stage = [this](int32_t s) { batch->SetExportStage(s); };
    // Simulates a running export by task 7 that has finished with the marked item, if one is
    // given. The stage comes first because a task cannot be queued outside Process.
    const auto exporting = [this, stage](CWorkspaceItem* marked) {
        stage(ExportStage::Process);
        batch->AddExportTask(7);
        if (marked)
            marked->SetExportedByTask(7, true);
    };
    const auto rescan = [this] { batch->QVTaskID = 3; };
    const Case cases[] = {
        {"plain batch", [] {}, batch, BatchTreeIcon::BatchBefore},
        {"complete batch", [=] { stage(ExportStage::Complete); }, batch, BatchTreeIcon::BatchComplete},
        {"exporting batch", [=] { stage(ExportStage::Process); }, batch, BatchTreeIcon::BatchProcess},
        {"partly exported", [=] { stage(ExportStage::PartlyExported); }, batch, BatchTreeIcon::BatchPartlyExported},
        {"rescan batch, all confirmed", rescan, batch, BatchTreeIcon::BatchRescanReady},
        {"rescan batch, unconfirmed",
         [=] {
             // One document with a QVDocumentID other than -1 counts as unconfirmed. That is
             // enough to turn the batch from BatchRescanReady back to BatchBefore.
             rescan();
             a->QVDocumentID = 4;
         },
         batch, BatchTreeIcon::BatchBefore},
        {"document", [] {}, a, BatchTreeIcon::Document},
        {"document of a complete batch", [=] { stage(ExportStage::Complete); }, a, BatchTreeIcon::DocumentExported},
        {"document exported by the task", [=] { exporting(a); }, a, BatchTreeIcon::DocumentExported},
        {"document not exported by the task", [=] { exporting(b); }, a, BatchTreeIcon::Document},
        {"confirmed rescan document", rescan, a, BatchTreeIcon::DocumentConfirmed},
        {"unconfirmed rescan document",
         [=] {
             rescan();
             a->QVDocumentID = 4;
         },
         a, BatchTreeIcon::Document},
        {"page", [] {}, a1, BatchTreeIcon::Page},
        {"page of a complete batch", [=] { stage(ExportStage::Complete); }, a1, BatchTreeIcon::PageExported},
        {"page whose document is exported", [=] { exporting(a); }, a1, BatchTreeIcon::PageExported},
        {"page exported itself", [=] { exporting(l1); }, l1, BatchTreeIcon::PageExported},
        {"page with a size message", [=] { a1->CheckWarnings = u"too small"_s; }, a1, BatchTreeIcon::PageSizeMessage},
        {"size message wins over rescan",
         [=] {
             rescan();
             l1->CheckWarnings = u"x"_s;
         },
         l1, BatchTreeIcon::PageSizeMessage},
        {"loose rescan page", rescan, l1, BatchTreeIcon::PageConfirmed},
        {"rescan page in a confirmed document", rescan, b1, BatchTreeIcon::PageConfirmed},
        {"rescan page in an unconfirmed document",
         [=] {
             // A page inside a document takes its confirmation from that document, while the loose
             // page l1 in the case above shows as confirmed by itself.
             rescan();
             b->QVDocumentID = 4;
         },
         b1, BatchTreeIcon::Page},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        batch->SetExportStage(ExportStage::Before);
        while (!batch->GetExportTasks().IsEmpty())
            batch->RemoveExportTask(batch->GetExportTasks()[0]);
        for (CWorkspaceItem* item : {static_cast<CWorkspaceItem*>(a), static_cast<CWorkspaceItem*>(b)})
            static_cast<CDocument*>(item)->QVDocumentID = -1;
        // Starting from the batch, the walk visits each document and page below it, so that no
        // mark of task 7 reaches the next case.
        for (CWorkspaceItem* item = batch->GetNextItem(batch); item; item = batch->GetNextItem(item))
            item->ClearExportedByTasks();
        a1->CheckWarnings.clear();
        l1->CheckWarnings.clear();
        batch->QVTaskID = -1;
        c.arrange();
        // The icon is computed directly from the item, so this test needs no model.
        EXPECT_EQ(GetTreeEntryIcon(c.item), c.icon);
    }
}

TEST(BatchTreeRulesTest, RectanglesTouch)
{
    struct Case
    {
        QRect first;
        QRect second;
        bool touch;
    };
    // Sharing an edge is not touching: a rectangle 10 wide from x 0 covers 0 to 9, and its
    // neighbour starts at 10. An empty rectangle counts as a point or a line at its position,
    // except the all-zero one, which touches nothing.
    const Case cases[] = {
        {QRect(0, 0, 10, 10), QRect(5, 5, 10, 10), true},
        {QRect(0, 0, 10, 10), QRect(10, 0, 10, 10), false},
        {QRect(3, 3, 0, 0), QRect(0, 0, 10, 10), true},   // an empty band at a point in the row
        {QRect(0, 0, 10, 10), QRect(3, 12, 0, 0), false}, // a point outside
        {QRect(3, 3, 0, 5), QRect(0, 0, 10, 10), true},
        {QRect(0, 0, 0, 0), QRect(0, 0, 10, 10), false}, // all zero: touches nothing
        {QRect(0, 0, 10, 10), QRect(0, 0, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first.x() << ',' << c.first.y() << ' ' << c.second.x() << ','
                                        << c.second.y());
        EXPECT_EQ(RectsTouch(c.first, c.second), c.touch);
    }
    // The result lies on the last point inside the rectangle: a height of 30 from 0 ends at 29, so
    // y 50 becomes 29, and x -5 becomes 0.
    EXPECT_EQ(ClampPointToRect({-5, 50}, QRect(0, 0, 20, 30)), QPoint(0, 29));
    EXPECT_EQ(ClampPointToRect({7, 8}, QRect(0, 0, 20, 30)), QPoint(7, 8));
}

// The shown tree for the drop rules: entries open unless listed as closed; the entry above is the previous
// visible one.
class CTestShape : public IBatchTreeShape
{
public:
    explicit CTestShape(CWorkspace& workspace) : m_workspace(workspace) {}
    bool IsEntryExpanded(CWorkspaceItem* item) const override { return !Closed.contains(item); }
    // Walks the visible entries from the top, remembering the previous one. The result is null for
    // the first entry and also for one hidden in a closed parent.
    CWorkspaceItem* GetItemAbove(CWorkspaceItem* item) const override
    {
        CWorkspaceItem* above = nullptr;
        for (CWorkspaceItem* visible = m_workspace.First(); visible; visible = Below(visible)) {
            if (visible == item)
                return above;
            above = visible;
        }
        return nullptr;
    }
    // Goes down through the last children as long as they are open, stopping at a closed or
    // childless entry. An empty workspace gives null.
    CWorkspaceItem* GetLastShownItem() const override
    {
        CWorkspaceItem* item = m_workspace.Last();
        while (item && item->HasChildren() && IsEntryExpanded(item))
            item = item->Last();
        return item;
    }
    QList<CWorkspaceItem*> Closed;

private:
    // The next visible entry: the first child of an open entry, otherwise the next sibling of the
    // entry or of its nearest ancestor that has one.
    CWorkspaceItem* Below(CWorkspaceItem* item) const
    {
        if (item->HasChildren() && IsEntryExpanded(item))
            return item->First();
        for (; item; item = item->Parent()) {
            if (item->Next())
                return item->Next();
            // Ends the climb at the top-level entries, so that the workspace itself is never asked
            // for a sibling.
            if (item->Parent() == &m_workspace)
                return nullptr;
        }
        return nullptr;
    }
    CWorkspace& m_workspace;
};

TEST_F(BatchTreeTest, DropPlacesFollowTheRowHalvesAndTheDraggedKind)
{
    CTestShape shape(*workspace);
    // The first inputs describe the pointer and what is dragged. Item and position are what
    // FindDropPlace must give, and target and asFirstChild are what ResolveDropPlace makes of that
    // place.
    struct Case
    {
        const char* name;
        QString hit; // empty: below the last entry
        bool upper;
        bool documents;
        QString closed;
        QString item;
        int32_t position;
        QString target;
        bool asFirstChild;
    };
    // The upper half of a row means the place below the row above it. Over the upper half of B
    // that row is a3, the last page of A, so dropped pages go behind A as loose pages. Dragged
    // documents cannot go inside a document, so over any page of an open one they land behind the
    // whole document.
    const Case cases[] = {
        {"pages, lower half of a page", u"a2"_s, false, false, {}, u"a2"_s, DropPosition::After, u"a2"_s, false},
        {"pages, upper half of a first page", u"a1"_s, true, false, {}, u"A"_s, DropPosition::Into, u"A"_s, true},
        {"pages, upper half after a last page",
         u"B"_s,
         true,
         false,
         {},
         u"a3"_s,
         DropPosition::AfterParent,
         u"A"_s,
         false},
        {"pages, upper half of a later page", u"a3"_s, true, false, {}, u"a2"_s, DropPosition::After, u"a2"_s, false},
        {"pages, upper half of the batch", u"Mail"_s, true, false, {}, u"Mail"_s, DropPosition::Into, u"Mail"_s, true},
        {"pages below the last entry", {}, false, false, {}, u"l2"_s, DropPosition::After, u"l2"_s, false},
        {"pages, lower half of a document", u"B"_s, false, false, {}, u"B"_s, DropPosition::Into, u"B"_s, true},
        {"into a closed document", u"B"_s, false, false, u"B"_s, u"B"_s, DropPosition::Into, u"b2"_s, false},
        {"documents, lower half of a page",
         u"a2"_s,
         false,
         true,
         {},
         u"a3"_s,
         DropPosition::AfterParent,
         u"A"_s,
         false},
        {"documents over an open document", u"B"_s, false, true, {}, u"b2"_s, DropPosition::AfterParent, u"B"_s, false},
        {"documents over a closed document", u"B"_s, false, true, u"B"_s, u"B"_s, DropPosition::After, u"B"_s, false},
        {"documents, lower half of a loose page",
         u"l1"_s,
         false,
         true,
         {},
         u"l1"_s,
         DropPosition::After,
         u"l1"_s,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shape.Closed.clear();
        if (!c.closed.isEmpty())
            shape.Closed << Item(c.closed);
        const CDropPlace place = FindDropPlace(shape, c.hit.isEmpty() ? nullptr : Item(c.hit), c.upper, c.documents);
        EXPECT_EQ(place.Item, Item(c.item));
        EXPECT_EQ(place.Position, c.position);
        const CDropTargetPosition target = ResolveDropPlace(shape, place);
        EXPECT_EQ(target.Target, Item(c.target));
        EXPECT_EQ(target.AsFirstChild, c.asFirstChild);
        // Only pages dropped into a closed document ask for it to be opened. Documents dropped on
        // one land behind it, and it stays closed.
        EXPECT_EQ(target.Expand, c.closed.isEmpty() || c.documents ? nullptr : Item(c.closed));
    }

    // Below an open last document: after that document.
    CDocument* last = NewDocument(batch, u"Z"_s);
    NewLabelledPage(last, u"z1"_s);
    shape.Closed.clear();
    // The last shown entry is now z1, a page in a document, so the place is behind its parent.
    // With the loose page l2 at the end it was behind the page itself.
    const CDropPlace below = FindDropPlace(shape, nullptr, false, false);
    EXPECT_EQ(below.Item, Item(u"z1"_s));
    EXPECT_EQ(below.Position, DropPosition::AfterParent);
    // A collapsed batch with children: after its last child, and the batch opens.
    shape.Closed << batch;
    // An open batch takes dropped items as its first children, as the table shows, but a closed
    // one takes them behind its last child.
    const CDropTargetPosition into = ResolveDropPlace(shape, {batch, DropPosition::Into});
    EXPECT_EQ(into.Target, last);
    EXPECT_FALSE(into.AsFirstChild);
    EXPECT_EQ(into.Expand, batch);
}

TEST_F(BatchTreeTest, LockedBatchTypesRefuseDropsIntoBatchesOfUnknownType)
{
    CBatch* unknown = NewTypedBatch(u"Gone"_s, u"no-such-type"_s);
    // Makes the batch notice that its type does not exist; the refusal below depends on it.
    unknown->UpdateTypeExists();
    CBatch* known = NewTypedBatch(u"Known"_s, u"T1"_s);
    // Both conditions are needed: the batch types are locked and the type of the batch is unknown.
    // Either one alone lets the drop through.
    EXPECT_TRUE(IsDropRefused(unknown, true));
    EXPECT_FALSE(IsDropRefused(unknown, false));
    EXPECT_FALSE(IsDropRefused(known, true));
}

TEST_F(BatchTreeTest, RenamesCheckTheNameAndKeepUndo)
{
    NewBatch(u"Other"_s);
    // An empty message means the name was accepted. The flag selected tells whether the rename
    // left the item selected.
    struct Case
    {
        QString item;
        QString typed;
        QString message;
        QString name;
        bool selected;
    };
    const QString used = Messages::Text(u"MSG_PY_USED_ITEM_NAME"_s);
    // The cases depend on their order, since A is called Letters from the second one on.
    // Surrounding blanks are trimmed, and typing the present name again is accepted but does not
    // select the item.
    const Case cases[] = {
        {u"A"_s, u"  Letters  "_s, {}, u"Letters"_s, true},
        {u"Letters"_s, u"Letters"_s, {}, u"Letters"_s, false},
        {u"Letters"_s, u"B"_s, used, u"Letters"_s, false},
        {u"Mail"_s, u"Other"_s, used, u"Mail"_s, false},
        {u"Mail"_s, u"   "_s, Messages::Text(u"MSG_PY_EMPTY_NAME"_s), u"Mail"_s, false},
        {u"Mail"_s, u"a/b"_s, Messages::Format(u"MSG_PY_BAD_CHARACTER_IN_NAME"_s, {u"/"_s}), u"Mail"_s, false},
        {u"Mail"_s, u"Post"_s, {}, u"Post"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Cleared in each pass, so that a selected item can only come from the rename under test.
        workspace->ClearSelection();
        CWorkspaceItem* item = Item(c.item);
        EXPECT_EQ(RenameTreeItem(item, c.typed), c.message);
        EXPECT_EQ(item->GetName(), c.name);
        EXPECT_EQ(item->IsSelected(), c.selected);
    }
    // The last rename, Mail to Post, is a single undo step.
    workspace->UndoStack.Undo();
    EXPECT_EQ(batch->GetName(), u"Mail"_s);
}

TEST_F(BatchTreeTest, RescanAndServerItemsCannotBeRenamed)
{
    CDocument* a = CheckedCast<CDocument>(Item(u"A"_s));
    EXPECT_TRUE(CanRenameTreeItem(batch));
    EXPECT_TRUE(CanRenameTreeItem(a));
    // Pages cannot be renamed even in an ordinary batch.
    EXPECT_FALSE(CanRenameTreeItem(Item(u"a1"_s)));
    batch->QVTaskID = 2;
    a->QVDocumentID = 3;
    EXPECT_FALSE(CanRenameTreeItem(batch));
    EXPECT_FALSE(CanRenameTreeItem(a));
}

// A row's flags: batches and documents may be renamed, pages not; a page never holds rows, so that a view
// laying out a large open batch need not ask each page row for children.
TEST_F(BatchTreeTest, RowFlagsRenameBatchesAndDocumentsAndPagesHoldNoRows)
{
    CBatchTreeModel& tree = MakeModel();
    // The flags are compared as a whole, so an additional one such as Qt::ItemIsSelectable would
    // fail the test too.
    const Qt::ItemFlags renamed = Qt::ItemIsEnabled | Qt::ItemIsEditable;
    const Qt::ItemFlags page = Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    const struct
    {
        const char* label;
        CWorkspaceItem* item;
        Qt::ItemFlags expected;
    } cases[] = {
        {"batch", batch, renamed},
        {"document", Item(u"A"_s), renamed},
        {"page of a document", Item(u"a1"_s), page},
        {"loose page", Item(u"l2"_s), page},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(tree.flags(tree.IndexOf(c.item)), c.expected);
    }
    // A page moved into a document keeps a page's flags in its new entry.
    ASSERT_TRUE(workspace->MoveItems({Item(u"l2"_s)}, Item(u"a1"_s), false, false));
    // The move replaced the entry of l2 with a new one under A, which must be set up like any
    // other page entry.
    EXPECT_EQ(tree.flags(tree.IndexOf(Item(u"l2"_s))), page);
    EXPECT_EQ(tree.flags(QModelIndex()), Qt::NoItemFlags);
}

namespace
{
// A view that drops at a fixed place.
class CFixedDropView : public IViewDropTarget
{
public:
    explicit CFixedDropView(CWorkspace& workspace) : m_workspace(workspace) {}
    CWorkspace* GetWorkspace() override { return &m_workspace; }
    bool CanAcceptDrop() override { return true; }
    bool IsPointInView(const QPoint& point) override { return point.x() >= 0; }
    // Marks the place even when there is no target; the return value tells whether a drop is
    // possible there.
    bool TrackDropPosition(const QPoint&) override
    {
        marked = true;
        return target != nullptr;
    }
    void ClearDropPosition() override { marked = false; }
    // Gives the target only while the place is marked, so a drop without tracking before it, or
    // after clearing, finds no item.
    void GetDropPosition(CWorkspaceItem*& item, bool& first) override
    {
        item = marked ? target : nullptr;
        first = asFirstChild;
    }
    void OnBeginDragScroll() override {}
    void OnEndDragScroll() override {}

    // Set by the tests; null stands for a point where nothing can be dropped.
    CWorkspaceItem* target = nullptr;
    bool asFirstChild = false;
    bool marked = false;

private:
    CWorkspace& m_workspace;
};
} // namespace

TEST_F(BatchTreeTest, DroppedItemsMoveOrCopyAsOneUndoStep)
{
    CBatchTreeModel& tree = MakeModel();
    CFixedDropView view(*workspace);
    CWorkspaceDropTarget target(&view);
    view.target = Item(u"l2"_s);

    struct Case
    {
        bool ctrl;
        int32_t effect;
        QString layout;
    };
    // Moving the three pages leaves A empty, and A disappears with them, whereas copying leaves it
    // as it was. Both cases start from the same layout because each pass ends with an undo.
    const Case cases[] = {
        {false, DropEffect::Move, u"B[b1 b2] l1 l2 a1 a2 a3"_s},
        {true, DropEffect::Copy, u"A[a1 a2 a3] B[b1 b2] l1 l2 a1 a2 a3"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ctrl);
        // Starting from an empty selection makes a1, a2 and a3 exactly the dragged items.
        workspace->ClearSelection();
        for (const QString& label : {u"a1"_s, u"a2"_s, u"a3"_s})
            workspace->SelectItem(Item(label), true, false);
        workspace->SetDragInProgress(true);
        // No files are offered, so the effect comes from the items being dragged and the Ctrl key.
        // This call also marks the place that the drop then uses.
        EXPECT_EQ(target.OnDragOver(false, c.ctrl, {1, 1}), c.effect);
        EXPECT_EQ(target.OnDrop({}, c.ctrl, c.effect), c.effect);
        // The drop itself ends the drag and clears the mark.
        EXPECT_FALSE(workspace->IsDragInProgress());
        EXPECT_FALSE(view.marked);
        EXPECT_EQ(Layout(), c.layout);
        EXPECT_EQ(ShownTree(tree), Fresh());
        // A single undo must restore the whole drop, including the document A that went with its
        // pages.
        workspace->UndoStack.Undo();
        EXPECT_EQ(Layout(), u"A[a1 a2 a3] B[b1 b2] l1 l2"_s);
        EXPECT_EQ(ShownTree(tree), Fresh());
    }
}

TEST_F(BatchTreeTest, DragsThatCannotDropHaveNoEffect)
{
    CFixedDropView view(*workspace);
    CWorkspaceDropTarget target(&view);
    view.target = Item(u"l2"_s);
    // Neither items nor files, a point outside, no place.
    EXPECT_EQ(target.OnDragOver(false, false, {1, 1}), DropEffect::None);
    EXPECT_EQ(target.OnDragOver(true, false, {-1, 1}), DropEffect::None);
    // Files over a valid place are offered as a copy, even without the Ctrl key.
    EXPECT_EQ(target.OnDragOver(true, false, {1, 1}), DropEffect::Copy);
    view.target = nullptr;
    EXPECT_EQ(target.OnDragOver(true, false, {1, 1}), DropEffect::None);
    // Only folders dropped: nothing is added.
    view.target = Item(u"l2"_s);
    // Marked by hand, because the drop is tested here without a successful drag over the view
    // before it.
    view.marked = true;
    // The path dropped is a folder, so no file is left to add and the effect is None despite the
    // valid place.
    EXPECT_EQ(target.OnDrop({GetApplicationDataPath()}, false, DropEffect::Copy), DropEffect::None);
    EXPECT_EQ(Layout(), u"A[a1 a2 a3] B[b1 b2] l1 l2"_s);
}
