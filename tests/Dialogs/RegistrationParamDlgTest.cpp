#include "Dialogs/BatchRegParamsPage.h"
#include "Dialogs/DialogControl.h"
#include "Dialogs/RegistrationParamDlg.h"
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
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <deque>

using namespace Qt::StringLiterals;
using D = CRegistrationParamDlg;

namespace
{
void SetType(D& dialog, int32_t type)
{
    auto* types = DialogControl<QComboBox>(&dialog, D::TypeId);
    types->setCurrentIndex(types->findData(type));
}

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
        const char* name;
        std::function<void(D&)> edit;
        QString warning;
        std::function<void(const CRegistrationParam&)> expect;
    };
    const Case cases[] = {
        {"a text with a default",
         [](D& d) {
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
             m_answers = {u"North"_s, u"South"_s};
             DialogControl<QPushButton>(&d, D::AddValueId)->click();
             DialogControl<QPushButton>(&d, D::AddValueId)->click();
             DialogControl<QPushButton>(&d, D::MoveUpId)->click();
         },
         QString(),
         [](const CRegistrationParam& p) {
             EXPECT_EQ(p.Type, RegistrationParamType::DropdownList);
             ASSERT_EQ(p.PossibleValues.GetSize(), 2);
             EXPECT_EQ(p.PossibleValues[0], u"South"_s);
             EXPECT_EQ(p.Value, u"South"_s);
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
        m_warnings.warnings.clear();
        CRegistrationParams list = RegParamsNamed({u"Customer"_s, u"Branch"_s});
        list[1].IsReadOnly = true;
        D dialog(nullptr, list, 1, Answers());
        c.edit(dialog);
        dialog.accept();
        EXPECT_EQ(m_warnings.warnings, c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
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
    EXPECT_EQ(DialogControl<QListWidget>(&dialog, D::ValuesId)->currentItem()->text(), u"South"_s);
    SetType(dialog, RegistrationParamType::Text);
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
    EXPECT_EQ(values->item(0)->text(), u"North"_s);
    EXPECT_EQ(m_warnings.warnings, QStringList{Messages::Text(u"MSG_PY_REG_PARAM_VALUE_IS_BAD"_s)});
    values->item(0)->setText(u" West "_s);
    EXPECT_EQ(values->item(0)->text(), u"West"_s);
    // Added after the selected row; deleting selects the row that takes its place.
    values->setCurrentRow(0);
    m_answers = {u"Centre"_s};
    DialogControl<QPushButton>(&dialog, D::AddValueId)->click();
    EXPECT_EQ(Rows(values), (QStringList{u"West"_s, u"Centre"_s, u"South"_s, u"East"_s}));
    EXPECT_FALSE(DialogControl<QPushButton>(&dialog, D::MoveUpId)->isEnabled() &&
                 values->currentRow() == 0);
    DialogControl<QPushButton>(&dialog, D::DeleteValueId)->click();
    EXPECT_EQ(Rows(values), (QStringList{u"West"_s, u"South"_s, u"East"_s}));
    EXPECT_EQ(values->currentItem()->text(), u"South"_s);

    const QString lines = u"  Nord \r\n\r\nSüd\nNord\n🙂 Ost\n"_s;
    const struct
    {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + lines.toUtf8()},
        {"UTF-16 big-endian", [&] {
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
        file.close();
        dialog.ImportValues(file.fileName());
        EXPECT_EQ(Rows(values), (QStringList{u"Nord"_s, u"Süd"_s, u"🙂 Ost"_s}));
    }
}

namespace
{
class BatchRegParamsPageTest : public RegistrationParamDlgTest
{
protected:
    std::unique_ptr<CBatchRegParamsPage> Page(CRegistrationParams& record, CUnicodeString& namingTemplate)
    {
        return std::make_unique<CBatchRegParamsPage>(
            record, namingTemplate, false, nullptr,
            [this](QWidget*, CRegistrationParams& list, int32_t index) {
                m_dialogIndexes.push_back(index);
                if (m_newName.isEmpty())
                    return false;
                list[index].Name = m_newName;
                return true;
            },
            [this](const CUnicodeString&) {
                ++m_questions;
                return m_yes;
            });
    }
    static void Select(CBatchRegParamsPage& page, std::initializer_list<int> rows)
    {
        page.GetList()->clearSelection();
        for (int row : rows)
            page.GetList()->topLevelItem(row)->setSelected(true);
    }

    QString m_newName;
    bool m_yes = true;
    int m_questions = 0;
    std::vector<int32_t> m_dialogIndexes;
};
} // namespace

TEST_F(BatchRegParamsPageTest, TagsOfTheTemplateFollowAddedAndDeletedParameters)
{
    CRegistrationParams record = RegParamsNamed({u"A"_s, u"B"_s, u"C"_s});
    CUnicodeString namingTemplate = u"<R:1>-<R:2>-<R:3>"_s;
    auto page = Page(record, namingTemplate);
    // Cancelled: list and template stay.
    Select(*page, {0});
    page->OnAdd();
    EXPECT_EQ(m_dialogIndexes, std::vector<int32_t>{1});
    EXPECT_EQ(page->GetList()->topLevelItemCount(), 3);
    EXPECT_EQ(namingTemplate, u"<R:1>-<R:2>-<R:3>"_s);
    // Added between the first and the second.
    m_newName = u"New"_s;
    Select(*page, {0});
    page->OnAdd();
    EXPECT_EQ(namingTemplate, u"<R:1>-<R:3>-<R:4>"_s);
    EXPECT_EQ(page->GetList()->topLevelItem(1)->text(0), u"New"_s);
    EXPECT_TRUE(page->GetList()->topLevelItem(1)->isSelected());
    // The first and the third (the new one and "B") go.
    Select(*page, {0, 2});
    m_yes = false;
    page->OnDelete();
    EXPECT_EQ(page->GetList()->topLevelItemCount(), 4);
    m_yes = true;
    page->OnDelete();
    EXPECT_EQ(namingTemplate, u"--<R:2>"_s);
    // The comment of the one selected parameter is edited below the list; the record takes it on save.
    Select(*page, {1});
    DialogControl<QLineEdit>(page.get(), CBatchRegParamsPage::CommentId)->setText(u"last"_s);
    Select(*page, {0});
    ASSERT_TRUE(page->UpdateData(true));
    ASSERT_EQ(record.GetSize(), 2);
    EXPECT_EQ(record[0].Name, u"New"_s);
    EXPECT_EQ(record[1].Name, u"C"_s);
    EXPECT_EQ(record[1].Comment, u"last"_s);
}

// Delete and select-all act on the comment's text while it has the focus, on the parameters otherwise.
TEST_F(BatchRegParamsPageTest, DeleteAndSelectAllInTheCommentKeepTheParameters)
{
    const struct
    {
        const char* name;
        std::function<void(CBatchRegParamsPage&, QLineEdit&)> command;
        QString text;
        QString selected;
    } cases[] = {
        {"Delete key", [](CBatchRegParamsPage&, QLineEdit& comment) { QTest::keyClick(&comment, Qt::Key_Delete); },
         u"ffice"_s, QString()},
        {"delete button",
         [](CBatchRegParamsPage& page, QLineEdit&) {
             QTest::mouseClick(DialogControl<QPushButton>(&page, CBatchRegParamsPage::DeleteId), Qt::LeftButton);
         },
         u"ffice"_s, QString()},
        {"delete of a selection",
         [](CBatchRegParamsPage& page, QLineEdit& comment) {
             comment.setSelection(1, 3);
             page.OnDelete();
         },
         u"oce"_s, QString()},
        {"select-all key", [](CBatchRegParamsPage&, QLineEdit& comment) { QTest::keyClick(&comment, Qt::Key_A, Qt::ControlModifier); },
         u"office"_s, u"office"_s},
        {"select-all command", [](CBatchRegParamsPage& page, QLineEdit&) { page.OnSelectAll(); }, u"office"_s,
         u"office"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRegistrationParams record = RegParamsNamed({u"A"_s, u"B"_s});
        record[0].Comment = u"office"_s;
        CUnicodeString namingTemplate;
        auto page = Page(record, namingTemplate);
        page->show();
        page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
        Select(*page, {0});
        auto* comment = DialogControl<QLineEdit>(page.get(), CBatchRegParamsPage::CommentId);
        comment->setFocus();
        comment->setCursorPosition(0);
        m_questions = 0;
        c.command(*page, *comment);
        EXPECT_EQ(comment->text(), c.text);
        EXPECT_EQ(comment->selectedText(), c.selected);
        EXPECT_EQ(page->GetList()->topLevelItemCount(), 2);
        EXPECT_EQ(page->GetList()->selectedItems().size(), 1);
        EXPECT_EQ(m_questions, 0);
    }
}

TEST_F(BatchRegParamsPageTest, DeleteAndSelectAllKeysInTheListActOnTheParameters)
{
    CRegistrationParams record = RegParamsNamed({u"A"_s, u"B"_s, u"C"_s});
    CUnicodeString namingTemplate;
    auto page = Page(record, namingTemplate);
    page->show();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    page->GetList()->setFocus();
    Select(*page, {1});
    QTest::keyClick(page->GetList(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(page->GetList()->selectedItems().size(), 3);
    Select(*page, {1});
    QTest::keyClick(page->GetList(), Qt::Key_Delete);
    ASSERT_EQ(page->GetList()->topLevelItemCount(), 2);
    EXPECT_EQ(page->GetList()->topLevelItem(1)->text(0), u"C"_s);
    // Nothing selected: nothing to delete.
    page->GetList()->clearSelection();
    QTest::keyClick(page->GetList(), Qt::Key_Delete);
    EXPECT_EQ(page->GetList()->topLevelItemCount(), 2);
}
