#include "Shell/ItemProperties.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Shell/ItemPropertiesTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
class ItemPropertiesTest : public ItemPropertiesWorkspaceTest
{
};
} // namespace

// The names a property dialog accepts for batches and documents.
TEST_F(ItemPropertiesTest, NameChecks)
{
    const QString used = Messages::Text(u"MSG_PY_USED_ITEM_NAME"_s);
    const struct
    {
        const char* name;
        CWorkspaceItem* item;
        QString typed;
        bool accepted;
        QString message; // empty: any refusal
    } cases[] = {
        {"own batch name", mail, u"Mail"_s, true, {}},
        {"another batch's name", mail, u"Other"_s, false, used},
        {"a document's name for a batch", mail, u"Letter"_s, true, {}},
        {"90 characters", mail, QString(90, u'b'), true, {}},
        {"91 characters", mail, QString(91, u'b'), false, {}},
        {"empty", mail, QString(), false, {}},
        {"a slash", mail, u"a/b"_s, false, {}},
        {"own document name", letter, u"Letter"_s, true, {}},
        {"another document of the batch", letter, u"Invoice"_s, false, used},
        {"a document of another batch", letter, u"Elsewhere"_s, true, {}},
        {"240 characters", letter, QString(240, u'd'), true, {}},
        {"241 characters", letter, QString(241, u'd'), false, {}},
        {"a colon", letter, u"a:b"_s, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CUnicodeString message = CheckPropertiesName(*c.item, c.typed);
        EXPECT_EQ(message.isEmpty(), c.accepted);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(message, c.message);
        }
    }
}

// The progress column of partly exported tasks.
TEST_F(ItemPropertiesTest, ExportTaskProgress)
{
    const int32_t task = 5;
    EXPECT_EQ(GetExportTaskProgress(*mail, task).total, 4);
    EXPECT_EQ(GetExportTaskProgress(*mail, task).done, 0);
    letter->SetExportedByTask(task, true);           // counts its two pages
    invoice->First()->SetExportedByTask(task, true); // a page of a document that is not marked
    loosePage->SetExportedByTask(7, true);           // another task
    const CExportTaskProgress progress = GetExportTaskProgress(*mail, task);
    EXPECT_EQ(progress.done, 3);
    EXPECT_EQ(progress.total, 4);
    EXPECT_EQ(FormatExportTaskProgress(progress), Messages::Format(u"MSG_PY_PERCENTAGE"_s, {u"75"_s, u"3"_s, u"4"_s}));
    EXPECT_EQ(FormatExportTaskProgress({1, 3}), Messages::Format(u"MSG_PY_PERCENTAGE"_s, {u"33"_s, u"1"_s, u"3"_s}));
    auto* empty = NewBatch(u"Empty"_s);
    EXPECT_EQ(GetExportTaskProgress(*empty, task).total, 0);
    EXPECT_TRUE(FormatExportTaskProgress(GetExportTaskProgress(*empty, task)).isEmpty());
}

// Storing what the dialog started from records nothing.
TEST_F(ItemPropertiesTest, UnchangedValuesRecordNothing)
{
    CUndoStack& stack = workspace->UndoStack;
    StoreBatchProperties(*mail, ReadItemProperties(*mail));
    StoreDocumentProperties(*letter, ReadItemProperties(*letter));
    EXPECT_FALSE(stack.CanUndo());
}

// Name, priority and values of a batch go in one undo step, and undo takes all of them back.
TEST_F(ItemPropertiesTest, BatchChangesAreOneUndoStep)
{
    CItemPropertiesValues values = ReadItemProperties(*mail);
    values.Name = u"Post"_s;
    values.Priority = 4;
    values.Params[0].Value = u"Initech"_s;
    StoreBatchProperties(*mail, values);
    EXPECT_EQ(mail->GetName(), u"Post"_s);
    EXPECT_EQ(mail->GetPriority(), 4);
    EXPECT_EQ(mail->RegistrationParameters[0].Value, u"Initech"_s);
    EXPECT_EQ(workspace->UndoStack.GetUndoGroupCount(), 1);
    workspace->UndoStack.Undo();
    EXPECT_EQ(mail->GetName(), u"Mail"_s);
    EXPECT_EQ(mail->GetPriority(), 2);
    EXPECT_EQ(mail->RegistrationParameters[0].Value, u"ACME"_s);
}

// A type change resets every document's values to the type's document values, with the batch's in one step.
TEST_F(ItemPropertiesTest, TypeChangeResetsDocumentValues)
{
    EXPECT_TRUE(TypeChangeDropsDocumentValues(*mail, u"{T}"_s));
    EXPECT_FALSE(TypeChangeDropsDocumentValues(*mail, mail->GetTypeUID(false)));
    CItemPropertiesValues values = ReadItemProperties(*mail);
    values.TypeUID = u"{T}"_s;
    values.Params = MakeTypeRegParams(*workspace, values.TypeUID, false);
    StoreBatchProperties(*mail, values);
    EXPECT_EQ(mail->GetTypeUID(false), u"{T}"_s);
    ASSERT_EQ(mail->RegistrationParameters->GetSize(), 1);
    EXPECT_EQ(mail->RegistrationParameters[0].Name, u"Year"_s);
    for (CDocument* document : {letter, invoice}) {
        ASSERT_EQ(document->RegistrationParameters->GetSize(), 1);
        EXPECT_EQ(document->RegistrationParameters[0].Name, u"Number"_s);
    }
    EXPECT_EQ(workspace->UndoStack.GetUndoGroupCount(), 1);
    workspace->UndoStack.Undo();
    EXPECT_EQ(mail->GetTypeUID(false), u""_s);
    EXPECT_EQ(letter->RegistrationParameters[0].Name, u"Sender"_s);
    EXPECT_EQ(mail->RegistrationParameters[0].Name, u"Customer"_s);
}

// A refusal part way leaves the batch as it was and nothing to undo or redo.
TEST_F(ItemPropertiesTest, RefusedStoreChangesNothing)
{
    CItemPropertiesValues values = ReadItemProperties(*other);
    values.Priority = 0;
    values.Name = u"Renamed"_s;
    other->QVTaskID = 9; // a batch of a rescan task cannot be renamed
    EXPECT_THROW(StoreBatchProperties(*other, values), CCheckException);
    EXPECT_EQ(other->GetPriority(), 2);
    EXPECT_EQ(other->GetName(), u"Other"_s);

    // The rename and the priority go through, the type change then fails: all of it is taken back.
    values = ReadItemProperties(*mail);
    values.Name = u"Post"_s;
    values.Priority = 4;
    values.TypeUID = u"{missing}"_s;
    EXPECT_ANY_THROW(StoreBatchProperties(*mail, values));
    EXPECT_EQ(mail->GetName(), u"Mail"_s);
    EXPECT_EQ(mail->GetPriority(), 2);
    EXPECT_FALSE(workspace->UndoStack.CanUndo());
    EXPECT_FALSE(workspace->UndoStack.CanRedo());
}

// A document of the data-capture server keeps its name and still takes its values.
TEST_F(ItemPropertiesTest, ServerDocumentKeepsItsName)
{
    letter->QVDocumentID = 12;
    letter->TemplateName = u"Form A"_s;
    CItemPropertiesValues values = ReadItemProperties(*letter);
    EXPECT_EQ(values.Name, letter->GetCaption());
    values.Params[0].Value = u"Dave"_s;
    values.Priority = 3;
    StoreDocumentProperties(*letter, values);
    EXPECT_EQ(letter->GetName(), u"Letter"_s);
    EXPECT_EQ(letter->RegistrationParameters[0].Value, u"Dave"_s);
    EXPECT_EQ(letter->GetPriority(), 3);
}

// Removing the last partly-export task returns the batch to the stage before export.
TEST_F(ItemPropertiesTest, RemovingTheLastPartlyExportTaskResetsTheStage)
{
    mail->AddPartlyExportTask(3, u"/out|x"_s, {}, u"now"_s, {}, ExportDestination::Folder, CExportOptions());
    mail->SetExportStage(ExportStage::PartlyExported);
    letter->SetExportedByTask(3, true);
    loosePage->SetExportedByTask(3, true);
    RemovePartlyExportTasks(*mail, CArray<int32_t>{3});
    EXPECT_FALSE(mail->HasPartlyExportTask(3));
    EXPECT_FALSE(letter->IsExportedByTask(3));
    EXPECT_FALSE(loosePage->IsExportedByTask(3));
    EXPECT_EQ(mail->GetExportStage(), ExportStage::Before);
}

TEST(PrintedSize, InchesWithAPointAndTheDefaultResolution)
{
    const struct
    {
        int32_t pixels;
        int32_t resolution;
        const char* expected;
    } cases[] = {{2480, 300, "8.27"}, {3508, 300, "11.69"}, {600, 0, "2.00"}, {600, -5, "2.00"}, {100, 200, "0.50"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixels);
        EXPECT_EQ(FormatInches(c.pixels, c.resolution), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(Image::EffectiveResolution(0), 300);
    EXPECT_EQ(Image::EffectiveResolution(150), 150);
}
