/*
 * Checks how pages and documents are copied within and between batches: which file a copy takes,
 * what it inherits, what the operator is asked when a page fails, and which events and undo steps
 * result. The fixture opens a workspace on a fake callback and builds a batch of documents A and B
 * and loose pages l1 and l2. Tests queue the operator's answers before the command, then compare
 * the layout, written as one string of labels, and the questions the callback recorded. Table
 * tests call Restart before each case, so that none sees the pages or files of another.
 */
#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/MovesTestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
// The setup of MovesTest is bypassed because the workspace must be created with this fixture's own
// callback. Assigning a fresh fake to the member clears old answers and questions while its
// address, which the workspace is given, stays the same.
class InsertPagesTest : public MovesTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        answering = CFakeWorkspaceCallback();
        workspace = std::make_unique<CWorkspace>(&answering);
        workspace->Open();
        batch = NewBatch(u"Mail"_s);
        BuildLayout();
    }

    // Copies the items after the target page or into the target, as one command.
    CWorkspaceItem* Copy(const QStringList& labels, const QString& target, bool inside)
    {
        // The command moves place on from the target to the last item it inserted, so the caller
        // gets the copy back, or the target itself if nothing was copied. The final false means
        // the copy is not made for a script, so the copies become the selection.
        CWorkspaceItem* place = Item(target);
        workspace->InsertPages(Items(labels), place, inside, false);
        return place;
    }

    // The page's processed image cannot be read: a folder stands where its file should be.
    void Break(const QString& label)
    {
        // With its processed file unreadable the page's label turns to "?", and that is how tests
        // must look it up afterwards.
        const QString path = GetWorkspaceItemFilePath(CheckedCast<CPage>(Item(label))->Id, PageFileProcessed);
        QFile::remove(path);
        QDir().mkpath(path);
    }

    // Takes the identifier because a broken page can no longer be found by its label. The folder
    // has to go before a file can be written under the same path, and the label is written as the
    // file's content, which makes it readable in layouts again.
    static void Repair(int32_t id, const QString& label)
    {
        const QString path = GetWorkspaceItemFilePath(id, PageFileProcessed);
        QDir(path).removeRecursively();
        WriteFile(path, label.toUtf8());
    }

    int32_t PageCount() const
    {
        int32_t count = 0;
        for (CWorkspaceItem* top = workspace->First(); top; top = top->Next())
            count += CheckedCast<CBatch>(top)->GetPageCount();
        return count;
    }

    CFakeWorkspaceCallback answering;
};
} // namespace

// The order of preference is processed, plain, raw. A page with none of the three is passed over
// silently: no page is made, place stays on the source and the operator is not asked.
TEST_F(InsertPagesTest, ACopyTakesTheBestFileThePageHas)
{
    struct Case
    {
        const char* what;
        QList<TPageFileKind> files;
        TPageFileKind copied;
        bool made;
    };
    const Case cases[] = {
        {"processed, plain and raw image", {PageFileProcessed, PageFileImage, PageFileRaw}, PageFileProcessed, true},
        {"plain and raw image", {PageFileImage, PageFileRaw}, PageFileImage, true},
        {"raw image only", {PageFileRaw}, PageFileRaw, true},
        {"no image at all", {}, PageFileRaw, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        CPage* source = NewPage(batch);
        source->RawId = workspace->AllocateRawImageID(1);
        source->RawIndex = 2;
        // Raw files are stored under the raw identifier, which pages can share, the other kinds
        // under the page's own.
        for (const TPageFileKind kind : c.files)
            WriteFile(GetWorkspaceItemFilePath(kind == PageFileRaw ? source->RawId : source->Id, kind), "x");
        const int32_t pagesBefore = PageCount();

        CWorkspaceItem* place = source;
        workspace->InsertPages({source}, place, false, false);
        ASSERT_EQ(PageCount(), pagesBefore + (c.made ? 1 : 0));
        if (!c.made) {
            EXPECT_EQ(place, source);
            EXPECT_TRUE(answering.questions.isEmpty());
            continue;
        }
        const CPage* copy = CheckedCast<CPage>(place);
        ASSERT_EQ(copy->Prev(), source);
        // Exactly the chosen kind may exist for the copy. With a processed and a plain image at
        // the source, the plain one is not copied along; for a raw copy neither exists.
        for (const TPageFileKind kind : {PageFileProcessed, PageFileImage}) {
            EXPECT_EQ(QFile::exists(GetWorkspaceItemFilePath(copy->Id, kind)), kind == c.copied)
                << "page file kind " << kind;
        }
        if (c.copied == PageFileRaw) {
            EXPECT_NE(copy->RawId, source->RawId);
            EXPECT_EQ(copy->RawIndex, 2);
            EXPECT_EQ(ReadFile(GetWorkspaceItemFilePath(copy->RawId, PageFileRaw)), "x");
        } else {
            // A copy made from a processed or plain image gives up the link to the raw file,
            // although the source still has one.
            EXPECT_EQ(copy->RawId, -1);
        }
        EXPECT_EQ(SelectedLabels(), QStringList{Label(copy)});
    }
}

TEST_F(InsertPagesTest, PagesOfOneRawFileCopiedTogetherShareOneNewRawFile)
{
    const int32_t raw = workspace->AllocateRawImageID(3);
    WriteFile(GetWorkspaceItemFilePath(raw, PageFileRaw), "multi");
    CWorkspaceItemArray sources;
    for (int32_t index = 0; index < 3; ++index) {
        CPage* page = NewPage(batch);
        page->RawId = raw;
        page->RawIndex = index;
        sources.Add(page);
    }
    CWorkspaceItem* place = batch;
    workspace->InsertPages(sources, place, true, false);

    QList<int32_t> rawIds;
    QList<int32_t> rawIndexes;
    // Copies put into the batch itself go to its front, so the walk ends at document A and does
    // not reach the sources, which were added at the end.
    for (CWorkspaceItem* item = batch->First(); item && item->GetType() == ItemType::Page; item = item->Next()) {
        rawIds << CheckedCast<CPage>(item)->RawId;
        rawIndexes << CheckedCast<CPage>(item)->RawIndex;
    }
    ASSERT_EQ(rawIds.size(), 3);
    EXPECT_NE(rawIds[0], raw);
    EXPECT_EQ(rawIds, QList<int32_t>(3, rawIds[0]));
    EXPECT_EQ(rawIndexes, (QList<int32_t>{0, 1, 2}));
    // One reference for each copy, counted on the new file and not on the source's.
    EXPECT_EQ(workspace->GetRawImageIDs().GetReferences(rawIds[0]), 3);
    EXPECT_EQ(ReadFile(GetWorkspaceItemFilePath(rawIds[0], PageFileRaw)), "multi");
    EXPECT_EQ(place, batch->First()->Next()->Next());
}

TEST_F(InsertPagesTest, ADocumentCopyTakesTheParametersOfTheTargetType)
{
    auto* type = new CBatchType;
    type->UID = u"{T}"_s;
    type->DocumentRegistrationParameters.SetSize(1);
    type->DocumentRegistrationParameters[0].Name = u"Customer"_s;
    workspace->BatchTypes.Add(type, true);
    CBatch* invoices = NewTypedBatch(u"Invoices 1"_s, u"{T}"_s);
    CDocument* a = CheckedCast<CDocument>(Item(u"A"_s));
    // The size has to be set first, as the next two changes write to element 0.
    a->RegistrationParameters.Change([&](auto& v) { v.SetSize(1); });
    a->RegistrationParameters.Change([&](auto& v) { v[0].Name = u"Account"_s; });
    a->RegistrationParameters.Change([&](auto& v) { v[0].Value = u"7"_s; });
    a->SetPriority(ItemPriority::High);

    CWorkspaceItem* place = invoices;
    workspace->InsertPages({a}, place, true, false);
    // The name A is still free in this batch, so the copy keeps it; in its own batch below it
    // becomes "A 1".
    EXPECT_EQ(Layout(invoices), u"A[a1 a2 a3]"_s);
    const CDocument* foreign = CheckedCast<CDocument>(invoices->First());
    EXPECT_EQ(place, foreign);
    ASSERT_EQ(foreign->RegistrationParameters->GetSize(), 1);
    EXPECT_EQ(foreign->RegistrationParameters[0].Name, u"Customer"_s);
    EXPECT_EQ(foreign->GetPriority(), ItemPriority::High);

    // Within the type the values stay, and the name is made free in the batch.
    place = Item(u"B"_s);
    workspace->InsertPages({a}, place, false, false);
    EXPECT_EQ(Layout(), u"A[a1 a2 a3] B[b1 b2] A 1[a1 a2 a3] l1 l2"_s);
    const CDocument* local = CheckedCast<CDocument>(place);
    ASSERT_EQ(local->RegistrationParameters->GetSize(), 1);
    EXPECT_EQ(local->RegistrationParameters[0].Value, u"7"_s);
    EXPECT_EQ(SelectedLabels(), QStringList{u"A 1"_s});
    ExpectConsistent();

    // One command, one step of undo.
    workspace->UndoStack.Undo();
    EXPECT_EQ(Layout(), u"A[a1 a2 a3] B[b1 b2] l1 l2"_s);
    ExpectConsistent();
}

// An unchanged server page (modification number 0) is refused with a question, and Ignore leaves
// the batch as it was. With number 2 the page is copied without asking, and the queued answer
// stays unused.
TEST_F(InsertPagesTest, AServerPageIsCopiedOnlyOnceChangedHereAndTheCopyIsNotBoundToTheServer)
{
    for (const int32_t modification : {0, 2}) {
        SCOPED_TRACE(modification);
        Restart();
        CPage* page = CheckedCast<CPage>(Item(u"l1"_s));
        page->QVPageID = 77;
        page->ModificationNumber = modification;
        answering.answers = {AbortRetryIgnore::Ignore};
        Copy({u"l1"_s}, u"l2"_s, false);
        if (modification == 0) {
            EXPECT_EQ(Layout(), u"A[a1 a2 a3] B[b1 b2] l1 l2"_s);
            ASSERT_EQ(answering.questions.size(), 1);
            EXPECT_TRUE(answering.questions[0].contains(CCheckException(u"ERR_PY_COPY_QV_PAGE"_s).GetMessage()));
        } else {
            EXPECT_EQ(Layout(), u"A[a1 a2 a3] B[b1 b2] l1 l2 l1"_s);
            EXPECT_EQ(CheckedCast<CPage>(batch->Last())->QVPageID, -1);
            EXPECT_TRUE(answering.questions.isEmpty());
        }
    }
}

TEST_F(InsertPagesTest, APageThatCannotBeCopiedIsPutToTheOperator)
{
    struct Case
    {
        const char* what;
        QList<int32_t> answers;
        bool repairWhileAsking;
        QString after;
        int32_t questions;
    };
    // Abort on a page that stands by itself in the list also drops the items after it, so l1 is
    // not copied; Ignore drops just the failing page.
    const QString before = u"A[a1 a2 a3] B[b1 b2] l1 l2"_s;
    const Case cases[] = {
        {"abort", {AbortRetryIgnore::Abort}, false, before, 1},
        {"ignore", {AbortRetryIgnore::Ignore}, false, before + u" l1"_s, 1},
        {"retry, still failing, ignore",
         {AbortRetryIgnore::Retry, AbortRetryIgnore::Ignore},
         false,
         before + u" l1"_s,
         2},
        {"retry after the file was repaired", {AbortRetryIgnore::Retry}, true, before + u" a2 l1"_s, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        // Read before the page is broken, while the label a2 still finds it.
        const int32_t brokenId = CheckedCast<CPage>(Item(u"a2"_s))->Id;
        Break(u"a2"_s);
        const QString before2 = Layout();
        answering.answers = c.answers;
        if (c.repairWhileAsking)
            answering.onQuestion = [brokenId] { Repair(brokenId, u"a2"_s); };
        const int32_t idsBefore = workspace->GetPageIDs().GetCount();
        const int32_t pagesBefore = PageCount();

        Copy({u"?"_s, u"l1"_s}, u"l2"_s, false);

        // The source page itself also shows as "?" unless it was repaired, so the expected text
        // "A[a1 a2 a3]" becomes "A[a1 ? a3]".
        QString expected = c.after;
        if (!c.repairWhileAsking)
            expected.replace(u"a2"_s, u"?"_s);
        EXPECT_EQ(Layout(), expected);
        ASSERT_EQ(answering.questions.size(), c.questions);
        EXPECT_TRUE(
            answering.questions[0].startsWith(Messages::Format(u"MSG_PY_FAIL_IMAGE_PROCESSING"_s, {u"Page 2"_s, {}})));
        // No identifier or file is left behind by a failed copy.
        EXPECT_EQ(workspace->GetPageIDs().GetCount() - idsBefore, PageCount() - pagesBefore);
        ExpectConsistent();
        if (workspace->UndoStack.CanUndo())
            workspace->UndoStack.Undo();
        // Undo takes back the copies but not the repair on disk, so the repaired case returns to
        // the layout with a2 and the others to the one with "?".
        EXPECT_EQ(Layout(), c.repairWhileAsking ? before : before2);
        answering.onQuestion = nullptr;
        answering.questions.clear();
    }
}

// Inside a document, Abort ends just that document's copy: a1 and a2, copied before a3 failed,
// stay in "A 1", and l1 still follows. The question names the document A, not the page.
TEST_F(InsertPagesTest, AbortInsideADocumentSkipsItsOtherPagesButNotTheNextItem)
{
    Break(u"a3"_s);
    answering.answers = {AbortRetryIgnore::Abort};
    CWorkspaceItem* place = Copy({u"A"_s, u"l1"_s}, u"l2"_s, false);
    EXPECT_EQ(Layout(), u"A[a1 a2 ?] B[b1 b2] l1 l2 A 1[a1 a2] l1"_s);
    EXPECT_EQ(place, batch->Last());
    ASSERT_EQ(answering.questions.size(), 1);
    EXPECT_TRUE(answering.questions[0].startsWith(Messages::Format(u"MSG_PY_FAIL_IMAGE_PROCESSING"_s, {u"A"_s, {}})));
    ExpectConsistent();
}

// Five events are expected: one for the document, three for its pages a1 to a3 and one for l1,
// with the document's coming before its pages'.
TEST_F(InsertPagesTest, CopiesRaiseTheCreationEventsAndMovesNone)
{
    CFakeEventScripts scripts;
    CWorkspaceItem* place = Item(u"l2"_s);
    workspace->InsertPages(Items({u"A"_s, u"l1"_s}), place, false, true);
    EXPECT_EQ(scripts.events,
              (QList<int32_t>{ScriptEvent::OnDocumentCreated, ScriptEvent::OnPageAdded, ScriptEvent::OnPageAdded,
                              ScriptEvent::OnPageAdded, ScriptEvent::OnPageAdded}));
    // A copy for a script leaves the selection alone.
    EXPECT_TRUE(SelectedLabels().isEmpty());

    scripts.events.clear();
    CUndoGroupGuard group(workspace->UndoStack);
    ASSERT_TRUE(workspace->MoveItems(Items({u"B"_s}), batch, true, false));
    EXPECT_TRUE(scripts.events.isEmpty());
}

// The script removes the copy of a2 from within the event raised for it, while the command still
// has a3 to copy. The removal belongs to the same undo step as the copy: one Undo restores the old
// layout, and one Redo leads to a1 and a3 without a2.
TEST_F(InsertPagesTest, AScriptThatRemovesACopiedPageLetsTheCopyGoOn)
{
    CFakeEventScripts scripts;
    scripts.action = [this](int32_t event, const CWorkspaceItemArray& items) {
        if (event == ScriptEvent::OnPageAdded && Label(items[0]) == u"a2"_s)
            items[0]->GetBatch()->RemoveItems(items, true);
    };
    const QString before = Layout();
    Copy({u"A"_s}, u"l2"_s, false);
    EXPECT_EQ(Layout(), before + u" A 1[a1 a3]"_s);
    ExpectConsistent();
    workspace->UndoStack.Undo();
    EXPECT_EQ(Layout(), before);
    workspace->UndoStack.Redo();
    EXPECT_EQ(Layout(), before + u" A 1[a1 a3]"_s);
    ExpectConsistent();
}
