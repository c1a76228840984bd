#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QDialog>

class QDialogButtonBox;
class QLineEdit;
class QRadioButton;

namespace QVSecurityControlId
{
enum : int
{
    NoLogin = 1155,
    ThisLogin = 1156,
    User = 1157,
    Password = 1103
};
}

// The login for the data-capture server: the current user's own, or a user name and password. OK is
// refused while "this login" has neither; a user name with ";" is refused (the project path separates its
// parts by ";"); "no login" empties both.
class CQVExportSecurityDlg : public QDialog
{
public:
    CQVExportSecurityDlg(const CUnicodeString& user, const CUnicodeString& password, QWidget* parent);

    // "Log in with user name" is chosen and its user name field takes the focus.
    void ChooseUserLogin();
    const CUnicodeString& GetUserName() const { return m_user; }
    const CUnicodeString& GetPassword() const { return m_password; }
    void accept() override;

private:
    void UpdateUI();

    CUnicodeString m_user;
    CUnicodeString m_password;
    QRadioButton* m_noLogin;
    QRadioButton* m_thisLogin;
    QLineEdit* m_userEdit;
    QLineEdit* m_passwordEdit;
    QDialogButtonBox* m_buttons;
};
