/*
 * Asks for a login through two exclusive radio buttons, the second of which goes with a user name
 * and a password field. A change of the choice or of either text runs UpdateUI, which decides what
 * is enabled. The strings behind the getters start as the constructor's arguments and change only
 * once accept() has passed its checks, so after Cancel the caller still reads what it passed in.
 */
#include "Dialogs/QVExportSecurityDlg.h"

#include "Platform/Objects/Messages.h"
#include "Platform/Window/DataExchange.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace Qt::StringLiterals;

CQVExportSecurityDlg::CQVExportSecurityDlg(const CUnicodeString& user, const CUnicodeString& password, QWidget* parent)
    : QDialog(parent), m_user(user), m_password(password)
{
    setWindowTitle(Messages::Text(u"MSG_PY_QV_EXPORT_SECURITY_TITLE"_s));
    // Both buttons share the dialog as parent, so Qt keeps them exclusive: checking one unchecks
    // the other.
    m_noLogin = new QRadioButton(Messages::Text(u"MSG_PY_QV_EXPORT_NO_LOGIN"_s), this);
    m_thisLogin = new QRadioButton(Messages::Text(u"MSG_PY_QV_EXPORT_THIS_LOGIN"_s), this);
    m_userEdit = new QLineEdit(user, this);
    m_passwordEdit = new QLineEdit(password, this);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    SetControlId(m_noLogin, QVSecurityControlId::NoLogin);
    SetControlId(m_thisLogin, QVSecurityControlId::ThisLogin);
    SetControlId(m_userEdit, QVSecurityControlId::User);
    SetControlId(m_passwordEdit, QVSecurityControlId::Password);
    (user.isEmpty() && password.isEmpty() ? m_noLogin : m_thisLogin)->setChecked(true);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // QDialog::accept is virtual, so OK runs the override below with its checks.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QFormLayout(this);
    layout->addRow(m_noLogin);
    layout->addRow(m_thisLogin);
    layout->addRow(Messages::Text(u"MSG_PY_QV_EXPORT_USER_LABEL"_s), m_userEdit);
    layout->addRow(Messages::Text(u"MSG_PY_QV_EXPORT_PASSWORD_LABEL"_s), m_passwordEdit);
    layout->addRow(m_buttons);
    for (QObject* control : {static_cast<QObject*>(m_thisLogin), static_cast<QObject*>(m_noLogin)})
        connect(static_cast<QRadioButton*>(control), &QRadioButton::toggled, this, &CQVExportSecurityDlg::UpdateUI);
    connect(m_userEdit, &QLineEdit::textChanged, this, &CQVExportSecurityDlg::UpdateUI);
    connect(m_passwordEdit, &QLineEdit::textChanged, this, &CQVExportSecurityDlg::UpdateUI);
    // The initial choice was made before the signals were connected, so the first enabled state
    // has to be computed here.
    UpdateUI();
}

void CQVExportSecurityDlg::UpdateUI()
{
    const bool login = m_thisLogin->isChecked();
    m_userEdit->setEnabled(login);
    m_passwordEdit->setEnabled(login);
    // One filled field is enough: an empty name with password "x" enables OK, two empty fields
    // disable it.
    m_buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(!login || !m_userEdit->text().isEmpty() || !m_passwordEdit->text().isEmpty());
}

void CQVExportSecurityDlg::ChooseUserLogin()
{
    m_thisLogin->setChecked(true);
    // Needed before the focus call, because a disabled field cannot take the focus.
    UpdateUI();
    m_userEdit->setFocus();
}

void CQVExportSecurityDlg::accept()
{
    if (m_thisLogin->isChecked()) {
        // accept() can also be reached without the OK button, so the rule of UpdateUI is repeated;
        // the dialog just stays open.
        if (m_userEdit->text().isEmpty() && m_passwordEdit->text().isEmpty())
            return;
        const bool valid = CDataExchange::RunPass(this, CDataExchange::ValidateControls, [](CDataExchange& exchange) {
            // The cast relies on the constructor having given this id to a QLineEdit.
            CUnicodeString user = static_cast<QLineEdit*>(exchange.PrepareCtrl(QVSecurityControlId::User))->text();
            if (user.contains(u';'))
                exchange.Fail(u"MSG_PY_USERNAME_INVALID"_s, {}, QVSecurityControlId::User);
        });
        if (!valid)
            return;
        // Reached only after the checks, so a refused attempt leaves the earlier login in place.
        m_user = m_userEdit->text();
        m_password = m_passwordEdit->text();
    } else {
        m_user.clear();
        m_password.clear();
    }
    QDialog::accept();
}
