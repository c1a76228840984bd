/*
 * Runs the main window's batch-type commands and answers the modal dialogs they open, then checks
 * what changed. A test puts a type into the workspace and runs a command through the window's
 * command registry. Where dialogs are expected, the answers are queued first, because the command
 * does not return until its dialogs are closed. Results are read from the dialogs that opened, the
 * fake shell's lock and refresh count, the type itself, the batch-types file and the state of
 * commands and toolbars.
 */
#include "Dialogs/BatchTypeListDlg.h"
#include "Dialogs/BatchTypePasswordDlg.h"
#include "Dialogs/BatchTypePropertiesDlg.h"
#include "Dialogs/CustomizeScriptToolbarDlg.h"
#include "Dialogs/DialogControl.h"
#include "Frame/BatchTreeView.h"
#include "Frame/MainFrame.h"
#include "Shell/CommandTable.h"
#include "Support/RecordingWarningSink.h"
#include "WindowTest.h"
#include "Workspace/BatchTypes/BatchTypeScript.h"
#include "Workspace/BatchTypes/BatchTypes.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
// Keeps the lock in plain memory, so a test can set it before a command and see afterwards whether
// the password released it. The refresh count shows whether the command announced changed types.
class CLockShell : public CFakeApplicationShell
{
public:
    bool AreBatchTypesLocked() const override { return locked; }
    void SetBatchTypesLocked(bool lock) override { locked = lock; }
    void OnBatchTypesChanged() override { ++refreshes; }

    bool locked = false;
    int refreshes = 0;
};

// Answers each modal dialog as it opens, in order; the dialogs the list does not name stay unanswered.
class CModalAnswers : public QObject
{
public:
    using TAnswer = std::function<void(QDialog*)>;
    // Must be constructed before the command runs: the command blocks in the dialog's own event
    // loop, and only the timer started here gets control inside it.
    explicit CModalAnswers(std::vector<TAnswer> answers) : m_answers(std::move(answers))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // A dialog stays the active modal widget after its answer returns if that answer only
            // posted the closing, so the same dialog must not use up a second answer. When a
            // nested dialog closes, the outer one is active again and differs from the last one
            // answered; then the used-up list is what stops a further answer.
            if (!dialog || dialog == m_answered || m_next >= m_answers.size())
                return;
            // Both the mark and the index move on before the answer's effects show, so a later
            // tick cannot take this dialog for a new one.
            m_answered = dialog;
            opened << QString::fromLatin1(dialog->metaObject()->className());
            m_answers[m_next++](dialog);
        });
        // With a zero interval the timer fires whenever the running event loop is idle, and ticks
        // without a modal dialog do nothing.
        m_timer.start(0);
    }

    // Class names in the order of answering. A dialog that opens after the answers have run out is
    // not recorded.
    QStringList opened;

private:
    std::vector<TAnswer> m_answers;
    size_t m_next = 0;
    // Only compared, never dereferenced, as the dialog may be gone by the next tick.
    QDialog* m_answered = nullptr;
    QTimer m_timer;
};

class MainFrameBatchTypeCommandsTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        MakeFrame();
        m_frame->UpdateCommands();
    }

    // The frame made in SetUp gets this shell, which is why the tests can steer the lock through
    // the member.
    CFakeApplicationShell& Shell() override { return m_lockShell; }

    // Changes the list in memory only; the file is not written by it. The tests keep working with
    // the returned pointer, so the object has to stay in the list.
    CBatchType* AddType(const QString& name)
    {
        auto* type = new CBatchType;
        type->Name = name;
        Workspace().BatchTypes.Add(type, false);
        return type;
    }
    QByteArray ListFile() const
    {
        QFile file(GetApplicationDataPath() + u"/BatchTypes.xml"_s);
        // A missing file reads as empty, so "not written yet" and "written without the text" look
        // the same to the callers.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    CLockShell m_lockShell;
    RecordingWarningSink m_warnings;
};
} // namespace

TEST_F(MainFrameBatchTypeCommandsTest, ClosingTheManagerRefreshesTheTypesAndWritesTheirFile)
{
    AddType(u"Invoices"_s);
    // Guards the last check: the name found in the file afterwards can only come from the command.
    ASSERT_FALSE(ListFile().contains("Invoices"));
    ASSERT_TRUE(Enabled(Command::BatchTypes));
    // Even a rejected manager refreshes and writes, since its closing counts and not its result.
    CModalAnswers answers({[](QDialog* dialog) { dialog->reject(); }});
    ASSERT_TRUE(m_frame->GetCommands().Run(Command::BatchTypes));
    EXPECT_EQ(answers.opened, QStringList{u"CBatchTypeListDlg"_s});
    EXPECT_EQ(m_lockShell.refreshes, 1);
    EXPECT_TRUE(ListFile().contains("Invoices"));
}

TEST_F(MainFrameBatchTypeCommandsTest, PropertiesOfTheCurrentTypeAskTheLockedPasswordFirst)
{
    CBatchType* type = AddType(u"Invoices"_s);
    Workspace().BatchTypes.Password = u"Secret"_s;
    Workspace().OnBatchTypeChanged(type->UID);
    // Without a current type the command is off.
    Workspace().SetCurrentBatchTypeUID({});
    EXPECT_FALSE(Enabled(Command::BatchTypeProperties));
    Workspace().SetCurrentBatchTypeUID(type->UID);
    ASSERT_TRUE(Enabled(Command::BatchTypeProperties));

    // The two passwords differ only in the case of the first letter, so the comparison must be
    // case-sensitive. The refused case has to come first: the accepted one replaces the remembered
    // password that the first is compared with.
    const struct
    {
        const char* name;
        QString password;
        bool sheetOpens;
        bool unlocked;
    } cases[] = {
        {"wrong password, then cancelled", u"secret"_s, false, false},
        {"right password, sheet cancelled", u"Secret"_s, true, true},
    };
    const CUnicodeString remembered = Workspace().BatchTypesPassword;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Locked anew for each case, because an accepted password releases the lock.
        m_lockShell.locked = true;
        m_lockShell.refreshes = 0;
        m_warnings.warnings.clear();
        const auto typePassword = [&c](QDialog* dialog) {
            DialogControl<QLineEdit>(dialog, CBatchTypePasswordDlg::PasswordId)->setText(c.password);
            dialog->accept();
            // A refused password keeps the dialog open; the operator gives up.
            if (dialog->isVisible())
                dialog->reject();
        };
        // After the wrong password the second answer stays unused; had the sheet opened all the
        // same, its class name would show up in the list.
        CModalAnswers answers({typePassword, [](QDialog* dialog) { dialog->reject(); }});
        ASSERT_TRUE(m_frame->GetCommands().Run(Command::BatchTypeProperties));
        QStringList expected{u"CBatchTypePasswordDlg"_s};
        if (c.sheetOpens)
            expected << u"CBatchTypePropertiesDlg"_s;
        EXPECT_EQ(answers.opened, expected);
        EXPECT_EQ(m_lockShell.locked, !c.unlocked);
        EXPECT_EQ(Workspace().BatchTypesPassword, c.unlocked ? u"Secret"_s : remembered);
        // A cancelled sheet changes nothing and refreshes nothing.
        EXPECT_EQ(m_lockShell.refreshes, 0);
        EXPECT_EQ(type->Name, u"Invoices"_s);
    }
    // The workspace file keeps the password the operator gave.
    EXPECT_FALSE(Workspace().Modified);
}

TEST_F(MainFrameBatchTypeCommandsTest, TheFilterLeavesOnlyTheCurrentTypesBatchesSelected)
{
    // Only the unsorted type: nothing to filter by.
    EXPECT_FALSE(Enabled(Command::BatchTypeFilter));
    EXPECT_FALSE(m_frame->GetCommands().Action(Command::BatchTypeFilter)->isChecked());

    CBatchType* type = AddType(u"Invoices"_s);
    CWorkspace& workspace = Workspace();
    // An empty type UID puts the batch under the unsorted type.
    const auto addBatch = [&](const QString& uid) {
        return workspace.AddBatch(static_cast<CBatch*>(workspace.Last()), workspace.AllocateBatchItemID(), uid, -1,
                                  false, {}, nullptr, {}, {}, nullptr, nullptr, false);
    };
    CBatch* unsorted = addBatch({});
    CBatch* invoices = addBatch(type->UID);
    workspace.OnBatchTypeChanged(type->UID);
    workspace.SelectItem(unsorted, false, false);
    workspace.SelectItem(invoices, true, false);
    ASSERT_TRUE(Enabled(Command::BatchTypeFilter));
    ASSERT_TRUE(m_frame->GetCommands().Run(Command::BatchTypeFilter));
    // The command has to stay enabled while the filter is on, or it could not be switched off
    // again.
    EXPECT_TRUE(Enabled(Command::BatchTypeFilter));
    EXPECT_TRUE(m_frame->GetCommands().Action(Command::BatchTypeFilter)->isChecked());
    EXPECT_FALSE(unsorted->IsSelected());
    EXPECT_TRUE(invoices->IsSelected());
    // Off again: the selection stays as it is.
    ASSERT_TRUE(m_frame->GetCommands().Run(Command::BatchTypeFilter));
    m_frame->UpdateCommands();
    EXPECT_FALSE(m_frame->GetCommands().Action(Command::BatchTypeFilter)->isChecked());
    EXPECT_TRUE(invoices->IsSelected());
}

// Laying out the script toolbar is offered once the current type has scripts; with the batch types locked
// the password comes first (Cancel ends the command); OK takes the new order into the type, the window's
// script toolbar and the batch-types file, Cancel changes nothing.
TEST_F(MainFrameBatchTypeCommandsTest, TheScriptToolbarIsLaidOutAfterThePassword)
{
    CBatchType* type = AddType(u"Invoices"_s);
    Workspace().BatchTypes.Password = u"Secret"_s;
    Workspace().OnBatchTypeChanged(type->UID);
    EXPECT_FALSE(Enabled(Command::CustomizeScriptToolbar)) << "no scripts";
    for (const char* name : {"Hello", "Count"}) {
        CBatchTypeScript script;
        script.Name = QString::fromLatin1(name);
        type->Scripts.Add(script);
        type->ScriptToolbar.Buttons.Add({script.Name, -1});
    }
    ASSERT_TRUE(Enabled(Command::CustomizeScriptToolbar));

    // The password is captured by value because the inner function runs long after this call has
    // returned.
    const auto typePassword = [](const QString& password) {
        return [password](QDialog* dialog) {
            DialogControl<QLineEdit>(dialog, CBatchTypePasswordDlg::PasswordId)->setText(password);
            dialog->accept();
            if (dialog->isVisible())
                dialog->reject();
        };
    };
    // Moves row 0 down by one, so Hello, Count becomes Count, Hello. The first button's name then
    // tells whether the layout was taken over.
    const auto moveFirstDown = [](bool ok) {
        return [ok](QDialog* dialog) {
            auto* rows = DialogControl<QTreeWidget>(dialog, CCustomizeScriptToolbarDlg::ButtonsId);
            rows->setCurrentItem(rows->topLevelItem(0));
            static_cast<CCustomizeScriptToolbarDlg*>(dialog)->MoveSelected(1);
            ok ? dialog->accept() : dialog->reject();
        };
    };
    // The applied case comes last: it reorders the buttons and writes the file, while the two
    // before it expect Hello first and no toolbar in the file.
    const struct
    {
        const char* name;
        bool locked;
        std::vector<CModalAnswers::TAnswer> answers;
        QStringList opened;
        QString firstButton;
    } cases[] = {
        {"wrong password", true, {typePassword(u"secret"_s)}, {u"CBatchTypePasswordDlg"_s}, u"Hello"_s},
        {"layout cancelled", false, {moveFirstDown(false)}, {u"CCustomizeScriptToolbarDlg"_s}, u"Hello"_s},
        {"password, then OK",
         true,
         {typePassword(u"Secret"_s), moveFirstDown(true)},
         {u"CBatchTypePasswordDlg"_s, u"CCustomizeScriptToolbarDlg"_s},
         u"Count"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_lockShell.locked = c.locked;
        CModalAnswers answers(c.answers);
        ASSERT_TRUE(m_frame->GetCommands().Run(Command::CustomizeScriptToolbar));
        EXPECT_EQ(answers.opened, c.opened);
        const bool applied = c.firstButton == u"Count"_s;
        EXPECT_EQ(type->ScriptToolbar.Buttons[0].Script, c.firstButton);
        EXPECT_EQ(ListFile().contains("<ScriptToolbar"), applied);
        if (applied) {
            EXPECT_EQ(m_frame->GetCommands().Action(Command::FirstScriptButton)->text().trimmed(), c.firstButton);
        }
    }
    // Released by the right password in the last case, which had started locked.
    EXPECT_FALSE(m_lockShell.locked);
}

// The batch-type band's filter button and the View command are one switch: each shows what the other set.
TEST_F(MainFrameBatchTypeCommandsTest, TheFilterButtonAndTheViewCommandShowOneState)
{
    AddType(u"Invoices"_s);
    m_frame->show();
    m_frame->UpdateCommands();
    auto* band = m_frame->findChild<QToolBar*>(u"BatchTypeToolBar"_s);
    ASSERT_NE(band, nullptr);
    QAction* command = m_frame->GetCommands().Action(Command::BatchTypeFilter);
    QToolButton* button = nullptr;
    // The filter button is recognised as the band's checkable action.
    for (QAction* action : band->actions()) {
        if (action->isCheckable())
            button = qobject_cast<QToolButton*>(band->widgetForAction(action));
    }
    ASSERT_NE(button, nullptr);

    ASSERT_TRUE(Enabled(Command::BatchTypeFilter));
    ASSERT_TRUE(m_frame->GetCommands().Run(Command::BatchTypeFilter));
    m_frame->UpdateCommands();
    EXPECT_TRUE(m_frame->IsBatchTypeFilterOn());
    EXPECT_TRUE(button->isChecked());
    // The command has just switched the filter on, so the first click must turn it off and the
    // second on again.
    for (const bool on : {false, true}) {
        button->click();
        m_frame->UpdateCommands();
        EXPECT_EQ(m_frame->IsBatchTypeFilterOn(), on);
        EXPECT_EQ(command->isChecked(), on);
        EXPECT_EQ(button->isChecked(), on);
    }
}

// OK in Customize Script Toolbar with a script's button added shows the script toolbar, hidden as it starts,
// so that the new button is there to be clicked; the toolbar stays as it was after Cancel and after OK that
// added no script's button.
TEST_F(MainFrameBatchTypeCommandsTest, ButtonsAddedShowTheScriptToolbar)
{
    CBatchType* type = AddType(u"Invoices"_s);
    Workspace().OnBatchTypeChanged(type->UID);
    for (const char* name : {"Hello", "Count", "Check", "Send"}) {
        CBatchTypeScript script;
        script.Name = QString::fromLatin1(name);
        type->Scripts.Add(script);
    }
    type->ScriptToolbar.Buttons.Add({u"Hello"_s, -1});
    m_frame->show();
    QToolBar* scripts = m_frame->GetViewToolBar(3);
    ASSERT_TRUE(scripts->isHidden());

    // The change runs from the dialog's own loop, where the chooser it opens is answered in turn.
    const auto customize = [](const std::function<void(CCustomizeScriptToolbarDlg&)>& change, bool ok) {
        return [change, ok](QDialog* dialog) {
            // Posted so that the answer returns first and the answering timer can fire again for
            // the chooser. With the dialog as context, the call is dropped if the dialog is
            // destroyed before.
            QTimer::singleShot(0, dialog, [change, ok, dialog] {
                change(*static_cast<CCustomizeScriptToolbarDlg*>(dialog));
                ok ? dialog->accept() : dialog->reject();
            });
        };
    };
    const auto addButton = [](CCustomizeScriptToolbarDlg& dialog) { dialog.AddScriptButton(); };
    const CModalAnswers::TAnswer chooseFirst = [](QDialog* dialog) { dialog->accept(); };
    // The cases build on each other, starting from one button: Cancel leaves 1, the separator
    // makes 2, reordering keeps 2, the added script makes 3. The case that shows the toolbar comes
    // last, as nothing here hides it again.
    const struct
    {
        const char* name;
        std::vector<CModalAnswers::TAnswer> answers;
        bool shown;
        int32_t buttons;
    } cases[] = {
        {"a script's button added, then Cancel", {customize(addButton, false), chooseFirst}, false, 1},
        {"a separator added, then OK",
         {customize([](CCustomizeScriptToolbarDlg& dialog) { dialog.AddSeparator(); }, true)},
         false,
         2},
        {"the order changed, then OK",
         {customize(
             [](CCustomizeScriptToolbarDlg& dialog) {
                 auto* rows = DialogControl<QTreeWidget>(&dialog, CCustomizeScriptToolbarDlg::ButtonsId);
                 rows->setCurrentItem(rows->topLevelItem(0));
                 dialog.MoveSelected(1);
             },
             true)},
         false,
         2},
        {"a script's button added, then OK", {customize(addButton, true), chooseFirst}, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CModalAnswers answers(c.answers);
        ASSERT_TRUE(Run(Command::CustomizeScriptToolbar));
        // Catches a chooser that never opened, which would leave an answer unused.
        EXPECT_EQ(answers.opened.size(), qsizetype(c.answers.size()));
        EXPECT_EQ(type->ScriptToolbar.Buttons.GetSize(), c.buttons);
        EXPECT_EQ(scripts->isHidden(), !c.shown);
        // Brings the toggle's check mark up to date with the toolbar before it is read.
        m_frame->UpdateCommands();
        EXPECT_EQ(m_frame->GetCommands().Action(Command::ToggleScriptToolbar)->isChecked(), c.shown);
    }
}
