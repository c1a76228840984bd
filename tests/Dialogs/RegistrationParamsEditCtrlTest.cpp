#include "Dialogs/RegistrationParamsEditCtrl.h"

#include "Shell/RegParamsRules.h"

#include "Support/RegistrationParamMaker.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace RegParamColumn;

namespace
{
// The declaration list of three parameters with its comment box, shown.
class EditCtrlTest : public testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        comment = new QPlainTextEdit(window.get());
        list = new CRegistrationParamsEditCtrl(comment, window.get());
        list->setGeometry(0, 0, 480, 200);
        comment->setGeometry(0, 210, 480, 40);
        window->resize(480, 260);
        CRegistrationParams params;
        params.Add(MakeRegParam("Customer", true, false, "ACME"));
        params.Add(MakeRegParam("Box"));
        CRegistrationParam colour = MakeRegParam("Colour", false, false, "Red");
        colour.Type = RegistrationParamType::DropdownList;
        colour.PossibleValues.Add(u"Red"_s);
        params.Add(colour);
        list->SetParams(params);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        list->setFocus();
    }

    // Types into the cell and presses Enter.
    void Type(int row, int column, const QString& text)
    {
        list->BeginEdit(row, column);
        ASSERT_TRUE(list->GetInPlaceEdit());
        list->GetInPlaceEdit()->setText(text);
        QTest::keyClick(list->GetInPlaceEdit(), Qt::Key_Return);
    }

    std::unique_ptr<QWidget> window;
    QPlainTextEdit* comment = nullptr;
    CRegistrationParamsEditCtrl* list = nullptr;
};
} // namespace

// Names stay unique and not empty; a required read-only value stays filled.
TEST_F(EditCtrlTest, RefusedTextsLeaveTheOldOnes)
{
    const struct
    {
        const char* name;
        int row;
        int column;
        QString typed;
        QString kept;
    } cases[] = {
        {"another parameter's name", 1, Name, u"Customer"_s, u"Box"_s},
        {"empty name", 1, Name, QString(), u"Box"_s},
        {"new name", 1, Name, u"Carton"_s, u"Carton"_s},
        {"new value", 0, Value, u"Initech"_s, u"Initech"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Type(c.row, c.column, c.typed);
        const CRegistrationParam& param = list->GetParams()[c.row];
        EXPECT_EQ(c.column == Name ? param.Name : param.Value, c.kept);
        EXPECT_EQ(list->item(c.row, c.column)->text(), c.kept);
    }
    list->ToggleFlag(0, ReadOnly);
    ASSERT_TRUE(list->GetParams()[0].IsReadOnly);
    Type(0, Value, QString());
    EXPECT_EQ(list->GetParams()[0].Value, u"Initech"_s);
}

// Flags toggle by click, Space and Shift+Space, except locked ones.
TEST_F(EditCtrlTest, FlagsToggleUnlessLocked)
{
    list->selectRow(1);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(list->GetParams()[1].IsRequired);
    // Required with an empty value: read-only is locked.
    QTest::keyClick(list, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_FALSE(list->GetParams()[1].IsReadOnly);
    EXPECT_FALSE(list->item(1, ReadOnly)->flags() & Qt::ItemIsEnabled);
    // A list parameter's read-only flag never changes.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2, ReadOnly)).center());
    EXPECT_FALSE(list->GetParams()[2].IsReadOnly);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2, Required)).center());
    EXPECT_TRUE(list->GetParams()[2].IsRequired);
    EXPECT_EQ(list->item(2, Required)->checkState(), Qt::Checked);
}

// Tab runs name, value, next row's name, wrapping; the list parameter's value opens its drop-down.
TEST_F(EditCtrlTest, TabRunsOverNamesAndValues)
{
    list->BeginEdit(1, Value);
    QTest::keyClick(list->GetInPlaceEdit(), Qt::Key_Tab);
    EXPECT_EQ(list->GetEditedRow(), 2);
    EXPECT_EQ(list->GetEditedColumn(), Name);
    QTest::keyClick(list->GetInPlaceEdit(), Qt::Key_Tab);
    EXPECT_EQ(list->GetEditedColumn(), Value);
    ASSERT_TRUE(list->GetValuesList());
    QTest::keyClick(list->GetValuesList(), Qt::Key_Tab);
    EXPECT_EQ(list->GetEditedRow(), 0);
    EXPECT_EQ(list->GetEditedColumn(), Name);
    QTest::keyClick(list->GetInPlaceEdit(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(list->GetEditedRow(), 2);
    EXPECT_EQ(list->GetEditedColumn(), Value);
}

// The comment box edits the selected parameter's comment; it is stored when the selection moves.
TEST_F(EditCtrlTest, CommentBoxEditsTheSelectedComment)
{
    list->SelectParam(1);
    EXPECT_EQ(comment->toPlainText(), u"Box comment"_s);
    comment->setPlainText(u"Carton number"_s);
    list->SelectParam(0);
    EXPECT_EQ(comment->toPlainText(), u"Customer comment"_s);
    list->SelectParam(1);
    EXPECT_EQ(comment->toPlainText(), u"Carton number"_s);
    list->SyncLinkedEdit();
    EXPECT_EQ(list->GetParams()[1].Comment, u"Carton number"_s);
}

// The drop-down opens with every allowed value in sight, under the empty first row.
TEST_F(EditCtrlTest, TheDropDownShowsEveryValue)
{
    list->BeginEdit(2, Value);
    QListWidget* values = list->GetValuesList();
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(values->count(), 2);
    EXPECT_TRUE(values->viewport()->rect().contains(values->visualItemRect(values->item(1))));
}

// A selected row is highlighted across all its cells, a locked flag's too, except the cell an editor is
// open on.
TEST_F(EditCtrlTest, TheSelectedRowIsHighlightedButTheEditedCell)
{
    // A point of the cell's background, clear of its check box and of an editor's text.
    const auto background = [this](int row, int column) {
        const QRect cell = list->visualItemRect(list->item(row, column));
        return list->viewport()->grab().toImage().pixel(cell.left() + 1, cell.center().y());
    };
    list->SelectParam(2);
    ASSERT_FALSE(list->item(2, ReadOnly)->flags() & Qt::ItemIsEnabled);
    const QRgb highlight = background(2, Value);
    EXPECT_NE(highlight, background(1, Value));
    EXPECT_EQ(background(2, ReadOnly), highlight);
    EXPECT_EQ(background(2, Required), highlight);
    list->BeginEdit(2, Name);
    ASSERT_TRUE(list->GetInPlaceEdit());
    EXPECT_EQ(background(2, Name), background(1, Name));
    EXPECT_EQ(background(2, Value), highlight);
}

// Ctrl and Shift clicks widen the selection without opening an editor; a plain click edits the cell.
TEST_F(EditCtrlTest, ModifiedClicksSelectSeveralRows)
{
    const struct
    {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        std::vector<int32_t> selected;
        bool editing;
    } cases[] = {
        {"Ctrl", Qt::ControlModifier, {0, 2}, false},
        {"Shift", Qt::ShiftModifier, {0, 1, 2}, false},
        {"plain", {}, {2}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto click = [this](int row, Qt::KeyboardModifiers modifiers) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                              list->visualItemRect(list->item(row, Name)).center());
        };
        // The first row alone selected, and the start of a Shift range.
        list->clearSelection();
        click(0, Qt::ControlModifier);
        ASSERT_EQ(list->GetSelectedParams(), std::vector<int32_t>{0});
        click(2, c.modifiers);
        EXPECT_EQ(list->GetSelectedParams(), c.selected);
        EXPECT_EQ(list->GetInPlaceEdit() != nullptr, c.editing);
        list->EndEdit(true);
    }
}
