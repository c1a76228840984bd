#include "DesktopWindowTest.h"

#include "Frame/AboutDialog.h"
#include "Workspace/Workspace.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
// The operator types in a registration field and opens a menu of the menu bar from the keyboard; the boxes of the
// commands are real ones, which the operator answers.
class MenuBarKeysTest : public DesktopWindowTest
{
protected:
    void SetUp() override
    {
        DesktopWindowTest::SetUp();
        m_frame->SetDialogRunner({});
        // As the application runs its About box.
        m_frame->GetCommands().SetHandler(Command::About, [this] {
            CAboutDialog dialog(m_frame.get(), {}, [](const CUnicodeString&, QWidget*) {});
            m_frame->RunDialog(dialog);
        });
    }

    static QWidget* ActiveBox()
    {
        QWidget* box = QApplication::activeModalWidget();
        return box && HasTheKeyboard(*box) ? box : nullptr;
    }

    static bool MenuOpen() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }
};

// How the operator answers the box of the command.
void PressEscape(CDesktopOperator& op)
{
    op.Input().Press("Escape");
}

void PressReturn(CDesktopOperator& op)
{
    op.Input().Press("Return");
}

void ClickCancel(CDesktopOperator& op)
{
    op.Input().Click(op.OnWindow([] {
        const QPushButton* cancel =
            QApplication::activeModalWidget()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
        return PointOf(*cancel);
    }));
}
} // namespace

// The operator clicks a registration field, types, opens a menu with its access key and chooses a command with
// the item's access key. The command's box takes the keys as any box does (Escape, Return) and the mouse; once it
// has closed the keyboard is back in the field, and the next key goes on the text there, as after the same command
// chosen with the mouse. So it is when the menu is left with Escape, and when the pane is made again while the menu
// is open. What the field holds is stored when the operator leaves it.
TEST_F(MenuBarKeysTest, AfterAMenuOfTheKeyboardTheKeysGoOnInTheField)
{
    const struct
    {
        const char* what;
        // The access keys of the menu and of its command (none: the menu is left with Escape).
        const char* menu;
        const char* command;
        // While the menu is open.
        std::function<void()> meanwhile;
        // The operator answers the command's box.
        std::function<void(CDesktopOperator&)> answer;
    } rows[] = {
        {"Scan > Scan From..., its box closed with Escape", "s", "f", {}, PressEscape},
        {"Scan > Scan From..., its box cancelled with the mouse", "s", "f", {}, ClickCancel},
        {"Help > About, its box closed with Return", "h", "a", {}, PressReturn},
        {"the Scan menu left with Escape", "s", nullptr, {}, {}},
        {"the pane made again while the Scan menu is open, which is left with Escape",
         "s",
         nullptr,
         [this] { m_batch->SetName(m_batch->GetName() + u"+"_s, {}); },
         {}},
        {"the pane made again while the Scan menu is open, then Scan From..., its box closed with Escape", "s", "f",
         [this] { m_batch->SetName(m_batch->GetName() + u"+"_s, {}); }, PressEscape},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        m_batch->RegistrationParameters.Change([](auto& values) { values[0].Value.clear(); });
        Workspace().SelectItem(m_batch, false, false);
        Panel().Rebuild(true);
        warnings.warnings.clear();
        bool menuOpened = false;
        bool madeAgain = true;
        bool boxShown = true;
        bool boxClosed = true;
        bool backInTheField = false;
        QString focus;
        bool typed = false;
        bool left = false;
        CDesktopOperator op(m_frame.get());
        op.Start([&](CDesktopOperator& op) {
            if (!ClickField(op, *this, 0) || !TypeIntoField(op, *this, 0, u"A"_s))
                return;
            op.Input().Press(row.menu, {"Alt_L"});
            menuOpened = op.WaitUntil([] { return MenuOpen(); });
            if (!menuOpened)
                return;
            if (row.meanwhile) {
                QPointer<QWidget> field;
                op.OnWindow([&] {
                    field = Panel().GetField(0);
                    row.meanwhile();
                });
                madeAgain =
                    op.WaitUntil([&] { return Panel().GetFieldCount() > 0 && Panel().GetField(0) != field.data(); });
            }
            if (row.command) {
                op.Input().Type(QString::fromLatin1(row.command));
                boxShown = op.WaitUntil([] { return ActiveBox() != nullptr; });
                if (!boxShown)
                    return;
                row.answer(op);
                boxClosed = op.WaitUntil([] { return !QApplication::activeModalWidget(); });
                if (!boxClosed) {
                    // Not left open over the window, whose thread the test waits on.
                    op.OnWindow([] { QApplication::activeModalWidget()->close(); });
                    return;
                }
            } else {
                // The first Escape closes the menu, the second leaves the menu bar.
                op.Input().Press("Escape");
                op.WaitUntil([] { return !MenuOpen(); });
                op.Input().Press("Escape");
            }
            backInTheField = op.WaitUntil([&] { return FieldHasFocus(0); });
            op.OnWindow([&] {
                if (const QWidget* widget = QApplication::focusWidget())
                    focus = QString::fromLatin1(widget->metaObject()->className());
            });
            if (!backInTheField)
                return;
            typed = TypeIntoField(op, *this, 0, u"B"_s);
            op.Input().Press("Tab");
            left = op.WaitUntil([&] { return !FieldHasFocus(0); });
        });
        ASSERT_TRUE(op.WaitDone()) << op.Failure();

        EXPECT_TRUE(menuOpened);
        EXPECT_TRUE(madeAgain) << "the pane was not made again";
        EXPECT_TRUE(boxShown);
        EXPECT_TRUE(boxClosed) << "the box did not take the operator's answer";
        EXPECT_TRUE(backInTheField) << "the keyboard is in " << focus.toStdString();
        EXPECT_TRUE(typed);
        EXPECT_TRUE(left);
        EXPECT_EQ(FieldText(0), u"AB"_s);
        EXPECT_EQ(m_batch->RegistrationParameters[0].Value, u"AB"_s);
        EXPECT_EQ(warnings.warnings, QStringList());
    }
}
