/*
 * Drives the batch and document naming dialogs through their controls and checks what they leave
 * in the caller's string. Each dialog works on a string it was given by reference: OK writes the
 * trimmed template there, while a refused or cancelled dialog leaves the old text. Refusals show
 * up in the recording sink, so a test compares warnings, dialog result and stored text together.
 */
#include "Dialogs/BatchNamingDlg.h"
#include "Dialogs/DialogControl.h"
#include "Dialogs/DocumentNamingDlg.h"
#include "Dialogs/NamingTemplatePage.h"
#include "Platform/Objects/Messages.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/BatchTypeSamples.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
class NamingDlgTest : public ::testing::Test
{
protected:
    // gtest builds a new fixture for each test, but the cases of a table share this one, so their
    // loop has to clear the list.
    RecordingWarningSink m_warnings;
};

TEST_F(NamingDlgTest, TemplatesAreCheckedWithSampleValuesAndStoredTrimmed)
{
    const QString badLess = Messages::Format(u"MSG_PY_BAD_CHARACTER_IN_NAME"_s, {u"<"_s});
    // An empty warning marks a template that must be accepted; the checks in the loop derive the
    // dialog's result and the stored text from it. With "<N>" counted as three typed characters,
    // 88 + 3 = 91 is refused for a batch, while 237 + 3 = 240 passes for a document and 238 + 3 =
    // 241 does not.
    const struct
    {
        const char* name;
        bool batch;
        QString typed;
        QString warning;
    } cases[] = {
        {"date, underscore, counter", true, u" <D>_<N> "_s, QString()},
        {"second parameter of two", true, u"<BT> <R:2>"_s, QString()},
        {"third parameter of two", true, u"<R:3>"_s, badLess},
        {"empty", true, QString(), QString()},
        {"a tag written with a leading zero", true, u"<R:01>x"_s, QString()},
        {"batch template beyond 90", true, QString(88, u'a') + u"<N>"_s,
         Messages::Format(u"MSG_PY_NAME_LENGTH_OUT_OF_RANGE"_s, {u"90"_s})},
        {"document template of 240", false, QString(237, u'a') + u"<N>"_s, QString()},
        {"document template beyond 240", false, QString(238, u'a') + u"<N>"_s,
         Messages::Format(u"MSG_PY_NAME_LENGTH_OUT_OF_RANGE"_s, {u"240"_s})},
        {"registration tag in a document", false, u"<V><R:1>"_s, badLess},
        {"batch name and barcode in a document", false, u"<B>-<V>"_s, QString()},
    };
    // Two parameters exist, so "<R:2>" names the last one and "<R:3>" none.
    const CRegistrationParams parameters = RegParamsNamed({u"Customer"_s, u"Year"_s});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_warnings.warnings.clear();
        // "old" differs from what the cases type, so an unwanted write after a refusal is noticed.
        CUnicodeString stored = u"old"_s;
        std::unique_ptr<CPageDialog> dialog;
        if (c.batch)
            dialog = std::make_unique<CBatchNamingDlg>(nullptr, stored, parameters);
        else
            dialog = std::make_unique<CDocumentNamingDlg>(nullptr, stored);
        const int editId = c.batch ? int(CBatchNamingDlg::TemplateId) : int(CDocumentNamingDlg::TemplateId);
        EXPECT_EQ(DialogControl<QLineEdit>(dialog.get(), editId)->text(), u"old"_s);
        DialogControl<QLineEdit>(dialog.get(), editId)->setText(c.typed);
        dialog->accept();
        EXPECT_EQ(m_warnings.warnings, c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
        EXPECT_EQ(dialog->result(), c.warning.isEmpty() ? QDialog::Accepted : QDialog::Rejected);
        // The first case types " <D>_<N> " and must be stored as "<D>_<N>".
        EXPECT_EQ(stored, c.warning.isEmpty() ? c.typed.trimmed() : u"old"_s);
    }
}

TEST_F(NamingDlgTest, TagButtonsAndParameterChecksFollowTheTemplate)
{
    using D = CBatchNamingDlg;
    const CRegistrationParams parameters = RegParamsNamed({u"Customer"_s, u"Year"_s});
    CUnicodeString stored = u"<N>-<R:2>"_s;
    D dialog(nullptr, stored, parameters);
    auto* edit = DialogControl<QLineEdit>(&dialog, D::TemplateId);
    auto* list = DialogControl<QListWidget>(&dialog, CNamingTemplatePage::ParametersId);
    const auto button = [&](int id) { return DialogControl<QPushButton>(&dialog, id); };
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), u"Customer"_s);
    const auto expectTicks = [&](bool date, bool number, bool first, bool second) {
        EXPECT_EQ(button(D::DateTagId)->isChecked(), date);
        EXPECT_EQ(button(D::NumberTagId)->isChecked(), number);
        EXPECT_EQ(list->item(0)->checkState() == Qt::Checked, first);
        EXPECT_EQ(list->item(1)->checkState() == Qt::Checked, second);
    };
    // The starting template holds the counter and the second parameter, so just these two are
    // ticked before the test touches anything.
    expectTicks(false, true, false, true);

    // Ticking inserts at the caret, replacing no selected text.
    edit->setSelection(0, 3);
    // The selection covers "<N>"; the new "<D>" lands in front of it at position 0.
    button(D::DateTagId)->click();
    EXPECT_EQ(edit->text(), u"<D><N>-<R:2>"_s);
    expectTicks(true, true, false, true);
    // With the caret at the end, the next tag goes behind "<R:2>".
    edit->setCursorPosition(int(edit->text().size()));
    list->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(edit->text(), u"<D><N>-<R:2><R:1>"_s);
    expectTicks(true, true, true, true);

    // Typing the tag away clears its check; unticking removes every occurrence.
    edit->setText(u"<D><N>-<R:1><N>"_s);
    expectTicks(true, true, true, false);
    // The button is checked, so this click unticks it and takes out both "<N>" tags.
    button(D::NumberTagId)->click();
    EXPECT_EQ(edit->text(), u"<D>-<R:1>"_s);
    list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(edit->text(), u"<D>-"_s);
    expectTicks(true, false, false, false);

    // Cancel keeps the stored template.
    dialog.reject();
    EXPECT_EQ(stored, u"<N>-<R:2>"_s);
}
} // namespace
