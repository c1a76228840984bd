/*
 * Tests the list of a batch type's scripts and the dialog that names a new one. The list works
 * directly on the script collection and the toolbar passed to it, so the tests check its rows, the
 * collection and the toolbar buttons side by side. Asking for a name, confirming a deletion and
 * opening the editor are callbacks, answered from the fixture's fields. Entry 0 of the collection
 * has no row, so row n stands for script n + 1.
 */
#include "Dialogs/ScriptListCtrl.h"
#include "Dialogs/DialogControl.h"
#include "Dialogs/NewScriptDlg.h"
#include "Platform/Objects/Messages.h"
#include "Support/RecordingWarningSink.h"

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
class ScriptListCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Entry 0 is unnamed and gets no row. Stamp becomes script 1 in row 0, and Check becomes
        // script 2 in row 1.
        m_scripts.Add(CBatchTypeScript());
        for (const auto& [name, event] : {std::pair{u"Stamp"_s, 0}, {u"Check"_s, 3}}) {
            CBatchTypeScript script;
            script.Name = name;
            script.Event = event;
            m_scripts.Add(script);
        }
        CScriptToolbarButton button;
        // The button refers to its script by name, so a rename or a deletion in the list has to
        // reach the toolbar too.
        button.Script = u"Stamp"_s;
        m_toolbar.Buttons.Add(button);
    }

    std::unique_ptr<CScriptListCtrl> List()
    {
        // The callbacks read the fixture's fields when they are called, so a test can change the
        // answers after the list is made. An empty new name counts as cancelling.
        return std::make_unique<CScriptListCtrl>(
            m_scripts, m_toolbar, nullptr,
            [this](QWidget*, CUnicodeString& name, int32_t& event) {
                name = m_newName;
                event = m_newEvent;
                return !m_newName.isEmpty();
            },
            [this](const CUnicodeString&) { return m_yes; },
            [this](QWidget*, CBatchTypeScripts&, int32_t index) { m_edited.push_back(index); });
    }
    // Gives each row as "name|event caption". A script with event 0 has an empty caption, so Stamp
    // reads "Stamp|".
    static QStringList Rows(const CScriptListCtrl& list)
    {
        QStringList rows;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            rows << list.topLevelItem(i)->text(0) + u'|' + list.topLevelItem(i)->text(1);
        return rows;
    }

    CBatchTypeScripts m_scripts;
    CScriptToolbar m_toolbar;
    QString m_newName;
    int32_t m_newEvent = 0;
    bool m_yes = true;
    std::vector<int32_t> m_edited;
    RecordingWarningSink m_warnings;
};
} // namespace

TEST_F(ScriptListCtrlTest, RowsFollowTheScriptsTheirEventsAndNames)
{
    // Captions come from the list's own lookup, so the test does not depend on their wording.
    const QString scanned = CScriptListCtrl::GetEventCaption(3);
    const QString created = CScriptListCtrl::GetEventCaption(5);
    auto list = List();
    EXPECT_EQ(Rows(*list), (QStringList{u"Stamp|"_s, u"Check|"_s + scanned}));
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());

    // Added after the selected row; the event it takes leaves the script that had it.
    m_newName = u" Mail "_s;
    m_newEvent = 3;
    list->AddScript();
    EXPECT_EQ(Rows(*list), (QStringList{u"Stamp|"_s, u"Mail|"_s + scanned, u"Check|"_s}));
    EXPECT_TRUE(list->topLevelItem(1)->isSelected());
    EXPECT_EQ(m_edited, std::vector<int32_t>{2}) << "a new script opens in the editor";
    // Mail went in as script 2 and moved Check to 3; Check lost event 3 to Mail and fell back to
    // 0.
    EXPECT_EQ(m_scripts[3].Event, 0);
    // Takes a row, not a script index: row 0 is script 1.
    list->SetEvent(0, 5);
    EXPECT_EQ(m_scripts[1].Event, 5);
    EXPECT_EQ(list->topLevelItem(0)->text(1), created);

    // Renamed in place: the toolbar follows; a taken name is refused and shown.
    list->topLevelItem(0)->setText(0, u"Seal"_s);
    EXPECT_EQ(m_toolbar.Buttons[0].Script, u"Seal"_s);
    list->topLevelItem(0)->setText(0, u"Check"_s);
    EXPECT_EQ(list->topLevelItem(0)->text(0), u"Seal"_s);
    EXPECT_EQ(m_warnings.warnings, QStringList{Messages::Text(u"MSG_PY_NAME_IS_BAD"_s)});

    // Deleted after the question, with its toolbar button.
    list->clearSelection();
    list->topLevelItem(0)->setSelected(true);
    m_yes = false;
    list->DeleteScripts();
    EXPECT_EQ(list->topLevelItemCount(), 3);
    m_yes = true;
    list->DeleteScripts();
    EXPECT_EQ(Rows(*list), (QStringList{u"Mail|"_s + scanned, u"Check|"_s}));
    EXPECT_EQ(m_toolbar.Buttons.GetSize(), 0);
}

TEST_F(ScriptListCtrlTest, TheNewScriptDialogChecksTheName)
{
    const struct
    {
        // The name is trimmed before it is stored. A name already taken, an empty one and the
        // dashed one are refused.
        QString typed;
        bool accepted;
    } cases[] = {{u" Mail "_s, true}, {u"Check"_s, false}, {u""_s, false}, {u"<---------->"_s, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        m_warnings.warnings.clear();
        CUnicodeString name;
        int32_t event = 0;
        CNewScriptDlg dialog(nullptr, m_scripts, name, event);
        EXPECT_EQ(DialogControl<QComboBox>(&dialog, CNewScriptDlg::EventId)->count(), 12);
        DialogControl<QLineEdit>(&dialog, CNewScriptDlg::NameId)->setText(c.typed);
        auto* events = DialogControl<QComboBox>(&dialog, CNewScriptDlg::EventId);
        // Looked up by the event code stored with the entry, so the order of the entries does not
        // matter.
        events->setCurrentIndex(events->findData(7));
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        // After a refusal the caller's name and event keep their starting values, an empty string
        // and 0.
        EXPECT_EQ(name, c.accepted ? c.typed.trimmed() : QString());
        EXPECT_EQ(event, c.accepted ? 7 : 0);
    }
}
