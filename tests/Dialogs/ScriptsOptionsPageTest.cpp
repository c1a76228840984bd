/*
 * Tests how the scripts page shares Delete and select-all between the script list and the name
 * editor open in one of its rows. The same command changes the editor's text while a name is being
 * edited, and otherwise acts on the selected scripts. The tests send real key and mouse events as
 * well as direct calls, so the page has to be shown, active and focused first. The question
 * callback counts its calls, which tells an unasked deletion from a declined one.
 */
#include "Dialogs/ScriptsOptionsPage.h"

#include "Dialogs/DialogControl.h"
#include "Support/TempHomeTest.h"
#include "Workspace/BatchTypeSamples.h"
#include "Workspace/FakeBatchTypesHost.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// The type's scripts "Stamp" and "Check", on a page that counts the questions it asks (answered No).
class ScriptsOptionsPageTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        CBatchTypeScript script;
        script.Name = u"Check"_s;
        m_type.Scripts.Add(script);
        m_page = std::make_unique<CScriptsOptionsPage>(
            m_type, m_host, nullptr, [](QWidget*, CUnicodeString&, int32_t&) { return false; },
            [this](const CUnicodeString&) {
                ++m_questions;
                return m_yes;
            });
        m_page->show();
        m_page->activateWindow();
        // Key handling depends on focus, which needs an active window; a failure here stops the
        // set-up.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_page.get()));
        m_page->GetList()->setFocus();
    }
    void TearDown() override
    {
        // Destroys the page before the base class tears down its own set-up.
        m_page.reset();
        TempHomeTest::TearDown();
    }

    CScriptListCtrl* List() const { return m_page->GetList(); }
    void SelectRow(int row) const
    {
        List()->clearSelection();
        List()->topLevelItem(row)->setSelected(true);
        // Clicking would make the row both selected and current; here the two are set apart. F2
        // edits the current item, and NoUpdate keeps this call from altering the selection made
        // above.
        List()->setCurrentItem(List()->topLevelItem(row), 0, QItemSelectionModel::NoUpdate);
    }

    CFakeBatchTypesHost m_host;
    CBatchType m_type = NonDefaultBatchType();
    std::unique_ptr<CScriptsOptionsPage> m_page;
    int m_questions = 0;
    // The answer to the next question. It is read at the time of the call, so a test can switch
    // from No to Yes.
    bool m_yes = false;
};
} // namespace

// While a name is being edited, Delete and select-all work on its text: no script goes, none is selected.
TEST_F(ScriptsOptionsPageTest, DeleteAndSelectAllInTheNameEditorKeepTheScripts)
{
    const struct
    {
        const char* name;
        std::function<void(CScriptsOptionsPage&, QLineEdit&)> command;
        QString text;
        QString selected;
    } cases[] = {
        {"Delete key", [](CScriptsOptionsPage&, QLineEdit& editor) { QTest::keyClick(&editor, Qt::Key_Delete); },
         u"tamp"_s, QString()},
        {"delete button",
         [](CScriptsOptionsPage& page, QLineEdit&) {
             QTest::mouseClick(DialogControl<QPushButton>(&page, CScriptsOptionsPage::DeleteId), Qt::LeftButton);
         },
         u"tamp"_s, QString()},
        {"delete of a selection",
         [](CScriptsOptionsPage& page, QLineEdit& editor) {
             // Selects "tam" in "Stamp", so deleting it leaves "Sp".
             editor.setSelection(1, 3);
             page.OnDelete();
         },
         u"Sp"_s, QString()},
        {"caret at the end",
         [](CScriptsOptionsPage& page, QLineEdit& editor) {
             // With the caret after the last letter there is nothing to delete, and the command
             // must not fall through to the script.
             editor.end(false);
             page.OnDelete();
         },
         u"Stamp"_s, QString()},
        {"select-all key",
         [](CScriptsOptionsPage&, QLineEdit& editor) { QTest::keyClick(&editor, Qt::Key_A, Qt::ControlModifier); },
         u"Stamp"_s, u"Stamp"_s},
        {"select-all command", [](CScriptsOptionsPage& page, QLineEdit&) { page.OnSelectAll(); }, u"Stamp"_s,
         u"Stamp"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelectRow(0);
        QTest::keyClick(List(), Qt::Key_F2);
        QLineEdit* editor = List()->GetNameEditor();
        ASSERT_NE(editor, nullptr);
        // Puts the caret before the "S" and drops any selection, so a single Delete gives "tamp"
        // rather than an empty name.
        editor->setCursorPosition(0);
        m_questions = 0;
        c.command(*m_page, *editor);
        // The same editor must still be open: a command that closed it would have ended the edit,
        // and the pointer could not be used below.
        ASSERT_EQ(List()->GetNameEditor(), editor);
        EXPECT_EQ(editor->text(), c.text);
        EXPECT_EQ(editor->selectedText(), c.selected);
        EXPECT_EQ(m_questions, 0);
        // Three entries for two rows: entry 0 is not shown in the list.
        EXPECT_EQ(m_type.Scripts.GetSize(), 3);
        EXPECT_EQ(List()->selectedItems().size(), 1);
        // Escape leaves the name as it was.
        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_EQ(List()->GetNameEditor(), nullptr);
        EXPECT_EQ(m_type.Scripts[1].Name, u"Stamp"_s);
    }
}

TEST_F(ScriptsOptionsPageTest, DeleteAndSelectAllKeysInTheListActOnTheScripts)
{
    SelectRow(0);
    QTest::keyClick(List(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(List()->selectedItems().size(), 2);
    SelectRow(1);
    QTest::keyClick(List(), Qt::Key_Delete);
    // Answered No, so Check stays and the next Delete asks again.
    EXPECT_EQ(m_questions, 1);
    m_yes = true;
    QTest::keyClick(List(), Qt::Key_Delete);
    // Entry 0 and Stamp remain.
    ASSERT_EQ(m_type.Scripts.GetSize(), 2);
    EXPECT_EQ(m_type.Scripts[1].Name, u"Stamp"_s);
    // Nothing selected: nothing to delete or ask.
    List()->clearSelection();
    QTest::keyClick(List(), Qt::Key_Delete);
    EXPECT_EQ(m_questions, 2);
    EXPECT_EQ(m_type.Scripts.GetSize(), 2);
}
