/*
 * Shows modal message and input boxes on behalf of scripts and turns what the user did into plain
 * values. The numeric button code is split by masks into a button set and an icon, and the pressed
 * button is mapped back to a number through one table. Both boxes run through m_run, so the owner
 * of this object decides how a dialog is executed.
 */
#include "Dialogs/ScriptDialogs.h"

#include "Platform/Window/WindowTitleWidth.h"

#include <QInputDialog>
#include <QLayout>
#include <QMessageBox>

namespace
{
// The answers of MsgBox by button.
struct CButtonAnswer
{
    QMessageBox::StandardButton button;
    int32_t answer;
};
constexpr CButtonAnswer Answers[] = {{QMessageBox::Ok, 1},    {QMessageBox::Cancel, 2}, {QMessageBox::Abort, 3},
                                     {QMessageBox::Retry, 4}, {QMessageBox::Ignore, 5}, {QMessageBox::Yes, 6},
                                     {QMessageBox::No, 7}};

// The low four bits choose the button set and the icon bits are ignored here: code 36 is 32 + 4,
// so 36 & 0xF gives 4, Yes and No. Unlisted values fall back to OK alone.
QMessageBox::StandardButtons ButtonsOf(int32_t code)
{
    switch (code & 0xF) {
    case 1:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case 2:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case 3:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case 4:
        return QMessageBox::Yes | QMessageBox::No;
    case 5:
        return QMessageBox::Retry | QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

// Reads bits 4 to 6 only: for code 36, 36 & 0x70 gives 32, the question icon.
QMessageBox::Icon IconOf(int32_t code)
{
    switch (code & 0x70) {
    case 16:
        return QMessageBox::Critical;
    case 32:
        return QMessageBox::Question;
    case 48:
        return QMessageBox::Warning;
    case 64:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}
} // namespace

int32_t CScriptDialogs::MessageBox(const CUnicodeString& text, int32_t buttons, const CUnicodeString& title)
{
    // m_parent is a guarded pointer, so the box simply has no parent once that window is
    // destroyed.
    QMessageBox box(IconOf(buttons), title, text, ButtonsOf(buttons), m_parent);
    const int result = m_run(box);
    for (const CButtonAnswer& entry : Answers)
        if (entry.button == result)
            return entry.answer;
    // Closed without a button: the Cancel answer where there is one, else the only button's.
    return ButtonsOf(buttons).testFlag(QMessageBox::Cancel) ? 2 : 1;
}

std::optional<CUnicodeString> CScriptDialogs::InputBox(const CUnicodeString& prompt, const CUnicodeString& title,
                                                       const CUnicodeString& defaultText)
{
    QInputDialog dialog(m_parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    // The dialog's layout, made as it is first measured, holds it to the width of its contents: the title's
    // width is kept beside them.
    dialog.minimumSizeHint();
    dialog.layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    FitWidthToTitle(dialog);
    // An accepted empty text is returned as an empty string, which callers can tell from a
    // cancelled box.
    if (m_run(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}
