#pragma once

#include "Dialogs/DialogControl.h"
#include "Dialogs/QVExportSecurityDlg.h"

#include <QLineEdit>
#include <QRadioButton>

// How a test answers the login dialog of the data-capture server.
enum class LoginAnswer
{
    Cancel,
    TypeLogin,
    NoLogin
};

// Answers the dialog as the operator would: Cancel, the user name "bert" with the password "new", or the
// no-login choice; the dialog's result.
inline int AnswerLoginDialog(QDialog& dialog, LoginAnswer answer)
{
    if (answer == LoginAnswer::Cancel)
        return QDialog::Rejected;
    if (answer == LoginAnswer::NoLogin) {
        DialogControl<QRadioButton>(&dialog, QVSecurityControlId::NoLogin)->setChecked(true);
    } else {
        DialogControl<QLineEdit>(&dialog, QVSecurityControlId::User)->setText(QStringLiteral("bert"));
        DialogControl<QLineEdit>(&dialog, QVSecurityControlId::Password)->setText(QStringLiteral("new"));
    }
    dialog.accept();
    return dialog.result();
}
