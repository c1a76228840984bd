#include "Shell/ClipboardCommands.h"
#include "Shell/ItemEditCommands.h"
#include "Shell/WorkspaceCommandState.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/Items/WorkspaceItemPtrArray.h"
#include "Workspace/PageTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// A batch "Mail" with a document "Letter" of three pages, a loose page and a document "Note" of one page;
// a second batch "Other" with a loose page.
class EditCommandsTest : public PageImageTest
{
protected:
    void SetUp() override
    {
        PageImageTest::SetUp();
        letter = NewDocument(batch, u"Letter"_s);
        for (int i = 0; i < 3; ++i)
            letterPages.Add(NewImagePage(Pattern(Image::CT_BlackWhite, 20, 20), letter));
        loose = NewImagePage(Pattern(Image::CT_BlackWhite, 20, 20), batch);
        note = NewDocument(batch, u"Note"_s);
        notePage = NewImagePage(Pattern(Image::CT_BlackWhite, 20, 20), note);
        other = NewBatch(u"Other"_s);
        otherPage = NewImagePage(Pattern(Image::CT_BlackWhite, 20, 20), other);
    }

    void Select(const CWorkspaceItemArray& items)
    {
        workspace->ClearSelection();
        for (int32_t i = 0; i < items.GetSize(); ++i)
            workspace->SelectItem(items[i], i > 0, false);
    }

    // The tree below the item: documents in brackets, pages by image id.
    static QString Shape(const CWorkspaceItem* of)
    {
        QStringList parts;
        for (CWorkspaceItem* item = of->First(); item; item = item->Next()) {
            if (item->GetType() == ItemType::Page)
                parts << QString::number(CheckedCast<CPage>(item)->Id);
            else
                parts << item->GetName() + u'(' + Shape(item) + u')';
        }
        return parts.join(u' ');
    }

    QStringList SelectedNames() const
    {
        CWorkspaceItemArray items;
        workspace->GetSelection(items);
        QStringList names;
        for (const CWorkspaceItem* item : items)
            names << item->GetName();
        return names;
    }

    CCommandState State() const
    {
        CCommandState state;
        ReadWorkspaceCommandState(*workspace, false, state);
        return state;
    }

    CFakeEventScriptRunner scripts;
    RecordingWarningSink warnings;
    CDocument* letter = nullptr;
    CWorkspaceItemArray letterPages;
    CPage* loose = nullptr;
    CDocument* note = nullptr;
    CPage* notePage = nullptr;
    CBatch* other = nullptr;
    CPage* otherPage = nullptr;
};
} // namespace

// Pages and files go into batches and documents, documents into batches, the rest after the target; a
// target shown closed takes them after its last child.
TEST_F(EditCommandsTest, InsertPlaceFollowsTheTarget)
{
    const struct
    {
        const char* name;
        CWorkspaceItem* target;
        int32_t kind;
        bool open;
        CItemsPlace place;
    } cases[] = {
        {"pages into a batch", batch, ItemType::Page, true, {batch, true}},
        {"pages after a closed batch's last child", batch, ItemType::Page, false, {note, false}},
        {"pages into a document", letter, ItemType::Page, true, {letter, true}},
        {"pages after a closed document's last page", letter, ItemType::Page, false, {letterPages[2], false}},
        {"pages after a page", letterPages[1], ItemType::Page, false, {letterPages[1], false}},
        {"documents into a batch", batch, ItemType::Document, true, {batch, true}},
        {"documents after a document", letter, ItemType::Document, false, {letter, false}},
        {"documents after a loose page", loose, ItemType::Document, true, {loose, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideInsertPlace(c.target, c.kind, c.open), c.place) << c.name;
    CBatch* empty = NewBatch(u"Empty"_s);
    EXPECT_EQ(DecideInsertPlace(empty, ItemType::Page, false), (CItemsPlace{empty, true}));
}

// A new document is offered for consecutive sibling pages that are not all of their document.
TEST_F(EditCommandsTest, NewDocumentNeedsARunOfPages)
{
    workspace->SetActiveBatch(batch);
    const struct
    {
        const char* name;
        CWorkspaceItemArray pages;
        bool enabled;
    } cases[] = {
        {"first two of three", {letterPages[0], letterPages[1]}, true},
        {"last one", {letterPages[2]}, true},
        {"all three", {letterPages[0], letterPages[1], letterPages[2]}, false},
        {"a gap", {letterPages[0], letterPages[2]}, false},
        {"the only page", {notePage}, false},
        {"a loose page", {loose}, true},
    };
    for (const auto& c : cases) {
        Select(c.pages);
        workspace->SetActiveBatch(batch);
        EXPECT_EQ(IsCommandEnabled(Command::NewDocument, State()), c.enabled) << c.name;
    }
    EXPECT_THROW(ArePagesConsecutive({}), CInternalError);

    Select({letterPages[1], letterPages[2]});
    CDocument* made = MakeDocumentOfSelection(*workspace);
    ASSERT_TRUE(made);
    EXPECT_EQ(SelectedNames(), QStringList{made->GetName()});
    EXPECT_EQ(letter->First(), letterPages[0]);
    EXPECT_EQ(letter->Last(), letterPages[0]);
}

// Deleting asks first: No changes nothing and runs no script; Yes removes the pages and the documents they
// leave empty, or whole batches; a locked item refuses before the question.
TEST_F(EditCommandsTest, DeleteAsksAndRemoves)
{
    const QString before = Shape(batch);
    Select({notePage, loose});
    callback.yesNoAnswers = {false};
    EXPECT_FALSE(DeleteSelectedItems(*workspace));
    EXPECT_EQ(Shape(batch), before);
    EXPECT_TRUE(scripts.runs.isEmpty());
    EXPECT_EQ(callback.questions, QStringList{Messages::Text(u"MSG_PY_DELETE_SELECTED_ITEMS_PROMPT"_s)});

    callback.yesNoAnswers = {true};
    {
        CUndoGroupGuard group(workspace->UndoStack);
        EXPECT_TRUE(DeleteSelectedItems(*workspace));
    }
    EXPECT_EQ(batch->GetDocumentCount(), 1);
    EXPECT_EQ(batch->GetPageCount(), 3);
    workspace->UndoStack.Undo();
    EXPECT_EQ(Shape(batch), before);

    // A refusing script keeps the items.
    scripts.failures[ScriptEvent::OnBatchItemDeleting] = u"no"_s;
    Select({other});
    callback.yesNoAnswers = {true};
    EXPECT_FALSE(DeleteSelectedItems(*workspace));
    EXPECT_EQ(workspace->GetBatchCount(), 2);
    scripts.failures.clear();
    callback.yesNoAnswers = {true};
    EXPECT_TRUE(DeleteSelectedItems(*workspace));
    EXPECT_EQ(workspace->GetBatchCount(), 1);

    callback.questions.clear();
    Select({letterPages[0]});
    const CWorkspaceItemPtrArray lock(letterPages[0]);
    try {
        DeleteSelectedItems(*workspace);
        ADD_FAILURE();
    } catch (const CCheckException& error) {
        EXPECT_EQ(error.MessageId(), u"ERR_PY_REMOVING_LOCKED_ITEMS"_s);
    }
    EXPECT_TRUE(callback.questions.isEmpty());
}

// Dissolving puts each document's pages where the document stood; one undo brings the documents back.
TEST_F(EditCommandsTest, DissolvingLeavesThePagesInPlace)
{
    const QString before = Shape(batch);
    const auto id = [](CWorkspaceItem* page) { return QString::number(CheckedCast<CPage>(page)->Id); };
    Select({letter, note});
    {
        CUndoGroupGuard group(workspace->UndoStack);
        EXPECT_TRUE(DissolveSelectedDocuments(*workspace));
    }
    EXPECT_EQ(
        Shape(batch),
        QStringList({id(letterPages[0]), id(letterPages[1]), id(letterPages[2]), id(loose), id(notePage)}).join(u' '));
    EXPECT_EQ(batch->GetDocumentCount(), 0);
    workspace->UndoStack.Undo();
    EXPECT_EQ(Shape(batch), before);
}

// Copy, paste, paste again copies twice and keeps the marks; cut, paste moves once and clears them, so
// paste is no longer offered; documents pasted on a loose page go after it.
TEST_F(EditCommandsTest, PasteCopiesOrMovesTheMarkedItems)
{
    workspace->SetActiveBatch(batch);
    Select({notePage});
    workspace->CopySelection();
    Select({other});
    for (int i = 0; i < 2; ++i)
        PasteMarkedItems(*workspace, other);
    EXPECT_EQ(other->GetPageCount(), 3);
    EXPECT_EQ(workspace->GetClipboardMarkCount(), 1);

    Select({letterPages[0], letterPages[1]});
    workspace->CutSelection();
    Select({otherPage});
    PasteMarkedItems(*workspace, otherPage);
    EXPECT_EQ(other->GetPageCount(), 5);
    EXPECT_EQ(CheckedCast<CPage>(otherPage->Next())->Id, CheckedCast<CPage>(letterPages[0])->Id);
    EXPECT_EQ(letter->First(), letterPages[2]);
    EXPECT_EQ(workspace->GetClipboardMarkCount(), 0);
    Select({otherPage});
    EXPECT_FALSE(IsCommandEnabled(Command::EditPaste, State()));

    Select({note});
    workspace->CutSelection();
    Select({loose});
    EXPECT_TRUE(IsCommandEnabled(Command::EditPaste, State()));
    Select({letterPages[2]});
    EXPECT_FALSE(IsCommandEnabled(Command::EditPaste, State()));
    PasteMarkedItems(*workspace, loose);
    EXPECT_EQ(loose->Next(), note);

    // A cut item in use refuses the paste before anything changes.
    Select({loose});
    workspace->CutSelection();
    const CWorkspaceItemPtrArray lock(loose);
    EXPECT_THROW(PasteMarkedItems(*workspace, other), CCheckException);
    EXPECT_EQ(loose->GetBatch(), batch);
}

// Image files on the clipboard become pages at the target, in the order of their names; folders are
// passed over.
TEST_F(EditCommandsTest, PastedFilesBecomePages)
{
    const QString b = Path(u"b.tif"_s);
    const QString a = Path(u"a.tif"_s);
    WriteImages(b, {Pattern(Image::CT_BlackWhite, 20, 30)});
    WriteImages(a, {Pattern(Image::CT_BlackWhite, 20, 10)});
    QDir().mkpath(Path(u"folder"_s));
    EXPECT_FALSE(PasteImageFiles(*workspace, letter, {Path(u"folder"_s)}));
    ASSERT_TRUE(PasteImageFiles(*workspace, letter, {b, Path(u"folder"_s), a}));
    ASSERT_EQ(batch->GetPageCount(), 7);
    EXPECT_EQ(CheckedCast<CPage>(letter->First())->SourceInfo->SourceFile, u"a.tif"_s);
    EXPECT_EQ(CheckedCast<CPage>(letter->First()->Next())->SourceInfo->SourceFile, u"b.tif"_s);
}

// Select all widens the selection level by level.
TEST_F(EditCommandsTest, SelectAllTakesTheLevelBeingWorkedOn)
{
    const auto names = [](std::initializer_list<CWorkspaceItem*> items) {
        QStringList list;
        for (const CWorkspaceItem* item : items)
            list << item->GetName();
        return list;
    };
    const struct
    {
        const char* name;
        CWorkspaceItemArray selected;
        CSelectAllView view;
        QStringList expected;
    } cases[] = {
        {"nothing: the batches", {}, {}, names({batch, other})},
        {"batches, page view without focus", {batch}, {true, true, false}, names({batch, other})},
        {"one page of three: the document's pages",
         {letterPages[1]},
         {},
         names({letterPages[0], letterPages[1], letterPages[2]})},
        {"all pages of the document: the batch's pages",
         {letterPages[0], letterPages[1], letterPages[2]},
         {},
         names({letterPages[0], letterPages[1], letterPages[2], loose, notePage})},
        {"a batch in the focused page view: its pages",
         {batch},
         {true, true, true},
         names({letterPages[0], letterPages[1], letterPages[2], loose, notePage})},
        {"documents: the documents", {note}, {}, names({letter, note})},
    };
    for (const auto& c : cases) {
        Select(c.selected);
        workspace->SetActiveBatch(batch);
        SelectAllItems(*workspace, c.view);
        EXPECT_EQ(SelectedNames(), c.expected) << c.name;
    }

    // The tree shows the batches of rescan tasks: those are the batches.
    callback.rescanTabActive = true;
    other->QVTaskID = 3;
    workspace->ClearSelection();
    SelectAllItems(*workspace, {});
    EXPECT_EQ(SelectedNames(), names({other}));
}
