/*
 * Exercises the editable fields of a document: how changes are recorded, undone, redone and
 * refused, and which export marks and confirmations a change takes back. Each test starts with one
 * batch holding one document with one page. Edits go through the document's setters or the
 * workspace's notice of a modified item, and the results are read from the document, the undo
 * stack and the calls recorded by the callback. The batch's export stage is the switch that the
 * tests use to make edits and undo fail.
 */
#include "Platform/Objects/Exceptions.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/Edits/DocumentEvents.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
class DocumentTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        Open();
        batch = NewBatch(u"Mail"_s);
        document = NewDocument(batch, u"Letter"_s);
        page = NewPage(document);
        // Building the tree may already have notified the callback. Tests that compare the
        // recorded calls need to see only their own.
        callback.calls.clear();
    }

    CBatch* batch = nullptr;
    CDocument* document = nullptr;
    CPage* page = nullptr;
};
} // namespace

TEST_F(DocumentTest, UndoPutsEachFieldBackAndSelectsTheDocument)
{
    CUndoStack& stack = workspace->UndoStack;
    document->SetPriority(ItemPriority::High);
    document->SetBarcode(u"4711"_s);
    // The name and its schema are set by one call and form one undo group, so the three setters
    // give three groups. Undo takes them back in reverse order: name, barcode, priority.
    document->SetName(u"Post"_s, u"<B>"_s);
    EXPECT_TRUE(document->Modified);
    EXPECT_EQ(stack.GetUndoGroupCount(), 3);

    stack.Undo();
    EXPECT_EQ(document->GetName(), u"Letter"_s);
    EXPECT_EQ(document->GetNameSchema(), QString());
    // Nothing selected the document before, so both the selection and its notification come from
    // the undo.
    EXPECT_TRUE(document->IsSelected());
    EXPECT_EQ(callback.calls.last(), u"Selection!:Letter"_s);
    stack.Undo();
    EXPECT_EQ(document->GetBarcode(), QString());
    stack.Undo();
    EXPECT_EQ(document->GetPriority(), ItemPriority::Normal);

    while (stack.CanRedo())
        stack.Redo();
    EXPECT_EQ(document->GetPriority(), ItemPriority::High);
    EXPECT_EQ(document->GetBarcode(), u"4711"_s);
    EXPECT_EQ(document->GetName(), u"Post"_s);
    EXPECT_EQ(document->GetNameSchema(), u"<B>"_s);
}

TEST_F(DocumentTest, RegistrationValuesComeBackWithUndo)
{
    CRegistrationParam param;
    param.Name = u"No"_s;
    param.Value = u"1"_s;
    document->RegistrationParameters = {param};
    // The event is added while the value is still "1" and the change follows it. In the other
    // order, undo would have no old value to return to. The change itself records nothing, so redo
    // depends on this event too.
    workspace->UndoStack.AddEvent(new CDocumentChangeRegParamsEvent(document));
    document->RegistrationParameters.Change([&](auto& v) { v[0].Value = u"2"_s; });

    workspace->UndoStack.Undo();
    EXPECT_EQ(document->RegistrationParameters[0].Value, u"1"_s);
    workspace->UndoStack.Redo();
    EXPECT_EQ(document->RegistrationParameters[0].Value, u"2"_s);
}

TEST_F(DocumentTest, UnchangedValuesRecordNothing)
{
    // The name decides whether anything changes: with the same name the new schema is dropped as
    // well, and the schema read below is still empty.
    document->SetName(u"Letter"_s, u"new schema"_s);
    document->SetBarcode(QString());
    document->SetPriority(ItemPriority::Normal);
    EXPECT_FALSE(workspace->UndoStack.CanUndo());
    EXPECT_EQ(document->GetNameSchema(), QString());
    EXPECT_TRUE(callback.calls.isEmpty());
}

TEST_F(DocumentTest, RefusedEditsChangeNothing)
{
    const struct
    {
        // Printed with every failed expectation, since all cases share one document and one loop.
        const char* what;
        std::function<void()> prepare;
        std::function<void()> edit;
        const char* messageId;
    } cases[] = {
        {"rename a server document", [this] { document->QVDocumentID = 3; }, [this] { document->SetName(u"x"_s, {}); },
         "ERR_PY_RENAME_QV_ITEM"},
        {"rename while exporting", [this] { batch->SetExportStage(ExportStage::Process); },
         [this] { document->SetName(u"x"_s, {}); }, "ERR_PY_MODIFY_EXPORTING_BATCH"},
        {"priority while exporting", [this] { batch->SetExportStage(ExportStage::Process); },
         [this] { document->SetPriority(ItemPriority::Low); }, "ERR_PY_MODIFY_EXPORTING_BATCH"},
        {"barcode while exporting", [this] { batch->SetExportStage(ExportStage::Process); },
         [this] { document->SetBarcode(u"1"_s); }, "ERR_PY_MODIFY_EXPORTING_BATCH"},
    };
    // Each case brings the batch or the document into a refusing state, tries one edit, and checks
    // the message and that neither the fields nor the undo stack changed.
    for (const auto& c : cases) {
        c.prepare();
        try {
            c.edit();
            ADD_FAILURE() << c.what;
        } catch (const CCheckException& e) {
            EXPECT_EQ(e.MessageId(), QLatin1String(c.messageId)) << c.what;
        }
        EXPECT_EQ(document->GetName(), u"Letter"_s) << c.what;
        EXPECT_EQ(document->GetPriority(), ItemPriority::Normal) << c.what;
        EXPECT_EQ(document->GetBarcode(), QString()) << c.what;
        EXPECT_FALSE(workspace->UndoStack.CanUndo()) << c.what;
        // Both states are reset after every case, whichever one it set. Otherwise a batch left
        // exporting would make the next case fail for the wrong reason.
        document->QVDocumentID = -1;
        batch->SetExportStage(ExportStage::Before);
    }
}

TEST_F(DocumentTest, UndoWhileTheBatchIsExportedFailsAndStaysUndoable)
{
    RecordingWarningSink warnings;
    document->SetBarcode(u"4711"_s);
    batch->SetExportStage(ExportStage::Process);
    // Undo does not throw here. The refusal arrives as one warning, the barcode stays "4711", and
    // the step is kept so that the same Undo works once the export stage is back to Before.
    workspace->UndoStack.Undo();
    EXPECT_EQ(warnings.warnings.size(), 1);
    EXPECT_EQ(document->GetBarcode(), u"4711"_s);
    EXPECT_TRUE(workspace->UndoStack.CanUndo());

    batch->SetExportStage(ExportStage::Before);
    workspace->UndoStack.Undo();
    EXPECT_EQ(document->GetBarcode(), QString());
}

TEST_F(DocumentTest, ChangesTakeBackExportMarksAndConfirmations)
{
    batch->SetExportStage(ExportStage::Complete);
    document->SetExportedByTask(4, true);
    page->SetExportedByTask(4, true);
    document->QVDocumentID = 8;
    document->SetRescanConfirmed(true);
    callback.calls.clear();

    // The change is reported for the page but also reaches its document, which loses its own mark
    // for task 4 and its rescan confirmation. The notifications below come in that order, page
    // first.
    workspace->OnItemModified(page);
    EXPECT_FALSE(page->IsExportedByTask(4));
    EXPECT_FALSE(document->IsExportedByTask(4));
    EXPECT_FALSE(document->IsRescanConfirmed());
    EXPECT_TRUE(page->Modified);
    EXPECT_EQ(callback.calls.filter(u"Changed:"_s), (QStringList{u"Changed:Page 1"_s, u"Changed:Letter"_s}));

    // A modified batch is no longer completely exported.
    workspace->OnItemModified(batch);
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Before);

    document->SetExportedByTask(5, true);
    page->SetExportedByTask(5, true);
    // This time the change starts at the document and works downwards: its page loses the mark for
    // task 5 too.
    workspace->OnItemModified(document);
    EXPECT_FALSE(page->IsExportedByTask(5));
    EXPECT_FALSE(document->IsExportedByTask(5));
}
