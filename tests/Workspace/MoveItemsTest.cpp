#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Exceptions.h"
#include "Workspace/EditsTestSupport.h"
#include "Workspace/MovesTestSupport.h"
#include "Workspace/Scripts/ScriptWorkspace.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{
constexpr int32_t kMovedTask = 7;

// A script object whose notification of added items fails while it is armed, as a failing listener.
class CFailingListener : public CScriptWorkspace
{
public:
    void OnItemRemoving(CWorkspaceItem*) override {}
    void OnItemDeleted(CWorkspaceItem*) override {}
    void OnItemAdded(CWorkspaceItem*) override
    {
        if (armed)
            GenerateCheck(u"ERR_PY_FROM_STRING"_s, u"listener failed"_s);
    }
    void OnItemModified(CWorkspaceItem*) override {}
    void OnClosing() override {}

    bool armed = false;
};

CRegistrationParams Params(std::initializer_list<std::pair<QString, QString>> values)
{
    CRegistrationParams params;
    for (const auto& [name, value] : values) {
        CRegistrationParam param;
        param.Name = name;
        param.Value = value;
        params.Add(param);
    }
    return params;
}

QStringList ParamTexts(const CRegistrationParams& params)
{
    QStringList texts;
    for (const CRegistrationParam& param : params)
        texts << param.Name + u'=' + param.Value;
    return texts;
}
} // namespace

class MoveItemsTest : public MovesTest
{
public:
    // For the preparations of the table cases.
    using EditsTest::batch;
    using MovesTest::Item;
    using MovesTest::NewTypedBatch;

protected:
    void MoveAtRandom(CBatch* other, uint32_t seed);

    // Where each page and document stood before a step.
    struct CPlace
    {
        int32_t Index;
        const CWorkspaceItem* Parent;
    };
    using TPlaces = QHash<const CWorkspaceItem*, CPlace>;
    // Every page and document of the workspace marked as exported, every document's rescan confirmed; their
    // places noted.
    TPlaces MarkAndNotePlaces() const;
    // Walks every batch as a renumbering of everything would: each page and document has its number in the
    // walk; a page whose number changed lost its marks, and its document its marks and its confirmation;
    // the others, in a document that neither lost nor received (or moved) pages, kept theirs.
    void ExpectNumberedAsByAWholeWalk(const TPlaces& before, const CWorkspaceItemArray& moved) const;
};

TEST_F(MoveItemsTest, ItemsGoWhereTheyAreSentAndUndoAndRedoFollow)
{
    struct Case
    {
        QStringList items;
        QString target;
        bool inside;
        QString after;
    };
    const QString before = u"A[a1 a2 a3] B[b1 b2] l1 l2"_s;
    const Case cases[] = {
        // The first two pages of a document to the end of another.
        {{u"a1"_s, u"a2"_s}, u"b2"_s, false, u"A[a3] B[b1 b2 a1 a2] l1 l2"_s},
        // A loose page into a document, first.
        {{u"l2"_s}, u"A"_s, true, u"A[l2 a1 a2 a3] B[b1 b2] l1"_s},
        // A page after a document becomes a loose page.
        {{u"b1"_s}, u"A"_s, false, u"A[a1 a2 a3] b1 B[b2] l1 l2"_s},
        // The list's order is the order at the target.
        {{u"a3"_s, u"a1"_s}, u"l2"_s, false, u"A[a2] B[b1 b2] l1 l2 a3 a1"_s},
        {{u"a3"_s, u"a2"_s, u"a1"_s}, u"B"_s, true, u"A[] B[a3 a2 a1 b1 b2] l1 l2"_s},
        {{u"B"_s}, u"Mail"_s, true, u"B[b1 b2] A[a1 a2 a3] l1 l2"_s},
        {{u"A"_s}, u"l2"_s, false, u"B[b1 b2] l1 l2 A[a1 a2 a3]"_s},
        // Items placed after themselves stay where they are.
        {{u"a2"_s}, u"a2"_s, false, before},
        {{u"a2"_s, u"a3"_s}, u"a3"_s, false, before},
        {{u"a1"_s}, u"a1"_s, false, before},
        {{u"A"_s, u"B"_s}, u"A"_s, false, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items.join(u' ').toStdString() + " to " + c.target.toStdString());
        Restart();
        BuildLayout();
        ASSERT_EQ(Layout(), before);
        {
            CUndoGroupGuard group(workspace->UndoStack);
            EXPECT_TRUE(workspace->MoveItems(Items(c.items), Item(c.target), c.inside, false));
        }
        EXPECT_EQ(Layout(), c.after);
        ExpectConsistent();
        QStringList selected = SelectedLabels();
        selected.sort();
        QStringList expectedSelection = c.items;
        expectedSelection.sort();
        EXPECT_EQ(selected, expectedSelection);

        workspace->UndoStack.Undo();
        EXPECT_EQ(Layout(), before);
        ExpectConsistent();
        workspace->UndoStack.Redo();
        EXPECT_EQ(Layout(), c.after);
        ExpectConsistent();
        EXPECT_TRUE(sink.warnings.isEmpty()) << sink.warnings.join(u'\n').toStdString();
    }
}

// A page whose number a move changes must be exported again, and so must its document, whose rescan is
// then no longer confirmed; items whose numbers stay keep their marks.
TEST_F(MoveItemsTest, PagesRenumberedByAMoveLoseTheirExportMarksAndTheirDocumentsTheirRescanConfirmation)
{
    constexpr int32_t kTask = 7;
    struct Case
    {
        QString item;
        QString target;
        QString stillExported;
        QString stillConfirmed;
    };
    const Case cases[] = {
        // Every page behind a1 moves up, across both documents and the loose pages.
        {u"a1"_s, u"l2"_s, {}, {}},
        // Only the two loose pages change places.
        {u"l2"_s, u"B"_s, u"a1 a2 a3 A b1 b2 B"_s, u"A B"_s},
        // B loses a page; A and its pages keep their numbers.
        {u"b2"_s, u"l2"_s, u"a1 a2 a3 A"_s, u"A"_s},
    };
    const QStringList labels = {u"a1"_s, u"a2"_s, u"a3"_s, u"A"_s, u"b1"_s, u"b2"_s, u"B"_s, u"l1"_s, u"l2"_s};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.toStdString() + " behind " + c.target.toStdString());
        Restart();
        BuildLayout();
        for (const QString& label : labels) {
            Item(label)->SetExportedByTask(kTask, true);
            if (Item(label)->GetType() == ItemType::Document)
                CheckedCast<CDocument>(Item(label))->SetRescanConfirmed(true);
        }
        {
            CUndoGroupGuard group(workspace->UndoStack);
            ASSERT_TRUE(workspace->MoveItems(Items({c.item}), Item(c.target), false, false));
        }
        QStringList exported;
        QStringList confirmed;
        for (const QString& label : labels) {
            if (Item(label)->IsExportedByTask(kTask))
                exported << label;
            if (Item(label)->GetType() == ItemType::Document &&
                CheckedCast<CDocument>(Item(label))->IsRescanConfirmed())
                confirmed << label;
        }
        EXPECT_EQ(exported.join(u' '), c.stillExported);
        EXPECT_EQ(confirmed.join(u' '), c.stillConfirmed);
        EXPECT_TRUE(batch->Modified);
    }
}

TEST_F(MoveItemsTest, TheViewsHearOfTheDocumentThatLostPagesBeforeTheOneThatReceivedThem)
{
    BuildLayout();
    callback.calls.clear();
    CUndoGroupGuard group(workspace->UndoStack);
    ASSERT_TRUE(workspace->MoveItems(Items({u"a1"_s, u"a2"_s}), Item(u"b2"_s), false, false));
    const QStringList calls = callback.calls;
    const qsizetype removing = calls.indexOf(u"Removing:Page 1,Page 2"_s);
    const qsizetype lost = calls.indexOf(u"Changed:A"_s);
    const qsizetype added = calls.indexOf(u"Added:Page 4,Page 5"_s);
    const qsizetype received = calls.indexOf(u"Changed:B"_s);
    EXPECT_TRUE(removing >= 0 && removing < lost && lost < added && added < received)
        << calls.join(u" | ").toStdString();
    // Every page of the batch got its new number.
    EXPECT_EQ(PageNames(batch),
              (QStringList{u"Page 1"_s, u"Page 2"_s, u"Page 3"_s, u"Page 4"_s, u"Page 5"_s, u"Page 6"_s, u"Page 7"_s}));
}

TEST_F(MoveItemsTest, ADocumentTakesTheParametersOfAnotherTypeAndAFreeNameAndUndoGivesBackBoth)
{
    BuildLayout();
    auto* type = new CBatchType;
    type->UID = u"{T}"_s;
    type->Name = u"Invoices"_s;
    type->DocumentRegistrationParameters = Params({{u"Customer"_s, u"none"_s}});
    workspace->BatchTypes.Add(type, true);
    CBatch* invoices = NewTypedBatch(u"Invoices 1"_s, u"{T}"_s);
    CBatch* sameType = NewTypedBatch(u"Mail 2"_s, {});
    NewDocument(invoices, u"A"_s);
    CDocument* a = CheckedCast<CDocument>(Item(u"A"_s));
    a->RegistrationParameters = Params({{u"Account"_s, u"7"_s}});
    workspace->SetActiveBatch(batch);
    workspace->UndoStack.Clear();

    {
        CUndoGroupGuard group(workspace->UndoStack);
        ASSERT_TRUE(workspace->MoveItems({a}, invoices->First(), false, false));
    }
    EXPECT_EQ(Layout(invoices), u"A[] A 1[a1 a2 a3]"_s);
    EXPECT_EQ(ParamTexts(a->RegistrationParameters), QStringList{u"Customer=none"_s});
    EXPECT_EQ(workspace->GetActiveBatch(), invoices);
    ExpectConsistent();

    workspace->UndoStack.Undo();
    EXPECT_EQ(Layout(), u"A[a1 a2 a3] B[b1 b2] l1 l2"_s);
    EXPECT_EQ(Layout(invoices), u"A[]"_s);
    EXPECT_EQ(ParamTexts(a->RegistrationParameters), QStringList{u"Account=7"_s});
    EXPECT_EQ(workspace->GetActiveBatch(), batch);
    ExpectConsistent();

    workspace->UndoStack.Redo();
    EXPECT_EQ(Layout(invoices), u"A[] A 1[a1 a2 a3]"_s);
    EXPECT_EQ(ParamTexts(a->RegistrationParameters), QStringList{u"Customer=none"_s});
    ExpectConsistent();

    // Within one batch type the values stay.
    CDocument* b = CheckedCast<CDocument>(Item(u"B"_s));
    b->RegistrationParameters = Params({{u"Account"_s, u"9"_s}});
    {
        CUndoGroupGuard group(workspace->UndoStack);
        ASSERT_TRUE(workspace->MoveItems({b}, sameType, true, false));
    }
    EXPECT_EQ(Layout(sameType), u"B[b1 b2]"_s);
    EXPECT_EQ(ParamTexts(b->RegistrationParameters), QStringList{u"Account=9"_s});
    EXPECT_TRUE(sink.warnings.isEmpty()) << sink.warnings.join(u'\n').toStdString();
}

TEST_F(MoveItemsTest, RefusedMovesLeaveTheTreeAsItWas)
{
    struct Case
    {
        const char* what;
        QString messageId;
        std::function<void(MoveItemsTest&)> prepare;
        QStringList items;
        QString target;
        bool inside;
    };
    const Case cases[] = {
        {"server page",
         u"ERR_PY_MOVE_QV_PAGE"_s,
         [](MoveItemsTest& t) { CheckedCast<CPage>(t.Item(u"a1"_s))->QVPageID = 40; },
         {u"a1"_s},
         u"b1"_s,
         false},
        {"server document to another batch",
         u"ERR_PY_MODIFY_QV_BATCH"_s,
         [](MoveItemsTest& t) {
             CheckedCast<CDocument>(t.Item(u"A"_s))->QVDocumentID = 3;
             t.NewTypedBatch(u"Other"_s, {});
         },
         {u"A"_s},
         u"Other"_s,
         true},
        {"server document in a batch not rescanned entirely",
         u"ERR_PY_MODIFY_QV_BATCH"_s,
         [](MoveItemsTest& t) { CheckedCast<CDocument>(t.Item(u"A"_s))->QVDocumentID = 3; },
         {u"A"_s},
         u"B"_s,
         false},
        {"page put after a document of a rescan-task batch",
         u"ERR_PY_MODIFY_QV_BATCH"_s,
         [](MoveItemsTest& t) { t.batch->QVTaskID = 12; },
         {u"l1"_s},
         u"A"_s,
         false},
        {"locked page",
         u"ERR_PY_REMOVING_LOCKED_ITEMS"_s,
         [](MoveItemsTest& t) { t.Item(u"a2"_s)->Lock(); },
         {u"a1"_s, u"a2"_s},
         u"l2"_s,
         false},
        {"document with a locked page",
         u"ERR_PY_REMOVING_LOCKED_ITEMS"_s,
         [](MoveItemsTest& t) { t.Item(u"b2"_s)->Lock(); },
         {u"B"_s},
         u"Mail"_s,
         true},
        {"batch being exported",
         u"ERR_PY_MODIFY_EXPORTING_BATCH"_s,
         [](MoveItemsTest& t) { t.batch->SetExportStage(ExportStage::Process); },
         {u"a1"_s},
         u"b1"_s,
         false},
        {"target batch being exported",
         u"ERR_PY_MODIFY_EXPORTING_BATCH"_s,
         [](MoveItemsTest& t) { t.NewTypedBatch(u"Other"_s, {})->SetExportStage(ExportStage::Process); },
         {u"B"_s},
         u"Other"_s,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        BuildLayout();
        c.prepare(*this);
        const QString before = Layout();
        sink.warnings.clear();
        {
            CUndoGroupGuard group(workspace->UndoStack);
            EXPECT_FALSE(workspace->MoveItems(Items(c.items), Item(c.target), c.inside, false));
        }
        EXPECT_EQ(sink.warnings, QStringList{CCheckException(c.messageId).GetMessage()});
        EXPECT_EQ(Layout(), before);
        EXPECT_FALSE(workspace->UndoStack.CanUndo());
        for (CWorkspaceItem* item = batch->GetNextItem(batch); item; item = batch->GetNextItem(item)) {
            if (item->GetLockCount() > 0)
                item->Unlock();
        }
        ExpectConsistent();
    }
}

TEST_F(MoveItemsTest, AListenerFailingAfterTheMoveLeavesTheItemsAtTheTargetWithTheirUndo)
{
    BuildLayout();
    CFailingListener listener;
    workspace->RegisterScriptObject(&listener);
    listener.armed = true;
    {
        CUndoGroupGuard group(workspace->UndoStack);
        EXPECT_FALSE(workspace->MoveItems(Items({u"a1"_s, u"a2"_s}), Item(u"l2"_s), false, false));
    }
    listener.armed = false;
    EXPECT_EQ(sink.warnings, QStringList{u"listener failed"_s});
    EXPECT_EQ(Layout(), u"A[a3] B[b1 b2] l1 l2 a1 a2"_s);
    ExpectConsistent();

    workspace->UndoStack.Undo();
    EXPECT_EQ(Layout(), u"A[a1 a2 a3] B[b1 b2] l1 l2"_s);
    ExpectConsistent();
    workspace->UndoStack.Redo();
    EXPECT_EQ(Layout(), u"A[a3] B[b1 b2] l1 l2 a1 a2"_s);
    workspace->UnregisterScriptObject(&listener);
}

TEST_F(MoveItemsTest, AMoveThatFailsWhilePuttingItemsInPutsThemAllBack)
{
    BuildLayout();
    CArray<CItemMoveRecord> records;
    records.SetSize(3);
    records[0].Source = Item(u"a1"_s)->GetItemKey();
    records[0].Destination = Item(u"b2"_s)->GetItemKey();
    records[1].Source = Item(u"a3"_s)->GetItemKey();
    records[2].Source = Item(u"l1"_s)->GetItemKey();
    // A destination that is not there: found out only once the first items are in.
    records[2].Destination = {batch->GetId(), -1, 9999};
    callback.calls.clear();
    EXPECT_THROW(workspace->ExecuteMoveRecords(records, false), CInternalError);
    EXPECT_EQ(Layout(), u"A[a1 a2 a3] B[b1 b2] l1 l2"_s);
    ExpectConsistent();
    EXPECT_FALSE(workspace->UndoStack.CanUndo());
    // The views, told that the items were leaving, hear that they are back.
    const qsizetype removing = callback.calls.indexOf(u"Removing:Page 1,Page 3,Page 6"_s);
    ASSERT_GE(removing, 0) << callback.calls.join(u" | ").toStdString();
    EXPECT_EQ(callback.calls.value(removing + 1), u"Added:Page 1,Page 3,Page 6"_s);
}

// Random moves of pages and documents between the two batches, each undone and redone; the tree and its
// numbering are checked after every step.
void MoveItemsTest::MoveAtRandom(CBatch* other, uint32_t seed)
{
    workspace->UndoStack.Clear();
    const auto everything = [&] { return Layout(batch) + u" | "_s + Layout(other); };
    const QString start = everything();

    std::mt19937 random(seed);
    const auto pick = [&random](int32_t count) {
        return static_cast<int32_t>(std::uniform_int_distribution<int32_t>(0, count - 1)(random));
    };
    QStringList history{start};
    for (int32_t step = 0; step < 30; ++step) {
        CBatch* from = pick(2) ? batch : other;
        CBatch* to = pick(2) ? batch : other;
        const bool documents = pick(3) == 0 && from->GetDocumentCount() > 0;
        CWorkspaceItemArray candidates;
        for (CWorkspaceItem* item = from->GetNextItem(from); item; item = from->GetNextItem(item)) {
            if ((item->GetType() == ItemType::Document) == documents)
                candidates.Add(item);
        }
        if (candidates.IsEmpty())
            continue;
        // A run of neighbours in any order, or items from anywhere.
        std::vector<CWorkspaceItem*> chosen;
        const int32_t count = 1 + pick(std::min<int32_t>(3, candidates.GetSize()));
        const int32_t first = pick(candidates.GetSize() - count + 1);
        const bool neighbours = pick(2);
        for (int32_t n = 0; n < count; ++n) {
            CWorkspaceItem* item = candidates[neighbours ? first + n : pick(candidates.GetSize())];
            if (std::find(chosen.begin(), chosen.end(), item) == chosen.end())
                chosen.push_back(item);
        }
        std::shuffle(chosen.begin(), chosen.end(), random);
        CWorkspaceItemArray items;
        for (CWorkspaceItem* item : chosen)
            items.Add(item);
        // Documents go to the batch or after its top-level items; pages anywhere.
        CWorkspaceItemArray targets{to};
        for (CWorkspaceItem* item = to->GetNextItem(to); item; item = to->GetNextItem(item)) {
            if (!documents || item->Parent() == to)
                targets.Add(item);
        }
        CWorkspaceItem* target = targets[pick(targets.GetSize())];
        if (documents && target != to && items.Has(target))
            continue;
        const bool inside = target == to || (!documents && target->GetType() == ItemType::Document && pick(2));
        SCOPED_TRACE(u"step %1 from %2"_s.arg(step).arg(history.last()).toStdString());
        {
            CUndoGroupGuard group(workspace->UndoStack);
            ASSERT_TRUE(workspace->MoveItems(items, target, inside, false)) << sink.warnings.join(u'\n').toStdString();
        }
        const QString after = everything();
        ExpectConsistent();
        workspace->UndoStack.Undo();
        ASSERT_EQ(everything(), history.last());
        ExpectConsistent();
        workspace->UndoStack.Redo();
        ASSERT_EQ(everything(), after);
        history << after;
    }
    ASSERT_GT(history.size(), 20);
    // And all the way back.
    while (workspace->UndoStack.CanUndo())
        workspace->UndoStack.Undo();
    EXPECT_EQ(everything(), start);
    ExpectConsistent();
    EXPECT_TRUE(sink.warnings.isEmpty()) << sink.warnings.join(u'\n').toStdString();
}

TEST_F(MoveItemsTest, RandomMovesUndoAndRedoExactly)
{
    BuildLayout();
    CBatch* other = NewTypedBatch(u"Other"_s, {});
    CDocument* c = NewDocument(other, u"C"_s);
    for (const QString& label : {u"c1"_s, u"c2"_s})
        NewLabelledPage(c, label);
    NewLabelledPage(other, u"m1"_s);
    MoveAtRandom(other, 20261214);
}

// Batches long enough that the numbers behind a move stop changing well before their ends.
TEST_F(MoveItemsTest, RandomMovesInLongBatchesKeepEveryNumber)
{
    BuildLayout();
    CBatch* other = NewTypedBatch(u"Other"_s, {});
    for (const QString& name : {u"C"_s, u"D"_s, u"E"_s}) {
        CDocument* document = NewDocument(other, name);
        for (int i = 1; i <= 4; ++i)
            NewLabelledPage(document, name.toLower() + QString::number(i));
        NewLabelledPage(other, u"m"_s + name);
    }
    for (int i = 1; i <= 12; ++i)
        NewLabelledPage(i % 2 ? batch : other, u"t"_s + QString::number(i));
    MoveAtRandom(other, 20261216);
}

MoveItemsTest::TPlaces MoveItemsTest::MarkAndNotePlaces() const
{
    TPlaces places;
    for (CWorkspaceItem* top = workspace->First(); top; top = top->Next()) {
        const CBatch* owner = CheckedCast<CBatch>(top);
        for (CWorkspaceItem* item = owner->GetNextItem(top); item; item = owner->GetNextItem(item)) {
            item->SetExportedByTask(kMovedTask, true);
            if (item->GetType() == ItemType::Page) {
                places.insert(item, {CheckedCast<CPage>(item)->GetIndexInBatch(), item->Parent()});
            } else {
                CheckedCast<CDocument>(item)->SetRescanConfirmed(true);
                places.insert(item, {CheckedCast<CDocument>(item)->GetIndexInBatch(), item->Parent()});
            }
        }
    }
    return places;
}

void MoveItemsTest::ExpectNumberedAsByAWholeWalk(const TPlaces& before, const CWorkspaceItemArray& moved) const
{
    // The documents that lost, received or moved pages.
    QSet<const CWorkspaceItem*> changedDocuments;
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (it.key()->GetType() == ItemType::Page &&
            (it.key()->Parent() != it->Parent || moved.Has(const_cast<CWorkspaceItem*>(it.key())))) {
            changedDocuments.insert(it.key()->Parent());
            changedDocuments.insert(it->Parent);
        }
    }
    for (CWorkspaceItem* top = workspace->First(); top; top = top->Next()) {
        const CBatch* owner = CheckedCast<CBatch>(top);
        int32_t pageIndex = 0;
        int32_t documentIndex = 0;
        for (CWorkspaceItem* item = owner->GetNextItem(top); item; item = owner->GetNextItem(item)) {
            SCOPED_TRACE(Label(item).toStdString());
            if (item->GetType() == ItemType::Document) {
                EXPECT_EQ(CheckedCast<CDocument>(item)->GetIndexInBatch(), documentIndex++);
                continue;
            }
            const int32_t index = pageIndex++;
            EXPECT_EQ(CheckedCast<CPage>(item)->GetIndexInBatch(), index);
            auto* document = CheckedCast<CPage>(item)->GetDocument();
            if (before.value(item).Index != index) {
                EXPECT_FALSE(item->IsExportedByTask(kMovedTask));
                if (document) {
                    EXPECT_FALSE(document->IsExportedByTask(kMovedTask));
                    EXPECT_FALSE(document->IsRescanConfirmed());
                }
            } else if (!changedDocuments.contains(item->Parent())) {
                EXPECT_TRUE(item->IsExportedByTask(kMovedTask));
            }
        }
    }
    // A document none of whose pages changed number keeps its marks.
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (it.key()->GetType() != ItemType::Document || changedDocuments.contains(it.key()))
            continue;
        bool renumbered = false;
        for (const CWorkspaceItem* page = it.key()->First(); page; page = page->Next())
            renumbered = renumbered || before.value(page).Index != CheckedCast<CPage>(page)->GetIndexInBatch();
        if (!renumbered) {
            EXPECT_TRUE(it.key()->IsExportedByTask(kMovedTask)) << Label(it.key()).toStdString();
            EXPECT_TRUE(CheckedCast<CDocument>(it.key())->IsRescanConfirmed()) << Label(it.key()).toStdString();
        }
    }
}

// Moves of documents and pages between batches and within one, each undone and redone: after every step
// the numbers and the export marks are those that renumbering every page would give.
TEST_F(MoveItemsTest, MovesUndoAndRedoNumberAsRenumberingEverythingWould)
{
    struct Case
    {
        QStringList items;
        QString target;
        bool inside;
    };
    const Case cases[] = {
        // The last document of one batch behind the end of the other: only its own pages change number.
        {{u"E"_s}, u"l2"_s, false},
        // The last document of a batch, with loose pages behind it, to the end of the other.
        {{u"B"_s}, u"E"_s, false},
        // A document into the middle of another batch, and to its front.
        {{u"A"_s}, u"C"_s, false},
        {{u"D"_s}, u"Mail"_s, true},
        // Documents within their batch, forward and back.
        {{u"C"_s}, u"E"_s, false},
        {{u"E"_s}, u"Other"_s, true},
        {{u"A"_s, u"B"_s}, u"l2"_s, false},
        // Pages to another batch: out of a document, into one, and loose pages behind the last page.
        {{u"a1"_s, u"a2"_s}, u"d1"_s, false},
        {{u"m1"_s}, u"B"_s, true},
        {{u"l1"_s, u"l2"_s}, u"m2"_s, false},
        {{u"e2"_s}, u"l2"_s, false},
        // Pages within their batch: inside a document, across documents, from several places.
        {{u"a3"_s}, u"a1"_s, false},
        {{u"c1"_s}, u"e2"_s, false},
        {{u"e1"_s, u"c2"_s, u"m1"_s}, u"C"_s, true},
        {{u"m2"_s}, u"D"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items.join(u' ').toStdString() + " to " + c.target.toStdString());
        Restart();
        BuildLayout();
        CBatch* other = NewTypedBatch(u"Other"_s, {});
        for (const QString& name : {u"C"_s, u"D"_s, u"E"_s}) {
            CDocument* document = NewDocument(other, name);
            for (int i = 1; i <= 2; ++i)
                NewLabelledPage(document, name.toLower() + QString::number(i));
            if (name != u"E"_s)
                NewLabelledPage(other, u"m"_s + QString::number(other->GetDocumentCount()));
        }
        workspace->UndoStack.Clear();
        ASSERT_EQ(Layout() + u" | "_s + Layout(other),
                  u"A[a1 a2 a3] B[b1 b2] l1 l2 | C[c1 c2] m1 D[d1 d2] m2 E[e1 e2]"_s);

        const CWorkspaceItemArray moved = Items(c.items);
        TPlaces before = MarkAndNotePlaces();
        {
            CUndoGroupGuard group(workspace->UndoStack);
            ASSERT_TRUE(workspace->MoveItems(moved, Item(c.target), c.inside, false));
        }
        ExpectNumberedAsByAWholeWalk(before, moved);
        before = MarkAndNotePlaces();
        workspace->UndoStack.Undo();
        {
            SCOPED_TRACE("undone");
            ExpectNumberedAsByAWholeWalk(before, moved);
        }
        before = MarkAndNotePlaces();
        workspace->UndoStack.Redo();
        {
            SCOPED_TRACE("redone");
            ExpectNumberedAsByAWholeWalk(before, moved);
        }
        EXPECT_TRUE(sink.warnings.isEmpty()) << sink.warnings.join(u'\n').toStdString();
    }
}
