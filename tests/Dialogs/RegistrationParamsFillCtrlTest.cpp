/*
 * Drives the list in which parameter values are filled in, first alone and then inside its dialog.
 * The fixture shows a real active window, since the tests send key presses and clicks to the list
 * and its editors. Values go from an open editor into the list's own parameters, which GetParams()
 * exposes. CheckRequiredValues() warns and throws on a missing value. The dialog tests run exec()
 * and act from zero timers; the caller's values change only when the dialog is accepted.
 */
#include "Dialogs/RegistrationParamsFillCtrl.h"
#include "Dialogs/BatchRegParamsDlg.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Support/RecordingWarningSink.h"
#include "Support/RegistrationParamMaker.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// A shown fill list in a window with its comment box.
class FillCtrlTest : public testing::Test
{
protected:
    // Builds a new window on each call, which deletes the previous one with its children. The wait
    // matters because keyboard focus is only given within an active window.
    void Show(const CRegistrationParams& params)
    {
        window = std::make_unique<QWidget>();
        comment = new QPlainTextEdit(window.get());
        list = new CRegistrationParamsFillCtrl(comment, window.get());
        list->setGeometry(0, 0, 400, 200);
        comment->setGeometry(0, 210, 400, 40);
        window->resize(400, 260);
        list->SetParams(params);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        list->setFocus();
    }

    void ClickValue(int row)
    {
        // Column 1 holds the value. The click goes to the viewport, which is the widget that
        // receives a table's mouse events, and visualRect() is in its coordinates.
        const QRect cell = list->visualRect(list->model()->index(row, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Row 0 is required and empty, row 1 is read-only and filled, row 2 is plain. Rows 0 and 2 are
    // thus the editable ones, with a row to skip between them.
    CRegistrationParams Mixed()
    {
        CRegistrationParams params;
        params.Add(MakeRegParam("Customer", true));
        params.Add(MakeRegParam("Office", false, true, "Berlin"));
        params.Add(MakeRegParam("Box"));
        return params;
    }

    // Owns the comment box and the list as their Qt parent; the two raw pointers below must not be
    // deleted.
    std::unique_ptr<QWidget> window;
    QPlainTextEdit* comment = nullptr;
    CRegistrationParamsFillCtrl* list = nullptr;
};
} // namespace

// Rows: the name with "*" when required, the value; the comment of the selected row below.
TEST_F(FillCtrlTest, RowsShowNamesValuesAndTheSelectedComment)
{
    Show(Mixed());
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->item(0, 0)->text(), u"Customer*"_s);
    EXPECT_EQ(list->item(1, 1)->text(), u"Berlin"_s);
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), Messages::Text(u"MSG_PY_COL_NAME"_s));
    // No row has been selected by the test yet: filling the list makes the first row current.
    EXPECT_EQ(comment->toPlainText(), u"Customer comment"_s);
    list->selectRow(2);
    EXPECT_EQ(comment->toPlainText(), u"Box comment"_s);
    EXPECT_EQ(list->GetParams()[0].Name, u"Customer"_s);
    // An empty set must also clear the comment box, which otherwise would go on showing the
    // comment of a row that is gone.
    list->SetParams({});
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_TRUE(comment->toPlainText().isEmpty());
}

// Typing and Enter stores; Esc drops what was typed; a click opens the editor; read-only rows never edit.
TEST_F(FillCtrlTest, TextEditorStoresOrCancels)
{
    Show(Mixed());
    const struct
    {
        const char* name;
        Qt::Key key;
        // The order of the cases matters: Esc is expected to bring back the ACME that the Enter
        // case stored before it.
        const char* stored;
    } cases[] = {{"enter stores", Qt::Key_Return, "ACME"}, {"escape cancels", Qt::Key_Escape, "ACME"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->selectRow(0);
        QTest::keyClick(list, Qt::Key_F2);
        QLineEdit* edit = list->GetInPlaceEdit();
        ASSERT_TRUE(edit);
        edit->setText(c.key == Qt::Key_Escape ? u"typed"_s : u"ACME"_s);
        QTest::keyClick(edit, c.key);
        // Either key closes the editor, so the edit pointer must not be used after this point.
        EXPECT_FALSE(list->GetInPlaceEdit());
        EXPECT_EQ(list->GetParams()[0].Value, QString::fromUtf8(c.stored));
        EXPECT_EQ(list->item(0, 1)->text(), QString::fromUtf8(c.stored));
    }
    // Row 1 is read-only, so neither a click nor F2 may open an editor on it.
    ClickValue(1);
    EXPECT_FALSE(list->GetInPlaceEdit());
    list->selectRow(1);
    QTest::keyClick(list, Qt::Key_F2);
    EXPECT_FALSE(list->GetInPlaceEdit());
    ClickValue(2);
    ASSERT_TRUE(list->GetInPlaceEdit());
    EXPECT_EQ(list->GetEditedRow(), 2);
}

// Tab, Shift+Tab and the arrows step over read-only rows and wrap; alone, the editor stays.
TEST_F(FillCtrlTest, TabWalksTheEditableRows)
{
    Show(Mixed());
    // The edited row goes 0, 2, 0 with Tab, then back to 2 with Up and to 0 with Shift+Tab. The
    // editor is fetched anew for each key, since a move may replace it.
    list->BeginEdit(0);
    list->GetInPlaceEdit()->setText(u"A"_s);
    QTest::keyClick(list->GetInPlaceEdit(), Qt::Key_Tab);
    EXPECT_EQ(list->GetEditedRow(), 2);
    // Leaving a cell with Tab stores its text, as Enter does.
    EXPECT_EQ(list->GetParams()[0].Value, u"A"_s);
    QTest::keyClick(list->GetInPlaceEdit(), Qt::Key_Tab);
    EXPECT_EQ(list->GetEditedRow(), 0);
    QTest::keyClick(list->GetInPlaceEdit(), Qt::Key_Up);
    EXPECT_EQ(list->GetEditedRow(), 2);
    QTest::keyClick(list->GetInPlaceEdit(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(list->GetEditedRow(), 0);

    CRegistrationParams single;
    single.Add(MakeRegParam("Only"));
    single.Add(MakeRegParam("Fixed", false, true, "x"));
    list->SetParams(single);
    list->BeginEdit(0);
    // Row 1 is read-only, so the search for the next editable row comes round to row 0 again.
    QTest::keyClick(list->GetInPlaceEdit(), Qt::Key_Tab);
    ASSERT_TRUE(list->GetInPlaceEdit());
    EXPECT_EQ(list->GetEditedRow(), 0);
}

// The drop-down list: a blank first row, then the choices; the current value preselected; choosing the
// blank row empties a required value, which the check then reports.
TEST_F(FillCtrlTest, DropDownChoosesAValue)
{
    CRegistrationParams params;
    params.Add(MakeRegParam("Colour", true, false, "Green", {u"Red"_s, u"Green"_s}));
    Show(params);
    list->BeginEdit(0);
    QListWidget* values = list->GetValuesList();
    ASSERT_TRUE(values);
    // The rows are blank, Red and Green, so Green is row 2 and one step up reaches Red in row 1.
    ASSERT_EQ(values->count(), 3);
    EXPECT_EQ(values->item(0)->text(), QString());
    EXPECT_EQ(values->currentRow(), 2);
    QTest::keyClick(values, Qt::Key_Up);
    QTest::keyClick(values, Qt::Key_Return);
    EXPECT_FALSE(list->GetValuesList());
    EXPECT_EQ(list->GetParams()[0].Value, u"Red"_s);

    list->BeginEdit(0);
    values = list->GetValuesList();
    values->setCurrentRow(0);
    QTest::keyClick(values, Qt::Key_Return);
    EXPECT_EQ(list->GetParams()[0].Value, QString());
    // The sink is not passed to the list; it only has to exist when the warning is raised, so it
    // is created before the check.
    RecordingWarningSink warnings;
    EXPECT_THROW(list->CheckRequiredValues(), CUserCancelException);
    EXPECT_EQ(warnings.warnings, QStringList{Messages::Format(u"MSG_PY_EMPTY_REQUIRED_REGPARAM"_s, {u"Colour"_s})});
    // The failed check opens the editor that fits the parameter, here the drop-down and not a text
    // field.
    EXPECT_TRUE(list->GetValuesList());
}

// The check reports the first missing value and opens its editor unless it is read-only.
TEST_F(FillCtrlTest, RequiredValuesAreChecked)
{
    CRegistrationParams params = Mixed();
    Show(params);
    RecordingWarningSink warnings;
    EXPECT_THROW(list->CheckRequiredValues(), CUserCancelException);
    EXPECT_EQ(warnings.warnings.size(), 1);
    ASSERT_TRUE(list->GetInPlaceEdit());
    EXPECT_EQ(list->GetEditedRow(), 0);
    list->GetInPlaceEdit()->setText(u"ACME"_s);
    // The editor is still open and no Enter was pressed. The check takes over the typed text
    // before it looks for missing values, so ACME counts and is stored.
    EXPECT_NO_THROW(list->CheckRequiredValues());
    EXPECT_EQ(list->GetParams()[0].Value, u"ACME"_s);

    CRegistrationParams locked;
    // A required value that is read-only and empty is still reported, but the user could not type
    // it here, so no editor opens.
    locked.Add(MakeRegParam("Fixed", true, true));
    list->SetParams(locked);
    warnings.warnings.clear();
    EXPECT_THROW(list->CheckRequiredValues(), CUserCancelException);
    EXPECT_EQ(warnings.warnings.size(), 1);
    EXPECT_FALSE(list->GetInPlaceEdit());
}

TEST_F(FillCtrlTest, ColumnsKeepAFloorAndRowsTheirHeight)
{
    Show(Mixed());
    EXPECT_EQ(list->horizontalHeader()->minimumSectionSize(), 28);
    EXPECT_GE(list->rowHeight(0), 22);
    // The row height has two lower bounds, 22 and the font height plus 4. A font 20 high needs at
    // least 24, one 16 high still gets 22.
    EXPECT_GE(list->rowHeight(0), list->fontMetrics().height() + 4);
}

namespace
{
// The values dialog runs in its own loop; the test acts once it is up.
int RunDialog(CBatchRegParamsDlg& dialog, const std::function<void()>& whileOpen = {})
{
    // Posted before exec(), the call waits until the dialog's loop runs. With the dialog as its
    // context, it is dropped if the dialog is destroyed first.
    if (whileOpen)
        QTimer::singleShot(0, &dialog, whileOpen);
    return dialog.exec();
}
} // namespace

// A dialog that confirms itself closes with OK when every required value is there.
TEST(BatchRegParamsDlgTest, ConfirmOnShowClosesWhenComplete)
{
    CRegistrationParams values;
    values.Add(MakeRegParam("Customer", true, false, "ACME"));
    // The dialog gets a pointer to the values and may write to them, so the comparison needs a
    // copy taken beforehand.
    const CRegistrationParams before = values;
    CBatchRegParamsDlg dialog(nullptr, &values, true);
    RecordingWarningSink warnings;
    // Nothing here closes the dialog; exec() returns only because the dialog confirms itself.
    EXPECT_EQ(RunDialog(dialog), QDialog::Accepted);
    EXPECT_TRUE(warnings.warnings.isEmpty());
    EXPECT_TRUE(values[0].IsEqual(before[0]));
}

// With a value missing it reports it once and stays open with the editor; OK after typing closes it.
TEST(BatchRegParamsDlgTest, ConfirmOnShowStaysOpenForAMissingValue)
{
    CRegistrationParams values;
    values.Add(MakeRegParam("Customer", true));
    CBatchRegParamsDlg dialog(nullptr, &values, true);
    RecordingWarningSink warnings;
    const int result = RunDialog(dialog, [&] {
        // The dialog's own OK runs first, from the same loop.
        QTimer::singleShot(0, &dialog, [&] {
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(warnings.warnings.size(), 1);
            // This editor was opened by the failed check, not by the test.
            QLineEdit* edit = dialog.GetList()->GetInPlaceEdit();
            ASSERT_TRUE(edit);
            edit->setText(u"ACME"_s);
            dialog.accept();
        });
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // Still one warning: the second OK finds the value. The text was typed into an open editor and
    // reaches the caller's values without Enter.
    EXPECT_EQ(warnings.warnings.size(), 1);
    EXPECT_EQ(values[0].Value, u"ACME"_s);
}

TEST(BatchRegParamsDlgTest, CancelLeavesTheValues)
{
    CRegistrationParams values;
    values.Add(MakeRegParam("Customer", false, false, "ACME"));
    CBatchRegParamsDlg dialog(nullptr, &values, false);
    const int result = RunDialog(dialog, [&] {
        dialog.GetList()->BeginEdit(0);
        dialog.GetList()->GetInPlaceEdit()->setText(u"Other"_s);
        // The argument false does not discard the text: the next line expects Other in the list.
        dialog.GetList()->EndEdit(false);
        EXPECT_EQ(dialog.GetList()->GetParams()[0].Value, u"Other"_s);
        dialog.reject();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    // Other was stored in the dialog's list only. Rejecting does not copy it back, so the caller
    // keeps ACME.
    EXPECT_EQ(values[0].Value, u"ACME"_s);
}
