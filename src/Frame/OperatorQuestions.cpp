/*
 * Puts the operator's questions on screen as modal boxes and dialogs over one parent window. The
 * callbacks that need the parent hold a plain pointer to it, so it must outlive them, and a dialog
 * exists just for the call that opens it.
 */
#include "Frame/OperatorQuestions.h"

#include "Dialogs/ChangeResolutionDlg.h"
#include "Dialogs/OpenImageDialog.h"
#include "Platform/Objects/Messages.h"

#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace
{
int32_t ShowMessageBox(QWidget* parent, const CUnicodeString& text, int32_t buttons)
{
    const CUnicodeString title = Messages::Text(u"MSG_PY_TITLE"_s);
    // Any value other than YesNo gets the box with Abort, Retry and Ignore.
    if (buttons == PromptButtons::YesNo) {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes
                   ? PromptAnswer::Yes
                   : PromptAnswer::No;
    }
    switch (QMessageBox::critical(parent, title, text, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore)) {
    case QMessageBox::Abort:
        return PromptAnswer::Abort;
    case QMessageBox::Retry:
        return PromptAnswer::Retry;
    default:
        return PromptAnswer::Ignore;
    }
}
} // namespace

COperatorQuestions MakeOperatorQuestions(QWidget* parent)
{
    COperatorQuestions questions;
    questions.prompt = [parent](const CUnicodeString& text, int32_t buttons) {
        return ShowMessageBox(parent, text, buttons);
    };
    questions.chooseImageFiles = [parent] {
        COpenImageDialog dialog(parent);
        // The caller cannot tell a cancel from an empty choice: both give an empty list.
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    };
    questions.askResolution = [parent](int32_t& resolution) {
        // The dialog works on the caller's variable through the pointer; the result tells whether
        // it was accepted.
        CChangeResolutionDlg dialog(parent, &resolution);
        return dialog.exec() == QDialog::Accepted;
    };
    questions.askEmptyPageSettings = [](CEmptyPageDetectionOptions&) {
        return true;
    };
    return questions;
}
