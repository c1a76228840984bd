/*
 * Checks that changes to a batch can be undone and redone without losing items, their identifiers,
 * their files or the selection. Each test builds a small tree of documents and pages, changes it
 * through the batch or the workspace, and then moves back and forth on the workspace's undo stack.
 * The tree is compared as text, such as "D1[p0] D5[p4]", where brackets hold the pages of a
 * document and loose pages stand alone. Files on disk are checked as well, since they may go only
 * when no event can bring their items back.
 */
#include "Platform/Objects/Exceptions.h"
#include "Workspace/Edits/BatchEvents.h"
#include "Workspace/EditsTestSupport.h"
#include "Workspace/Scripts/ScriptWorkspace.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// A script object whose notification of added items fails while it is armed.
class CFailingScriptObject : public CScriptWorkspace
{
public:
    void OnItemRemoving(CWorkspaceItem*) override {}
    void OnItemDeleted(CWorkspaceItem*) override {}
    void OnItemAdded(CWorkspaceItem*) override
    {
        // Raised only while items are being added, so a removal passes and the undo that puts the
        // items back is what fails.
        if (armed)
            GenerateCheck(u"ERR_PY_FROM_STRING"_s, u"script object failed"_s);
    }
    void OnItemModified(CWorkspaceItem*) override {}
    void OnClosing() override {}

    // Starts off, so that registering the object and the first removal run undisturbed.
    bool armed = false;
};

class BatchUndoEventsTest : public EditsTest
{
protected:
    // Counts the pages from 0 through the whole batch, across documents and loose pages. The
    // result follows the order of the given indexes, so {2, 1} yields the later page first. Each
    // index must be lower than the number of pages.
    CWorkspaceItemArray PagesAt(const QList<int>& indexes) const
    {
        CWorkspaceItemArray pages;
        for (int index : indexes) {
            CWorkspaceItem* page = batch->GetFirstPage();
            for (int i = 0; i < index; ++i)
                page = batch->GetNextPage(page);
            pages.Add(page);
        }
        return pages;
    }

    // The walk starts after the batch, so its own key is not included. Comparing two such lists
    // checks both the order and the identity of the items, which the text of the tree alone does
    // not.
    QList<CWorkspaceItemKey> Keys() const
    {
        QList<CWorkspaceItemKey> keys;
        for (CWorkspaceItem* item = batch->GetNextItem(batch); item; item = batch->GetNextItem(item))
            keys.append(item->GetItemKey());
        return keys;
    }
};
} // namespace

TEST_F(BatchUndoEventsTest, RemovedDocumentsComeBackInPlaceWithTheirPagesAndIdentifiers)
{
    for (const QString& name : {u"D1"_s, u"D2"_s, u"D3"_s, u"D4"_s, u"D5"_s})
        NewPageWithFile(NewDocument(batch, name));
    const QString before = Tree(batch);
    const QList<CWorkspaceItemKey> keys = Keys();
    // D2, D3 and D4, a run with a neighbour left on either side.
    CWorkspaceItemArray middle{batch->First()->Next(), batch->First()->Next()->Next(),
                               batch->First()->Next()->Next()->Next()};
    CUndoStack& stack = workspace->UndoStack;

    batch->RemoveItems(middle, false);
    EXPECT_EQ(Tree(batch), u"D1[p0] D5[p4]"_s);
    EXPECT_EQ(batch->GetDocumentCount(), 2);
    // The second round shows that the same event can be undone and redone repeatedly with the same
    // result.
    for (int round = 0; round < 2; ++round) {
        stack.Undo();
        EXPECT_EQ(Tree(batch), before);
        EXPECT_EQ(Keys(), keys);
        // The restored documents join the neighbour that the removal selected.
        EXPECT_EQ(Selection(), (QStringList{u"D2"_s, u"D3"_s, u"D4"_s, u"D5"_s}));
        EXPECT_EQ(batch->GetDocumentCount(), 5);
        stack.Redo();
        EXPECT_EQ(Tree(batch), u"D1[p0] D5[p4]"_s);
    }
}

TEST_F(BatchUndoEventsTest, RemovedPagesComeBackWhereTheyWere)
{
    // The indexes refer to the tree A[p0 p1 p2] p3 B[p4]. Removing 2 and 4, for example, takes the
    // last page of A and the only page of B, which stays as an empty document: A[p0 p1] p3 B[].
    const struct
    {
        const char* what;
        QList<int> removed;
        QString after;
    } cases[] = {
        {"the first page of a document", {0}, u"A[p1 p2] p3 B[p4]"_s},
        {"a run at the end of a document", {1, 2}, u"A[p0] p3 B[p4]"_s},
        {"a loose page", {3}, u"A[p0 p1 p2] B[p4]"_s},
        {"pages of two documents", {2, 4}, u"A[p0 p1] p3 B[]"_s},
        {"every page before a document", {0, 1, 2, 3}, u"A[] B[p4]"_s},
        {"a run given last first", {2, 1}, u"A[p0] p3 B[p4]"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case expects the page names to begin at p0 again, so each one starts afresh.
        Restart();
        CDocument* a = NewDocument(batch, u"A"_s);
        for (int i = 0; i < 3; ++i)
            NewPageWithFile(a);
        NewPageWithFile(batch);
        NewPageWithFile(NewDocument(batch, u"B"_s));
        const QList<CWorkspaceItemKey> keys = Keys();
        const CWorkspaceItemArray removed = PagesAt(c.removed);
        // The keys are noted before the removal. Afterwards the items are looked up by key, so the
        // check does not rely on pointers from before it.
        QList<CWorkspaceItemKey> removedKeys;
        for (const CWorkspaceItem* page : removed)
            removedKeys.append(page->GetItemKey());

        batch->RemoveItems(removed, false);
        EXPECT_EQ(Tree(batch), c.after);
        workspace->UndoStack.Undo();
        EXPECT_EQ(Tree(batch), u"A[p0 p1 p2] p3 B[p4]"_s);
        EXPECT_EQ(Keys(), keys);
        for (const CWorkspaceItemKey& key : removedKeys)
            EXPECT_TRUE(workspace->FindItem(key)->IsSelected());
    }
}

TEST_F(BatchUndoEventsTest, FilesStayWithTheEventThatCanBringThemBack)
{
    CDocument* document = NewDocument(batch, u"D"_s);
    const int32_t documentAttachment = NewAttachment(document, u"note"_s);
    // The raw image starts with three references, one for each of the pages that share it below.
    const int32_t raw = workspace->AllocateRawImageID(3);
    WriteFile(GetWorkspaceItemFilePath(raw, PageFileRaw));
    CPage* pages[] = {NewPageWithFile(document), NewPageWithFile(document), NewPageWithFile(batch)};
    for (CPage* page : pages)
        page->RawId = raw;
    // Copied now, because the checks go on after the pages have left the tree.
    const int32_t ids[] = {pages[0]->Id, pages[1]->Id, pages[2]->Id};
    const int32_t pageAttachment = NewAttachment(pages[2], u"scan"_s);
    CUndoStack& stack = workspace->UndoStack;
    // The order is: the files of the three pages, the shared raw image, the attachment of the
    // document and the attachment of the loose page. The expected lists below follow it.
    const auto filesExist = [&] {
        return QList<bool>{PageFileExists(ids[0]),
                           PageFileExists(ids[1]),
                           PageFileExists(ids[2]),
                           QFile::exists(GetWorkspaceItemFilePath(raw, PageFileRaw)),
                           QFile::exists(GetAttachmentFilePath(documentAttachment)),
                           QFile::exists(GetAttachmentFilePath(pageAttachment))};
    };
    const QList<bool> all{true, true, true, true, true, true};

    // Removed, brought back and removed again: nothing is lost on the way.
    batch->RemoveItems({document}, false);
    EXPECT_EQ(filesExist(), all);
    stack.Undo();
    ASSERT_EQ(Tree(batch), QString(u"D[p%1 p%2] p%3"_s).arg(ids[0]).arg(ids[1]).arg(ids[2]));
    EXPECT_EQ(static_cast<CDocument*>(batch->First())->AttachmentIDs->GetCount(), 1);
    stack.Redo();
    EXPECT_EQ(filesExist(), all);

    // A removal that was undone and whose redo is dropped leaves the page's files alone.
    batch->RemoveItems({batch->GetLastPage()}, false);
    stack.Undo();
    // Any new change drops the redo. The dropped event must not delete the files of a page that
    // its undo has put back into the tree.
    batch->SetPriority(ItemPriority::High);
    EXPECT_FALSE(stack.CanRedo());
    EXPECT_EQ(filesExist(), all);

    // Once no event can bring the document back its files go; the raw image keeps the reference of the
    // page that is left.
    stack.Clear();
    // The two pages of the document and its attachment are gone, while the loose page keeps its
    // file and its attachment.
    EXPECT_EQ(filesExist(), (QList<bool>{false, false, true, true, false, true}));
    // Of the three references, the two removed pages gave back one each, which leaves 1 and keeps
    // the file.
    EXPECT_EQ(workspace->GetRawImageIDs().GetReferences(raw), 1);
}

TEST_F(BatchUndoEventsTest, AnUndoThatFailsHalfWayKeepsTheFilesOfWhatItBroughtBack)
{
    CDocument* document = NewDocument(batch, u"D"_s);
    const int32_t attachment = NewAttachment(document, u"note"_s);
    CPage* first = NewPageWithFile(document);
    CPage* second = NewPageWithFile(document);
    const int32_t ids[] = {first->Id, second->Id};
    CUndoStack& stack = workspace->UndoStack;
    CFailingScriptObject object;
    workspace->RegisterScriptObject(&object);
    RecordingWarningSink warnings;

    // The pages are back in the tree when the notification fails.
    batch->RemoveItems({first, second}, false);
    // Armed only after the removal, so that the failure hits the undo.
    object.armed = true;
    // The error does not leave Undo; it ends up as a single warning.
    stack.Undo();
    EXPECT_EQ(warnings.warnings.size(), 1);
    EXPECT_EQ(Tree(batch), QString(u"D[p%1 p%2]"_s).arg(ids[0]).arg(ids[1]));
    // Trying again has nothing left to bring back.
    object.armed = false;
    // The pages must not be inserted a second time, and no further warning may appear.
    stack.Undo();
    EXPECT_EQ(warnings.warnings.size(), 1);
    EXPECT_EQ(Tree(batch), QString(u"D[p%1 p%2]"_s).arg(ids[0]).arg(ids[1]));
    // Dropping the events must not delete the files, because the pages they belong to are back in
    // the tree in spite of the failure.
    stack.Clear();
    EXPECT_TRUE(PageFileExists(ids[0]) && PageFileExists(ids[1]));

    // The same for the documents of a deleted batch.
    const int32_t batchId = batch->GetId();
    workspace->DeleteBatch(batch, false);
    object.armed = true;
    stack.Undo();
    EXPECT_EQ(warnings.warnings.size(), 2);
    object.armed = false;
    const CBatch* restored = workspace->FindBatchByID(batchId);
    ASSERT_TRUE(restored && restored->GetFirstDocument());
    EXPECT_EQ(restored->GetFirstDocument()->AttachmentIDs->GetCount(), 1);
    stack.Clear();
    EXPECT_TRUE(QFile::exists(GetAttachmentFilePath(attachment)));
    // The object lives on the stack of this test, so the workspace must let go of it before the
    // test ends.
    workspace->UnregisterScriptObject(&object);
}

TEST_F(BatchUndoEventsTest, QuietInsertionUndoesWithoutMovingTheSelection)
{
    CPage* kept = NewPageWithFile(batch);
    const int32_t added = AddPage(kept, false, true)->Id;
    // Selecting the old page gives the undo and the redo a known selection that they have to leave
    // alone.
    workspace->SelectItem(kept, false, false);
    workspace->UndoStack.Undo();
    EXPECT_EQ(batch->GetPageCount(), 1);
    EXPECT_EQ(Selection(), QStringList{kept->GetName()});
    // Redo brings it back without selecting it either.
    workspace->UndoStack.Redo();
    EXPECT_EQ(Tree(batch), QString(u"p%1 p%2"_s).arg(kept->Id).arg(added));
    EXPECT_EQ(Selection(), QStringList{kept->GetName()});

    // The undo of a plain insertion moves the selection to the neighbour.
    AddPage(kept, false);
    // With nothing selected, the one selected item found afterwards can only come from the undo.
    workspace->ClearSelection();
    workspace->UndoStack.Undo();
    EXPECT_EQ(Selection().size(), 1);
}

TEST_F(BatchUndoEventsTest, BatchFieldEventsPutTheValueBackAndSelectTheBatch)
{
    // The batch is named after its registration value.
    batch->RegistrationParameters.Change([&](auto& v) { v.SetSize(1); });
    batch->RegistrationParameters.Change([&](auto& v) { v[0].Value = u"Mail"_s; });
    // The second argument is a naming schema. "<R:1>" counts from 1 and means the value at index
    // 0, so MakeUniqueName turns the name from "x" into "Mail".
    batch->SetName(u"x"_s, u"<R:1>"_s);
    workspace->MakeUniqueName(batch);
    ASSERT_EQ(batch->GetName(), u"Mail"_s);
    // Drops the events of the preparation, so that the undo steps below meet only those of the
    // cases.
    workspace->UndoStack.Clear();
    CBatch* other = NewBatch(u"Other"_s);
    // Each case gives a change, a way to read the result, and the text expected before and after
    // it.
    const struct
    {
        const char* what;
        std::function<void()> change;
        std::function<QString()> value;
        QString before;
        QString after;
    } cases[] = {
        {"priority", [this] { batch->SetPriority(ItemPriority::Highest); },
         [this] { return QString::number(batch->GetPriority()); }, u"2"_s, u"4"_s},
        {"name", [this] { batch->SetName(u"Post"_s, {}); }, [this] { return batch->GetName(); }, u"Mail"_s, u"Post"_s},
        {"registration values: the name follows the schema",
         [this] {
             // The event is made while the batch still holds the old values, because these are
             // what the undo has to put back.
             workspace->UndoStack.AddEvent(new CBatchChangeRegParamsEvent(batch));
             batch->RegistrationParameters.Change([&](auto& v) { v[0].Value = u"Parcel"_s; });
             workspace->MakeUniqueName(batch);
         },
         [this] { return batch->RegistrationParameters[0].Value + u' ' + batch->GetName(); }, u"Mail Mail"_s,
         u"Parcel Parcel"_s},
    };
    CUndoStack& stack = workspace->UndoStack;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Another batch is selected before the change and again before the redo, so that finding
        // this batch selected proves that the event did it.
        workspace->SelectItem(other, false, false);
        {
            // Gathers all events of the change into one command, which a single Undo takes back.
            // The inner block ends the group before the stack is used.
            CUndoGroupGuard command(stack);
            c.change();
        }
        EXPECT_EQ(c.value(), c.after);
        stack.Undo();
        EXPECT_EQ(c.value(), c.before);
        EXPECT_EQ(Selection(), QStringList{batch->GetName()});
        workspace->SelectItem(other, false, false);
        stack.Redo();
        EXPECT_EQ(c.value(), c.after);
        EXPECT_EQ(Selection(), QStringList{batch->GetName()});
        // Restores the starting state for the next case. The name case also replaces the schema
        // with an empty one; the last case depends on "<R:1>" being back, or the name would not
        // follow the value to "Parcel".
        stack.Undo();
    }
}
