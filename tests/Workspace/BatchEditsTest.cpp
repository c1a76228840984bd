/*
 * Tests the edits of a single batch: inserting documents and pages, removing them, dropping empty
 * documents, marking pages without images, and changing priority or type. Most tests build the
 * same small tree with Fill, run an edit, and compare the text that Tree returns with the expected
 * tree. The undo stack belongs to the workspace, so after an edit a test can also check whether a
 * step was left and whether it restores the tree. Tests whose cases change the tree call Restart
 * before each Fill; those whose cases must change nothing fill it once and compare after each
 * case.
 */
#include "Platform/Objects/Exceptions.h"
#include "Workspace/Edits/BatchItemEvents.h"
#include "Workspace/Edits/DocumentRestoreInfo.h"
#include "Workspace/EditsTestSupport.h"
#include "Workspace/Items/WorkspaceItemPtrArray.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
class BatchEditsTest : public EditsTest
{
protected:
    // "A[p0 p1] p2 B[p3]"
    void Fill()
    {
        // The order of creation fixes the page numbers in the expected trees: A gets 0 and 1, the
        // loose page 2, and the page of B 3. The next page a test adds is therefore p4.
        a = NewDocument(batch, u"A"_s);
        NewPageWithFile(a);
        NewPageWithFile(a);
        loose = NewPageWithFile(batch);
        b = NewDocument(batch, u"B"_s);
        NewPageWithFile(b);
    }

    // Fill points these at the items of the current tree. After a Restart, Fill has to run again
    // before they are used.
    CDocument* a = nullptr;
    CDocument* b = nullptr;
    CPage* loose = nullptr;
};
} // namespace

TEST_F(BatchEditsTest, InsertionFollowsPlaceAndInside)
{
    // The lambdas capture this and not the item pointers. The members a, b and loose are still
    // null while the table is built, and are read only when add runs, after Fill.
    const struct
    {
        const char* what;
        // The flag given to AddDocument and AddPage chooses the place: true puts the new item
        // first inside the given one, false directly after it. So AddPage(a, false) lands between
        // A and p2, and AddPage(a->First(), false) between p0 and p1.
        std::function<CWorkspaceItem*()> add;
        QString tree;
    } cases[] = {
        {"a document first in the batch", [this] { return AddDocument(batch, true, u"N"_s); },
         u"N[] A[p0 p1] p2 B[p3]"_s},
        {"a document after a loose page", [this] { return AddDocument(loose, false, u"N"_s); },
         u"A[p0 p1] p2 N[] B[p3]"_s},
        {"a page first in a document", [this] { return AddPage(b, true); }, u"A[p0 p1] p2 B[p4 p3]"_s},
        {"a page first in the batch", [this] { return AddPage(batch, true); }, u"p4 A[p0 p1] p2 B[p3]"_s},
        {"a page after a document", [this] { return AddPage(a, false); }, u"A[p0 p1] p4 p2 B[p3]"_s},
        {"a page after a page of a document", [this] { return AddPage(a->First(), false); }, u"A[p0 p4 p1] p2 B[p3]"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        Fill();
        // Created after Fill, so the recorded events can come only from the insertion under test.
        CFakeEventScripts scripts;
        CWorkspaceItem* item = c.add();
        ASSERT_TRUE(item);
        EXPECT_EQ(Tree(batch), c.tree);
        // The new item must also be found through its key, not only hang in the tree.
        EXPECT_EQ(workspace->FindItem(item->GetItemKey()), item);
        const bool isPage = item->GetType() == ItemType::Page;
        EXPECT_EQ(scripts.events, QList<int32_t>{isPage ? ScriptEvent::OnPageAdded : ScriptEvent::OnDocumentCreated});
        // Fill leaves 4 pages and 2 documents, so a new page makes 5 and 2, a new document 4 and
        // 3.
        EXPECT_EQ(batch->GetPageCount(), isPage ? 5 : 4);
        EXPECT_EQ(batch->GetDocumentCount(), isPage ? 2 : 3);

        // Undo takes the item out again and runs no script.
        workspace->UndoStack.Undo();
        EXPECT_EQ(Tree(batch), u"A[p0 p1] p2 B[p3]"_s);
        EXPECT_EQ(scripts.events.size(), 1);
    }
}

// Only the first record names a place. The second keeps the default Place and Inside, and so lands
// right after X, still ahead of A.
TEST_F(BatchEditsTest, RecordsWithoutAPlaceFollowTheItemOfThePreviousRecord)
{
    Fill();
    CArray<CDocumentRestoreInfo> records;
    records.SetSize(2);
    records[0].ItemId = workspace->AllocateDocumentItemID();
    records[0].Name = u"X"_s;
    records[0].Place = batch->GetItemKey();
    records[0].Inside = true;
    records[1].ItemId = workspace->AllocateDocumentItemID();
    records[1].Name = u"Y"_s;
    CWorkspaceItemArray created;
    batch->InsertDocuments(records, created, nullptr, false, false);
    EXPECT_EQ(Names(created), (QStringList{u"X"_s, u"Y"_s}));
    EXPECT_EQ(Tree(batch), u"X[] Y[] A[p0 p1] p2 B[p3]"_s);
    // The index counts documents alone, from 0: X is 0, Y is 1, and A moves on to 2.
    EXPECT_EQ(static_cast<CDocument*>(created[1])->GetIndexInBatch(), 1);

    // Both go in one undo step.
    workspace->UndoStack.Undo();
    EXPECT_EQ(Tree(batch), u"A[p0 p1] p2 B[p3]"_s);
}

// Wrong use by the calling code throws CInternalError, unlike the CCheckException of an edit that
// the state of the batch forbids. One tree serves all cases, because none of them may alter it.
TEST_F(BatchEditsTest, ProgrammingFaultsAreInternalErrors)
{
    Fill();
    const struct
    {
        const char* what;
        std::function<void()> action;
    } cases[] = {
        {"a document inside a page", [this] { AddDocument(loose, true, u"N"_s); }},
        {"a document after the batch", [this] { AddDocument(batch, false, u"N"_s); }},
        {"a document after a page of a document", [this] { AddDocument(a->First(), false, u"N"_s); }},
        {"a page inside a page", [this] { AddPage(loose, true); }},
        {"a page after the batch", [this] { AddPage(batch, false); }},
        {"removing nothing", [this] { batch->RemoveItems({}, false); }},
        {"removing documents and pages together",
         [this] {
             // One removal takes items of one kind only; here a is a document and loose is a page.
             batch->RemoveItems({a, loose}, false);
         }},
        {"removing an item of another batch", [this] { batch->RemoveItems({NewPage(NewBatch(u"Other"_s))}, false); }},
        {"a first record that follows nothing",
         [this] {
             // The record is left at its defaults, and being the first it has no earlier item
             // whose place it could follow.
             CArray<CDocumentRestoreInfo> records;
             records.SetSize(1);
             CWorkspaceItemArray created;
             batch->InsertDocuments(records, created, nullptr, false, false);
         }},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(c.action(), CInternalError) << c.what;
        EXPECT_EQ(Tree(batch), u"A[p0 p1] p2 B[p3]"_s) << c.what;
    }
}

// Each case brings the batch into a state that forbids the edit and expects a CCheckException with
// a certain message id. Fill leaves nothing to undo, so CanUndo must still be false after every
// refusal.
TEST_F(BatchEditsTest, RefusalsChangeNothing)
{
    Fill();
    const struct
    {
        const char* what;
        std::function<void()> prepare;
        std::function<void()> action;
        QString error;
    } cases[] = {
        {"adding a document while exporting", [this] { batch->SetExportStage(ExportStage::Process); },
         [this] { AddDocument(batch, true, u"N"_s); }, u"ERR_PY_MODIFY_EXPORTING_BATCH"_s},
        {"adding a page while exporting", [this] { batch->SetExportStage(ExportStage::Process); },
         [this] { AddPage(a, true); }, u"ERR_PY_MODIFY_EXPORTING_BATCH"_s},
        {"removing pages while exporting", [this] { batch->SetExportStage(ExportStage::Process); },
         [this] { batch->RemoveItems({loose}, false); }, u"ERR_PY_MODIFY_EXPORTING_BATCH"_s},
        {"removing documents of a rescan task", [this] { batch->QVTaskID = 7; },
         [this] { batch->RemoveItems({a}, false); }, u"ERR_PY_MODIFY_QV_BATCH"_s},
        {"removing a document whose page is in use", [] {},
         [this] {
             // The array keeps the last page of A in use until the lambda is left, which the
             // exception does too. The free document b stands first in the list on purpose: if it
             // were taken out before the page of A is looked at, the comparison of the tree would
             // fail.
             CWorkspaceItemPtrArray held(a->Last());
             batch->RemoveItems({b, a}, false);
         },
         u"ERR_PY_REMOVING_LOCKED_ITEMS"_s},
    };
    for (const auto& c : cases) {
        c.prepare();
        // Written out instead of EXPECT_THROW because the message id of the caught exception is
        // compared as well.
        try {
            c.action();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const CCheckException& e) {
            EXPECT_EQ(e.MessageId(), c.error) << c.what;
        }
        EXPECT_EQ(Tree(batch), u"A[p0 p1] p2 B[p3]"_s) << c.what;
        EXPECT_FALSE(workspace->UndoStack.CanUndo()) << c.what;
        // Both states are put back, whichever of them the case set. The next case works on the
        // same batch and would otherwise be refused for the wrong reason.
        batch->SetExportStage(ExportStage::Before);
        batch->QVTaskID = -1;
    }

    // Pages of a rescan task may go, and documents once the task asks for the whole batch again.
    batch->QVTaskID = 7;
    batch->RemoveItems({loose}, false);
    // The same task number made the removal of A fail above, so this flag alone is what lets B go.
    batch->NeedRescanEntirely = true;
    batch->RemoveItems({b}, false);
    EXPECT_EQ(Tree(batch), u"A[p0 p1]"_s);
}

// The selection goes to the page after the last removed one or, if none follows, to the page
// before the first. Page names count places in the batch from 1, after the removal: without pages
// 0 and 1 the loose page is "Page 1", but without pages 3 and 4 it is still "Page 3".
TEST_F(BatchEditsTest, RemovalMovesTheSelectionToANeighbour)
{
    const struct
    {
        const char* what;
        QList<int> removed; // indexes into the pages in order
        QString focus;
    } cases[] = {
        {"two pages of a document: the page after the last one", {0, 1}, u"Page 1"_s},
        {"the last pages of the batch: the page before the first one", {3, 4}, u"Page 3"_s},
        {"a loose page: the first page of the next document", {2}, u"Page 3"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        // "A[p0 p1] p2 B[p3 p4]"
        Fill();
        NewPageWithFile(b);
        CWorkspaceItemArray pages;
        // Collected before the removal, so that an index in the table means a place in the full
        // batch, 0 to 4.
        for (CPage* page = batch->GetFirstPage(); page; page = batch->GetNextPage(page))
            pages.Add(page);
        CWorkspaceItemArray removed;
        for (int index : c.removed)
            removed.Add(pages[index]);
        batch->RemoveItems(removed, false);
        EXPECT_EQ(Selection(), QStringList{c.focus});
    }

    // Without any page left the batch is selected; a quiet removal leaves the selection alone.
    Restart();
    CPage* only = NewPageWithFile(batch);
    batch->RemoveItems({only}, false);
    EXPECT_EQ(Selection(), QStringList{batch->GetName()});
    CPage* other = NewPageWithFile(batch);
    batch->RemoveItems({other}, true);
    EXPECT_EQ(Selection(), QStringList{batch->GetName()});
}

// The event handler runs before AddDocument or AddPage returns, and may already have removed the
// item. The result is then null instead of a pointer to a removed item, so a caller has to test
// it.
TEST_F(BatchEditsTest, AnEventScriptMayRemoveTheNewItem)
{
    Fill();
    CFakeEventScripts scripts;
    scripts.action = [this](int32_t, const CWorkspaceItemArray& items) {
        workspace->UndoStack.BeginGroup();
        batch->RemoveItems(items, true);
        workspace->UndoStack.EndGroup();
    };
    EXPECT_EQ(AddDocument(batch, true, u"N"_s), nullptr);
    EXPECT_EQ(AddPage(a, true), nullptr);
    EXPECT_EQ(Tree(batch), u"A[p0 p1] p2 B[p3]"_s);
}

// E has no pages and is the only document at stake. Where it is dropped, the removal is an undo
// step of its own; where the batch keeps it, the undo stack stays empty.
TEST_F(BatchEditsTest, EmptyDocumentsGoUnlessTheBatchKeepsThem)
{
    const struct
    {
        const char* what;
        // The batch comes in as an argument, so these lambdas capture nothing. Their parameter b
        // is that batch, not the document b of the fixture.
        std::function<void(CBatch*)> prepare;
        bool removed;
    } cases[] = {
        {"a plain batch", [](CBatch*) {}, true},
        {"a busy batch", [](CBatch* b) { b->BusyFlag.Lock(); }, false},
        {"a batch of a rescan task", [](CBatch* b) { b->QVTaskID = 4; }, false},
        {"a rescan task that wants the whole batch",
         [](CBatch* b) {
             b->QVTaskID = 4;
             b->NeedRescanEntirely = true;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        Fill();
        NewDocument(batch, u"E"_s);
        c.prepare(batch);
        batch->RemoveEmptyDocuments(false, false);
        EXPECT_EQ(Tree(batch), c.removed ? u"A[p0 p1] p2 B[p3]"_s : u"A[p0 p1] p2 B[p3] E[]"_s);
        EXPECT_EQ(workspace->UndoStack.CanUndo(), c.removed);
        if (c.removed) {
            workspace->UndoStack.Undo();
            EXPECT_EQ(Tree(batch), u"A[p0 p1] p2 B[p3] E[]"_s);
        }
    }
}

// Four of the five pages have one thing each that keeps them from counting as missing: a processed
// file, a raw file, an image file or a server page number. Only the page with none of these is
// marked and named in the warning, and it stays in the batch too.
TEST_F(BatchEditsTest, PagesWhoseFilesCannotBeFoundStayAndTheOperatorIsTold)
{
    CPage* processed = NewPageWithFile(batch);
    CPage* raw = NewPage(batch);
    raw->RawId = workspace->AllocateRawImageID(1);
    WriteFile(GetWorkspaceItemFilePath(raw->RawId, PageFileRaw));
    CPage* image = NewPage(batch);
    WriteFile(GetWorkspaceItemFilePath(image->Id, PageFileImage));
    CPage* missing = NewPage(batch);
    CPage* server = NewPage(batch);
    // No file is written for this page; the number alone sets it apart from the missing one.
    server->QVPageID = 12;
    batch->QVTaskID = 3;

    RecordingWarningSink warnings;
    batch->MarkPagesWithoutImages();
    ASSERT_EQ(warnings.warnings.size(), 1);
    EXPECT_TRUE(warnings.warnings[0].contains(missing->GetName()));
    EXPECT_FALSE(warnings.warnings[0].contains(processed->GetName()));
    EXPECT_TRUE(missing->IsImageMissing);
    for (CPage* page : {processed, raw, image, server})
        EXPECT_FALSE(page->IsImageMissing) << page->GetName().toStdString();
    EXPECT_EQ(batch->GetPageCount(), 5);

    // The operator is told once.
    batch->MarkPagesWithoutImages();
    EXPECT_EQ(warnings.warnings.size(), 1);
}

TEST_F(BatchEditsTest, PriorityAndTypeChangesGoThroughUndo)
{
    auto* type = new CBatchType;
    type->UID = u"{T}"_s;
    type->Name = u"Invoices"_s;
    workspace->BatchTypes.Add(type, true);
    // Makes the batch the active one, which the check of the current type further down relies on.
    workspace->SelectItem(batch, false, false);
    CUndoStack& stack = workspace->UndoStack;

    // Setting the values the batch already has leaves no undo step. A name schema passed along
    // with an unchanged type is not taken over either.
    batch->SetPriority(ItemPriority::Normal);
    batch->ChangeType(batch->GetTypeUID(true), nullptr, u"ignored"_s);
    EXPECT_FALSE(stack.CanUndo());
    EXPECT_TRUE(batch->GetNameSchema().isEmpty());

    batch->SetPriority(ItemPriority::High);
    CRegistrationParams params;
    params.SetSize(1);
    params[0].Name = u"Customer"_s;
    // Type, registration parameters and name schema change in one call and form one undo step.
    batch->ChangeType(u"{T}"_s, &params, u"<R:1>"_s);
    EXPECT_EQ(batch->GetTypeUID(false), u"{T}"_s);
    EXPECT_EQ(batch->RegistrationParameters->GetSize(), 1);
    EXPECT_EQ(batch->GetNameSchema(), u"<R:1>"_s);
    // The active batch's type becomes the current one.
    EXPECT_EQ(workspace->GetCurrentBatchTypeUID(), u"{T}"_s);

    // Steps come off in reverse order: this one takes back the type with its parameters and
    // schema, the next one the priority.
    stack.Undo();
    EXPECT_TRUE(batch->GetTypeUID(true).isEmpty());
    EXPECT_TRUE(batch->RegistrationParameters->IsEmpty());
    EXPECT_TRUE(batch->GetNameSchema().isEmpty());
    stack.Undo();
    EXPECT_EQ(batch->GetPriority(), ItemPriority::Normal);
    EXPECT_EQ(Selection(), QStringList{batch->GetName()});
    stack.Redo();
    stack.Redo();
    EXPECT_EQ(batch->GetPriority(), ItemPriority::High);
    EXPECT_EQ(batch->GetTypeUID(false), u"{T}"_s);

    // An exporting batch refuses both changes, so the priority that the redo restored must remain.
    batch->SetExportStage(ExportStage::Process);
    EXPECT_THROW(batch->SetPriority(ItemPriority::Low), CCheckException);
    EXPECT_THROW(batch->ChangeType({}, nullptr, {}), CCheckException);
    EXPECT_EQ(batch->GetPriority(), ItemPriority::High);
}
