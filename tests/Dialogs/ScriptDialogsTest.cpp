/*
 * Checks CScriptDialogs with no window on screen. The callback given to the constructor receives
 * the finished dialog, reads or fills its widgets and returns the result that a run would have
 * given. The tests then compare what the callback saw with the value the script gets back.
 */
#include "Dialogs/ScriptDialogs.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QMessageBox>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// MsgBox's button codes become the box's buttons and icon, and the button pressed its answer.
TEST(ScriptDialogsTest, MessageBoxButtonsAndAnswers)
{
    // Captured by reference, so setting it before a call decides which button the next box reports
    // as pressed.
    QMessageBox::StandardButton press = QMessageBox::NoButton;
    QMessageBox::StandardButtons shown;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    CScriptDialogs dialogs(nullptr, [&](QDialog& dialog) {
        auto& box = static_cast<QMessageBox&>(dialog);
        shown = box.standardButtons();
        icon = box.icon();
        return int(press);
    });
    using B = QMessageBox;
    const struct
    {
        // The code is a sum of a button set and an icon: 1 + 16 shows OK and Cancel with the
        // critical icon, and pressing Cancel answers 2.
        int32_t code;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton press;
        int32_t answer;
    } cases[] = {
        {0, B::Ok, B::NoIcon, B::Ok, 1},
        {1 + 16, B::Ok | B::Cancel, B::Critical, B::Cancel, 2},
        {2 + 48, B::Abort | B::Retry | B::Ignore, B::Warning, B::Abort, 3},
        {2, B::Abort | B::Retry | B::Ignore, B::NoIcon, B::Ignore, 5},
        {3 + 32, B::Yes | B::No | B::Cancel, B::Question, B::Yes, 6},
        {4 + 64, B::Yes | B::No, B::Information, B::No, 7},
        {5, B::Retry | B::Cancel, B::NoIcon, B::Retry, 4},
        // Closed without a button: Cancel where there is one, else OK.
        {1, B::Ok | B::Cancel, B::NoIcon, B::NoButton, 2},
        {0, B::Ok, B::NoIcon, B::NoButton, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        press = c.press;
        EXPECT_EQ(dialogs.MessageBox(u"Text"_s, c.code, u"Title"_s), c.answer);
        EXPECT_EQ(shown, c.buttons);
        EXPECT_EQ(icon, c.icon);
    }
}

// InputBox gives the text typed, or nothing when cancelled.
TEST(ScriptDialogsTest, InputBoxGivesTheTextOrNothing)
{
    // Changed between the two calls, while the callback types the same text both times; the second
    // call shows that text from a cancelled box is dropped.
    int result = QDialog::Accepted;
    QString seenDefault;
    CScriptDialogs dialogs(nullptr, [&](QDialog& dialog) {
        auto& input = static_cast<QInputDialog&>(dialog);
        seenDefault = input.textValue();
        input.setTextValue(u"typed"_s);
        return result;
    });
    EXPECT_EQ(dialogs.InputBox(u"Name?"_s, u"Title"_s, u"suggested"_s), std::optional<CUnicodeString>(u"typed"_s));
    EXPECT_EQ(seenDefault, u"suggested"_s);
    result = QDialog::Rejected;
    EXPECT_EQ(dialogs.InputBox(u"Name?"_s, u"Title"_s, {}), std::nullopt);
}
