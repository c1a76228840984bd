/*
 * Drives the parameter definition dialog through its child controls and checks what lands in the
 * caller's list. A test builds a list, opens the dialog on one index, edits the controls and calls
 * accept(), which either writes that entry back or raises a warning and leaves it alone. The
 * fixture's queue stands in for the value prompt, and its sink collects warnings over a whole
 * test. The dialog is never shown, so its result and visibility are read without an event loop.
 */
#include "Dialogs/RegistrationParamDlg.h"
#include "Dialogs/DialogControl.h"
#include "Platform/Objects/Messages.h"
#include "Support/RecordingWarningSink.h"
#include "Support/TempHomeTest.h"
#include "Workspace/BatchTypeSamples.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>

using namespace Qt::StringLiterals;
using D = CRegistrationParamDlg;

namespace
{
// Finds the entry by its item data, not by its position, so the order of the types in the box does
// not matter. Changing the index emits the combo box's signal, as a user's choice would.
void SetType(D& dialog, int32_t type)
{
    auto* types = DialogControl<QComboBox>(&dialog, D::TypeId);
    types->setCurrentIndex(types->findData(type));
}

// Copies the texts in row order, so one comparison covers content, order and count.
QStringList Rows(QListWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

class RegistrationParamDlgTest : public TempHomeTest
{
protected:
    // The value dialog's answers, in order; none left: cancelled.
    D::TValuePrompt Answers()
    {
        // The queue is read when the prompt is called, not when the dialog is built, so a test may
        // fill it after construction. The lambda holds the fixture's pointer, and the set of
        // values passed in is ignored.
        return [this](QWidget*, CUnicodeString& value, const QSet<CUnicodeString>&) {
            if (m_answers.empty())
                return false;
            value = m_answers.front();
            m_answers.pop_front();
            return true;
        };
    }

    std::deque<QString> m_answers;
    RecordingWarningSink m_warnings;
};
} // namespace

TEST_F(RegistrationParamDlgTest, DefinitionsAreStoredByTheirType)
{
    struct Case
    {
        // An empty warning means that accept() must succeed. A null expect marks a refused case,
        // where the entry must still have its old name.
        const char* name;
        std::function<void(D&)> edit;
        QString warning;
        std::function<void(const CRegistrationParam&)> expect;
    };
    const Case cases[] = {
        {"a text with a default",
         [](D& d) {
             // The spaces around the name are there to be trimmed: " Year " is stored as "Year".
             DialogControl<QLineEdit>(&d, D::NameId)->setText(u" Year "_s);
             DialogControl<QLineEdit>(&d, D::CommentId)->setText(u"When"_s);
             DialogControl<QCheckBox>(&d, D::RequiredId)->setChecked(true);
             DialogControl<QCheckBox>(&d, D::ReadOnlyId)->setChecked(true);
             DialogControl<QLineEdit>(&d, D::ValueId)->setText(u"<D>"_s);
         },
         QString(),
         [](const CRegistrationParam& p) {
             EXPECT_EQ(p.Name, u"Year"_s);
             EXPECT_EQ(p.Comment, u"When"_s);
             EXPECT_TRUE(p.IsRequired && p.IsReadOnly);
             EXPECT_EQ(p.Value, u"<D>"_s);
             EXPECT_EQ(p.PossibleValues.GetSize(), 0);
         }},
        {"a list: values in order, the selected one as default, never read-only",
         [this](D& d) {
             SetType(d, RegistrationParamType::DropdownList);
             // North is added first and South after it, leaving South selected. Moving it up gives
             // South, North, so South is both the first value and the default.
             m_answers = {u"North"_s, u"South"_s};
             DialogControl<QPushButton>(&d, D::AddValueId)->click();
             DialogControl<QPushButton>(&d, D::AddValueId)->click();
             DialogControl<QPushButton>(&d, D::MoveUpId)->click();
         },
         QString(),
         [](const CRegistrationParam& p) {
             EXPECT_EQ(p.Type, RegistrationParamType::DropdownList);
             // Stops here on a wrong count, since the next line indexes the values.
             ASSERT_EQ(p.PossibleValues.GetSize(), 2);
             EXPECT_EQ(p.PossibleValues[0], u"South"_s);
             EXPECT_EQ(p.Value, u"South"_s);
             // The entry starts out read-only in the loop below, so this shows that storing a list
             // clears the flag.
             EXPECT_FALSE(p.IsReadOnly);
         }},
        {"another parameter's name", [](D& d) { DialogControl<QLineEdit>(&d, D::NameId)->setText(u"Customer"_s); },
         Messages::Text(u"MSG_PY_REG_PARAM_NAME_IS_BAD"_s), nullptr},
        {"a list without values", [](D& d) { SetType(d, RegistrationParamType::DropdownList); },
         Messages::Text(u"MSG_PY_POSSIBLE_VALUES_EMPTY"_s), nullptr},
        {"required and read-only without a value",
         [](D& d) {
             DialogControl<QCheckBox>(&d, D::RequiredId)->setChecked(true);
             DialogControl<QCheckBox>(&d, D::ReadOnlyId)->setChecked(true);
             DialogControl<QLineEdit>(&d, D::ValueId)->clear();
         },
         Messages::Text(u"MSG_PY_EMPTY_REG_PARAM_VALUE"_s), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sink is shared by the cases, so each one starts with it empty.
        m_warnings.warnings.clear();
        CRegistrationParams list = RegParamsNamed({u"Customer"_s, u"Branch"_s});
        list[1].IsReadOnly = true;
        D dialog(nullptr, list, 1, Answers());
        c.edit(dialog);
        dialog.accept();
        EXPECT_EQ(m_warnings.warnings, c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
        // A dialog that was never finished has the result Rejected, so this also holds when
        // accept() refuses and returns without closing.
        EXPECT_EQ(dialog.result(), c.warning.isEmpty() ? QDialog::Accepted : QDialog::Rejected);
        if (c.expect)
            c.expect(list[1]);
        else
            EXPECT_EQ(list[1].Name, u"Branch"_s);
    }

    // A list switched back to text keeps no values.
    CRegistrationParams list = RegParamsNamed({u"Region"_s});
    list[0].Type = RegistrationParamType::DropdownList;
    list[0].PossibleValues = {u"North"_s, u"South"_s};
    list[0].Value = u"South"_s;
    D dialog(nullptr, list, 0);
    // The stored default, here the second value, is the current row when the dialog opens.
    EXPECT_EQ(DialogControl<QListWidget>(&dialog, D::ValuesId)->currentItem()->text(), u"South"_s);
    SetType(dialog, RegistrationParamType::Text);
    // isVisible() would be false for any child of a dialog that is not shown; isVisibleTo() tells
    // whether this list itself is hidden.
    EXPECT_FALSE(DialogControl<QListWidget>(&dialog, D::ValuesId)->isVisibleTo(&dialog));
    dialog.accept();
    EXPECT_EQ(list[0].PossibleValues.GetSize(), 0);
}

TEST_F(RegistrationParamDlgTest, ValuesAreKeptUniqueAndImportedFromTextFiles)
{
    CRegistrationParams list = RegParamsNamed({u"Region"_s});
    list[0].Type = RegistrationParamType::DropdownList;
    list[0].PossibleValues = {u"North"_s, u"South"_s, u"East"_s};
    D dialog(nullptr, list, 0, Answers());
    auto* values = DialogControl<QListWidget>(&dialog, D::ValuesId);
    // Typed in place: another row's text is refused and the old text stays.
    values->item(0)->setText(u"South"_s);
    // Setting an item's text raises the same change signal as typing in place, so the dialog's
    // check runs within the call above.
    EXPECT_EQ(values->item(0)->text(), u"North"_s);
    EXPECT_EQ(m_warnings.warnings, QStringList{Messages::Text(u"MSG_PY_REG_PARAM_VALUE_IS_BAD"_s)});
    values->item(0)->setText(u" West "_s);
    EXPECT_EQ(values->item(0)->text(), u"West"_s);
    // Added after the selected row; deleting selects the row that takes its place.
    values->setCurrentRow(0);
    m_answers = {u"Centre"_s};
    DialogControl<QPushButton>(&dialog, D::AddValueId)->click();
    EXPECT_EQ(Rows(values), (QStringList{u"West"_s, u"Centre"_s, u"South"_s, u"East"_s}));
    EXPECT_FALSE(DialogControl<QPushButton>(&dialog, D::MoveUpId)->isEnabled() && values->currentRow() == 0);
    // The added row is the selected one, so Centre goes and South moves into row 1.
    DialogControl<QPushButton>(&dialog, D::DeleteValueId)->click();
    EXPECT_EQ(Rows(values), (QStringList{u"West"_s, u"South"_s, u"East"_s}));
    EXPECT_EQ(values->currentItem()->text(), u"South"_s);

    // Mixes CRLF and LF endings, outer spaces, a blank line, a repeated Nord and a character
    // beyond 16 bits. Three values are expected from it.
    const QString lines = u"  Nord \r\n\r\nSüd\nNord\n🙂 Ost\n"_s;
    const struct
    {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + lines.toUtf8()},
        {"UTF-16 big-endian",
         [&] {
             // Starts with the byte order mark, then writes each unit high byte first: N, U+004E,
             // becomes 00 4E. The emoji is two units, a surrogate pair, and so takes four bytes.
             QByteArray bytes("\xFE\xFF");
             for (const QChar c : lines) {
                 bytes.append(char(c.unicode() >> 8));
                 bytes.append(char(c.unicode() & 0xFF));
             }
             return bytes;
         }()},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        QFile file(Path(u"values.txt"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.bytes);
        // Closing flushes the bytes to disk before the import opens the file by name.
        file.close();
        dialog.ImportValues(file.fileName());
        // Both files go into the same dialog. Three rows after each pass show that an import
        // replaces the old values instead of adding to them.
        EXPECT_EQ(Rows(values), (QStringList{u"Nord"_s, u"Süd"_s, u"🙂 Ost"_s}));
    }
}
