/*
 * Opens the property sheets of batches and documents and the page dialog over a small workspace,
 * edits their controls by identifier, and checks both the texts shown and what reaches the
 * workspace. Most tests follow one path: build a sheet for an item, change fields on its pages,
 * call accept() or reject(), then compare the item with a snapshot or undo the change. Questions
 * and resumed exports go through hooks given to the batch sheet, so the tests answer them without
 * a message box. Batches, documents, the undo stack and the recorded warnings come from the base
 * fixture and are shared by the steps of a test.
 */
#include "Dialogs/BatchExportTasksPage.h"
#include "Dialogs/BatchPropertiesDlg.h"
#include "Dialogs/BatchPropertiesGeneralPage.h"
#include "Dialogs/DialogTestSupport.h"
#include "Dialogs/DocumentPropertiesDlg.h"
#include "Dialogs/ItemPropertiesControls.h"
#include "Dialogs/ItemPropertiesRegParamsPage.h"
#include "Dialogs/PagePropertiesDlg.h"
#include "Dialogs/RegistrationParamsFillCtrl.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Shell/ItemPropertiesTestSupport.h"
#include "Workspace/PageTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ItemPropertiesId;

namespace
{
// Reads a field whether the form shows it as a label or as an edit box. The label is tried first;
// an identifier that is neither ends in a null pointer.
QString Text(QWidget* form, int id)
{
    if (auto* label = Control<QLabel>(form, id))
        return label->text();
    return Control<QLineEdit>(form, id)->text();
}

class ItemPropertiesDlgTest : public ItemPropertiesWorkspaceTest
{
protected:
    void SetUp() override
    {
        ItemPropertiesWorkspaceTest::SetUp();
        Image::RegisterImageClasses();
    }

    // The batch and its documents as the workspace file would hold them.
    QStringList Snapshot(const CBatch& batch) const
    {
        // Covers name, priority, type and registration values. Export facts are not part of it, so
        // a change to those does not show in a comparison.
        QStringList lines{batch.GetName(), QString::number(batch.GetPriority()), batch.GetTypeUID(false)};
        for (const CRegistrationParam& param : batch.RegistrationParameters)
            lines << param.Name + u'=' + param.Value;
        // A batch can hold pages directly beside its documents, so the type is tested before the
        // cast. A document adds one line per value and none if it has no values.
        for (const CWorkspaceItem* item = batch.First(); item; item = item->Next())
            if (item->GetType() == ItemType::Document)
                for (const CRegistrationParam& param : static_cast<const CDocument*>(item)->RegistrationParameters)
                    lines << item->GetName() + u':' + param.Name + u'=' + param.Value;
        return lines;
    }
};
} // namespace

// Singular and plural are chosen separately for pages and documents, so the six cases combine 0, 1
// and 2 pages with 1 and 2 documents.
TEST_F(ItemPropertiesDlgTest, BatchSheetCountsReadRightForOne)
{
    struct Case
    {
        int pages;
        int documents;
        QString text;
    };
    const Case cases[] = {
        {0, 1, u"0 pages in 1 document"_s},  {1, 1, u"1 page in 1 document"_s},  {2, 1, u"2 pages in 1 document"_s},
        {0, 2, u"0 pages in 2 documents"_s}, {1, 2, u"1 page in 2 documents"_s}, {2, 2, u"2 pages in 2 documents"_s},
    };
    for (const Case& c : cases) {
        CBatch* batch = NewBatch(u"Counted %1 %2"_s.arg(c.pages).arg(c.documents));
        CDocument* first = NewDocument(batch, u"First"_s);
        // Counting starts at 1 because the first document already exists: for two documents the
        // loop adds only "More 1".
        for (int i = 1; i < c.documents; ++i)
            NewDocument(batch, u"More %1"_s.arg(i));
        // The pages all go into the first document; the others stay empty and still count as
        // documents.
        for (int i = 0; i < c.pages; ++i)
            NewPage(first);
        CBatchPropertiesDlg sheet(batch, nullptr);
        EXPECT_EQ(Text(sheet.GetGeneralPage(), Contents), c.text) << c.pages << " x " << c.documents;
    }
}

TEST_F(ItemPropertiesDlgTest, DocumentSheetCountReadsRightForOne)
{
    const struct
    {
        int pages;
        QString text;
    } cases[] = {{0, u"0 pages"_s}, {1, u"1 page"_s}, {2, u"2 pages"_s}};
    CBatch* batch = NewBatch(u"Counted"_s);
    for (const auto& c : cases) {
        // The documents share one batch, so the count shown must be that of the document: the last
        // case reads 2 pages, though the batch then holds 3.
        CDocument* document = NewDocument(batch, u"Document %1"_s.arg(c.pages));
        for (int i = 0; i < c.pages; ++i)
            NewPage(document);
        CDocumentPropertiesDlg sheet(document, nullptr);
        EXPECT_EQ(Text(sheet.GetGeneralPage(), Contents), c.text) << c.pages;
    }
}

TEST_F(ItemPropertiesDlgTest, BatchSheetShowsTheBatch)
{
    // Only the part before the bar is shown as the destination, here "/export/Mail".
    mail->ExportResult = u"/export/Mail|details"_s;
    mail->ExportTime = u"yesterday"_s;
    CBatchPropertiesDlg sheet(mail, nullptr);
    QWidget* general = sheet.GetGeneralPage();
    EXPECT_EQ(sheet.windowTitle(), Messages::Text(u"MSG_PY_BATCH_PROPERTIES_STRING"_s));
    EXPECT_EQ(Text(general, Name), u"Mail"_s);
    EXPECT_EQ(Text(general, TypeName), Messages::Text(u"MSG_PY_UNSORTED_BATCH_TYPE_NAME"_s));
    EXPECT_EQ(Text(general, Contents), Messages::Format(u"MSG_PY_PROPERTY_BATCH_CONTAINS"_s, {u"4"_s, u"2"_s}));
    EXPECT_EQ(Text(general, ItemPropertiesId::ExportDestination), u"/export/Mail"_s);
    EXPECT_EQ(Text(general, ExportTime), u"yesterday"_s);
    EXPECT_EQ(Control<QComboBox>(general, Priority)->currentData().toInt(), 2);
    EXPECT_EQ(sheet.GetRegParamsPage()->GetList()->item(0, 1)->text(), u"ACME"_s);
    EXPECT_TRUE(Control<QPushButton>(general, ChangeType)->isEnabled());

    // With a task identifier set, the name, the priority and the type can no longer be changed. A
    // second sheet is built so that its controls are set up with the identifier in place.
    mail->QVTaskID = 4;
    CBatchPropertiesDlg taskSheet(mail, nullptr);
    general = taskSheet.GetGeneralPage();
    EXPECT_FALSE(Control<QLineEdit>(general, Name)->isEnabled());
    EXPECT_FALSE(Control<QComboBox>(general, Priority)->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(general, ChangeType)->isEnabled());
}

// OK stores name, priority and values as one step; a name in use or too long keeps the sheet open with
// nothing stored; Cancel after any edit changes nothing.
TEST_F(ItemPropertiesDlgTest, BatchSheetStoresOnOkOnly)
{
    // Taken before any edit; both the refused attempts and the later undo are measured against it.
    const QStringList before = Snapshot(*mail);
    const struct
    {
        const char* name;
        QString typed;
        bool accepted;
    } cases[] = {
        {"another batch's name", u"Other"_s, false},
        {"91 characters", QString(91, u'x'), false},
        {"a new name", u" Post "_s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list of warnings outlives the sheet, so it is emptied to count those of this case
        // alone.
        warnings.warnings.clear();
        CBatchPropertiesDlg sheet(mail, nullptr);
        Control<QLineEdit>(sheet.GetGeneralPage(), Name)->setText(c.typed);
        // Priority and value get valid edits in each case, so a refused name shows that they are
        // held back together with it.
        Control<QComboBox>(sheet.GetGeneralPage(), Priority)->setCurrentIndex(4);
        CRegistrationParamsFillCtrl* list = sheet.GetRegParamsPage()->GetList();
        // The in-place editor is still open when accept() is called. The sheet has to take over
        // its text first, or "Initech" would be lost.
        list->BeginEdit(0);
        list->GetInPlaceEdit()->setText(u"Initech"_s);
        sheet.accept();
        EXPECT_EQ(sheet.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(warnings.warnings.size(), c.accepted ? 0 : 1);
        if (!c.accepted) {
            EXPECT_EQ(Snapshot(*mail), before);
            EXPECT_FALSE(workspace->UndoStack.CanUndo());
        }
    }
    EXPECT_EQ(mail->GetName(), u"Post"_s);
    EXPECT_EQ(mail->GetPriority(), 4);
    EXPECT_EQ(mail->RegistrationParameters[0].Value, u"Initech"_s);
    // The two refused attempts left no undo group, and the accepted one put name, priority and
    // value into a single group, so one Undo restores them all.
    EXPECT_EQ(workspace->UndoStack.GetUndoGroupCount(), 1);
    workspace->UndoStack.Undo();
    EXPECT_EQ(Snapshot(*mail), before);

    CBatchPropertiesDlg sheet(mail, nullptr);
    Control<QLineEdit>(sheet.GetGeneralPage(), Name)->setText(u"Changed"_s);
    // Choosing a type refills the list of values at once, while the batch itself keeps its type
    // until OK.
    sheet.GetGeneralPage()->SetBatchType(u"{T}"_s);
    EXPECT_EQ(sheet.GetRegParamsPage()->GetList()->item(0, 0)->text(), u"Year"_s);
    sheet.reject();
    EXPECT_EQ(Snapshot(*mail), before);
}

// A type change that drops the documents' values asks first; No keeps the sheet open, Yes stores the type
// with the new values everywhere.
TEST_F(ItemPropertiesDlgTest, TypeChangeAsksBeforeDroppingDocumentValues)
{
    const QStringList before = Snapshot(*mail);
    // The refusal comes first because it leaves the batch as it was, so the second round still has
    // document values to drop.
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        QStringList asked;
        CBatchPropertiesHooks hooks;
        // Stands in for the question box: it keeps the text and gives this round's answer.
        hooks.ask = [&](const CUnicodeString& text) {
            asked << text;
            return answer;
        };
        CBatchPropertiesDlg sheet(mail, nullptr, hooks);
        sheet.GetGeneralPage()->SetBatchType(u"{T}"_s);
        EXPECT_EQ(Text(sheet.GetGeneralPage(), TypeName), u"Invoices"_s);
        sheet.accept();
        // Exactly one question is expected in either round, whatever the answer.
        EXPECT_EQ(asked, QStringList{Messages::Text(u"MSG_PY_TYPE_CHANGE_DROPS_DOCUMENT_VALUES"_s)});
        EXPECT_EQ(sheet.result() == QDialog::Accepted, answer);
    }
    EXPECT_NE(Snapshot(*mail), before);
    EXPECT_EQ(mail->GetTypeUID(false), u"{T}"_s);
    // Both the batch and its document now have the parameters of the new type: the batch's first
    // value is "2026", and the letter's first parameter is "Number".
    EXPECT_EQ(mail->RegistrationParameters[0].Value, u"2026"_s);
    EXPECT_EQ(letter->RegistrationParameters[0].Name, u"Number"_s);
    // The type and the values of the batch and its documents were stored as one step, so a single
    // Undo brings them all back.
    workspace->UndoStack.Undo();
    EXPECT_EQ(Snapshot(*mail), before);
}

// Rows of partly finished export tasks, with their progress; removing one asks, then drops the task and
// returns the batch to the stage before export.
TEST_F(ItemPropertiesDlgTest, ExportTasksAreListedAndRemoved)
{
    mail->AddPartlyExportTask(3, u"/out/Mail|x"_s, {}, u"today"_s, u"stopped"_s, ExportDestination::Folder,
                              CExportOptions());
    mail->SetExportStage(ExportStage::PartlyExported);
    // The letter holds 2 of the batch's 4 pages. Marking it as exported by task 3 gives the
    // progress checked below: 2 of 4, or 50 percent.
    letter->SetExportedByTask(3, true);
    QStringList asked;
    CBatchPropertiesHooks hooks;
    hooks.ask = [&](const CUnicodeString& text) {
        asked << text;
        return true;
    };
    CBatchPropertiesDlg sheet(mail, nullptr, hooks);
    CBatchExportTasksPage* page = sheet.GetExportTasksPage();
    QTreeWidget* list = page->GetList();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    const QTreeWidgetItem* row = list->topLevelItem(0);
    EXPECT_EQ(row->text(0), u"/out/Mail"_s);
    EXPECT_EQ(row->text(1), u"today"_s);
    EXPECT_EQ(row->text(2), Messages::Format(u"MSG_PY_PERCENTAGE"_s, {u"50"_s, u"2"_s, u"4"_s}));
    EXPECT_EQ(row->text(3), u"stopped"_s);
    EXPECT_FALSE(Control<QPushButton>(page, RemoveTasks)->isEnabled());
    // Without a selected row the button is disabled, and click() on a disabled button does
    // nothing, so the row must be selected first.
    list->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(Control<QPushButton>(page, RemoveTasks)->isEnabled());
    Control<QPushButton>(page, RemoveTasks)->click();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_FALSE(mail->HasPartlyExportTask(3));
    // Removing the task also clears the mark it left on the document.
    EXPECT_FALSE(letter->IsExportedByTask(3));
    EXPECT_EQ(mail->GetExportStage(), ExportStage::Before);
}

// With the sheet open, an export of the batch that ends adds its task row and shows the new export facts;
// a task that went is no longer listed.
TEST_F(ItemPropertiesDlgTest, SheetFollowsExportsOfItsBatch)
{
    mail->AddPartlyExportTask(3, u"/out/A|x"_s, {}, {}, {}, ExportDestination::Folder, CExportOptions());
    CBatchPropertiesDlg sheet(mail, nullptr);
    QTreeWidget* list = sheet.GetExportTasksPage()->GetList();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    // The tasks are swapped behind the open sheet. There is one row before and after, so the row's
    // text has to prove that it is the new one.
    mail->RemovePartlyExportTask(3);
    mail->AddPartlyExportTask(4, u"/out/B|x"_s, {}, {}, {}, ExportDestination::Folder, CExportOptions());
    mail->ExportResult = u"/out/C|x"_s;
    mail->ExportTime = u"now"_s;
    // Tells the sheet to read its batch again; the tests below look at the same list widget as
    // before.
    sheet.OnBatchChanged();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), u"/out/B"_s);
    EXPECT_EQ(Text(sheet.GetGeneralPage(), ItemPropertiesId::ExportDestination), u"/out/C"_s);
    EXPECT_EQ(Text(sheet.GetGeneralPage(), ExportTime), u"now"_s);
}

// Resuming lets the batch go for the export; an export that removes the batch closes the sheet, which then
// never touches it again.
TEST_F(ItemPropertiesDlgTest, ResumedExportMayRemoveTheBatch)
{
    for (const bool removes : {false, true}) {
        SCOPED_TRACE(removes);
        // Each round takes its own batch, so the task and lock of the first round do not reach
        // into the second.
        CBatch* batch = removes ? other : mail;
        batch->AddPartlyExportTask(8, u"/out|x"_s, {}, {}, {}, ExportDestination::Folder, CExportOptions());
        batch->Lock(); // as the main window holds it
        QList<int32_t> resumed;
        CBatchPropertiesHooks hooks;
        hooks.resume = [&](int32_t taskId) {
            resumed << taskId;
            // The lock taken above must be gone by the time the export runs, otherwise the export
            // would find the batch still held.
            EXPECT_EQ(batch->GetLockCount(), 0);
            // From here on the batch pointer is dangling in this round, so later checks go through
            // the sheet and the batch's identifier.
            if (removes)
                workspace->DeleteBatch(batch, false);
        };
        CBatchPropertiesDlg sheet(batch, nullptr, hooks);
        sheet.GetExportTasksPage()->GetList()->topLevelItem(0)->setSelected(true);
        Control<QPushButton>(sheet.GetExportTasksPage(), ResumeTasks)->click();
        EXPECT_EQ(resumed, QList<int32_t>{8});
        EXPECT_EQ(sheet.GetBatch() == nullptr, removes);
        if (removes) {
            EXPECT_EQ(sheet.result(), QDialog::Rejected);
            // The sheet still knows the identifier after it has let go of the batch.
            EXPECT_FALSE(workspace->FindBatchByID(sheet.GetBatchId()));
        } else {
            // For a batch that stays, the sheet takes the lock back after the export. The Unlock()
            // then balances the test's own Lock().
            EXPECT_EQ(batch->GetLockCount(), 1);
            batch->Unlock();
        }
    }
}

// A document's sheet checks its name within its batch; a server document keeps its name and shows it
// disabled, and its values are still stored.
TEST_F(ItemPropertiesDlgTest, DocumentSheet)
{
    const struct
    {
        const char* name;
        QString typed;
        bool accepted;
    } cases[] = {
        {"a document of the same batch", u"Invoice"_s, false},
        {"241 characters", QString(241, u'd'), false},
        {"a document of another batch", u"Elsewhere"_s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDocumentPropertiesDlg sheet(letter, nullptr);
        EXPECT_EQ(Text(sheet.GetGeneralPage(), BatchName), u"Mail"_s);
        EXPECT_EQ(Text(sheet.GetGeneralPage(), Number), u"1"_s);
        EXPECT_EQ(Text(sheet.GetGeneralPage(), Contents),
                  Messages::Format(u"MSG_PY_PROPERTY_DOCUMENT_CONTAINS"_s, {u"2"_s}));
        Control<QLineEdit>(sheet.GetGeneralPage(), Name)->setText(c.typed);
        sheet.accept();
        EXPECT_EQ(sheet.result() == QDialog::Accepted, c.accepted);
    }
    EXPECT_EQ(letter->GetName(), u"Elsewhere"_s);

    // A document identifier from the server locks name and priority, but the registration values
    // stay open for edits.
    letter->QVDocumentID = 5;
    letter->TemplateName = u"Form A"_s;
    CDocumentPropertiesDlg sheet(letter, nullptr);
    EXPECT_FALSE(Control<QLineEdit>(sheet.GetGeneralPage(), Name)->isEnabled());
    EXPECT_FALSE(Control<QComboBox>(sheet.GetGeneralPage(), Priority)->isEnabled());
    CRegistrationParamsFillCtrl* list = sheet.GetRegParamsPage()->GetList();
    list->BeginEdit(0);
    list->GetInPlaceEdit()->setText(u"Carol"_s);
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    // The name is the one stored by the loop above; the accepted sheet changed only the value.
    EXPECT_EQ(letter->GetName(), u"Elsewhere"_s);
    EXPECT_EQ(letter->RegistrationParameters[0].Value, u"Carol"_s);
}

// The page dialog reads the page's image: its size, resolution (300 when the file has none), printed size
// with a point, and colour kind.
TEST_F(ItemPropertiesDlgTest, PageDialogDescribesTheImage)
{
    const struct
    {
        const char* name;
        QSize size;
        int resolution;
        Image::TColorType type;
        const char* shown;
        const char* printed;
        const char* colour;
    } cases[] = {
        {"A4 at 300 dpi", {2480, 3508}, 300, Image::CT_BlackWhite, "300", "8.27 x 11.69", "MSG_PY_VALUE_BLACK_WHITE"},
        {"no resolution", {600, 300}, 0, Image::CT_Color, "300", "2.00 x 1.00", "MSG_PY_VALUE_COLOR"},
        {"grey at 200 dpi", {100, 50}, 200, Image::CT_Gray, "200", "0.50 x 0.25", "MSG_PY_VALUE_GRAYSCALE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPage* page = NewPage(mail);
        // The dialog reads the image file when it is built, so the file has to be written before.
        PageImageTest::WritePageFile(
            page->Id, PageFileProcessed,
            PageImageTest::Pattern(c.type, c.size.width(), c.size.height(), c.resolution, c.resolution));
        CPagePropertiesDlg dialog(page, nullptr);
        // Each case adds another page to the same batch, so the expected number is taken from the
        // page's index, which counts from 0.
        EXPECT_EQ(Text(&dialog, Number), QString::number(page->GetIndexInBatch() + 1));
        EXPECT_EQ(Text(&dialog, ImageSize),
                  Messages::Format(u"MSG_PY_VALUE_DIMENSION"_s,
                                   {QString::number(c.size.width()), QString::number(c.size.height())}));
        const QString resolution = QString::fromUtf8(c.shown);
        EXPECT_EQ(Text(&dialog, Resolution), Messages::Format(u"MSG_PY_VALUE_RESOLUTION"_s, {resolution, resolution}));
        const QStringList printed = QString::fromUtf8(c.printed).split(u" x "_s);
        EXPECT_EQ(Text(&dialog, PrintedSize), Messages::Format(u"MSG_PY_VALUE_PRINTED_SIZE"_s, printed));
        EXPECT_EQ(Text(&dialog, ColorType), Messages::Text(QString::fromUtf8(c.colour)));
    }
    // A page whose file is gone cannot show the dialog.
    try {
        // The error comes out of the constructor, so the line after it is reached only if none was
        // thrown. An exception of another type is not caught here and fails the test as well.
        CPagePropertiesDlg dialog(loosePage, nullptr);
        FAIL() << "no error";
    } catch (const CCheckException& error) {
        EXPECT_EQ(error.MessageId(), u"ERR_PY_PAGE_FILE_DELETED"_s);
    }
}
