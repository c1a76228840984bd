/*
 * Edits the address and login of an FTP export, either in a dialog or on a page of a sheet. Values
 * travel in steps: LoadData copies the record into members, DoDataExchange moves them between
 * members and controls, and SaveData writes them back, so the record stays unchanged until that
 * last call. The dialog and the page combine the same two parts, one for the connection and one
 * for saving images, and differ in the flag given to the first.
 */
#include "Dialogs/FTPExportOptionsControls.h"

#include "Dialogs/ImageSavingOptionsControls.h"
#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Server/ServerLogin.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

using namespace Qt::StringLiterals;

CFTPExportOptionsControls::CFTPExportOptionsControls(CFTPExportOptions* record, bool page)
    : CDestinationOptionsControls(page), m_record(record)
{
    PY_ASSERT(record);
}

void CFTPExportOptionsControls::CreateControls(QWidget*, QWidget* area)
{
    auto* layout = new QFormLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* address = new QLineEdit(area);
    // The box and the two login edits are kept as members because their state is read or changed
    // after creation; the address is reached by its identifier alone.
    m_anonymousBox = new QCheckBox(Messages::Format(u"MSG_PY_FTP_EXPORT_ANONYMOUS"_s, {}), area);
    m_loginEdit = new QLineEdit(area);
    m_passwordEdit = new QLineEdit(area);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    SetControlId(address, FtpExportControlId::Address);
    SetControlId(m_anonymousBox, FtpExportControlId::Anonymous);
    SetControlId(m_loginEdit, FtpExportControlId::Login);
    SetControlId(m_passwordEdit, FtpExportControlId::Password);
    layout->addRow(Messages::Format(u"MSG_PY_FTP_EXPORT_ADDRESS_LABEL"_s, {}), address);
    layout->addRow(m_anonymousBox);
    layout->addRow(Messages::Format(u"MSG_PY_FTP_EXPORT_LOGIN_LABEL"_s, {}), m_loginEdit);
    layout->addRow(Messages::Format(u"MSG_PY_FTP_EXPORT_PASSWORD_LABEL"_s, {}), m_passwordEdit);
    AddShowBeforeExport(layout, area);
    // Ticking or clearing the box enables or disables the login fields immediately.
    connect(m_anonymousBox, &QCheckBox::toggled, this, [this] { DoUpdateUI(); });
}

void CFTPExportOptionsControls::LoadData()
{
    m_address = m_record->URL;
    // The login type is reduced to a yes or no here; SaveData turns it back into one of the two
    // types.
    m_anonymous = m_record->LoginType == FtpLoginType::Anonymous;
    m_login = m_record->Login;
    m_password = m_record->Password;
    m_showBeforeExport = m_record->ShowBeforeExport;
}

void CFTPExportOptionsControls::DoDataExchange(CDataExchange& exchange)
{
    // A false result ends the exchange for this part, so the address and login are neither checked
    // nor transferred.
    if (!ExchangeShowBeforeExport(exchange))
        return;
    exchange.Text(FtpExportControlId::Address, m_address, 1);
    exchange.Check(FtpExportControlId::Anonymous, m_anonymous);
    // The login is loaded always and taken only for authorized access; anonymous access keeps the old one.
    if (exchange.GetStatus() == CDataExchange::LoadControls || !m_anonymousBox->isChecked()) {
        // Loading the login even for anonymous access lets the old name and password appear in the
        // disabled edits, ready for use when the box is cleared.
        exchange.Text(FtpExportControlId::Login, m_login, 1);
        exchange.Text(FtpExportControlId::Password, m_password, 0, false);
    }
    // The password is tested as it stands in the edit, and only when it would be used; anonymous
    // access is never held up by it.
    if (exchange.GetStatus() == CDataExchange::ValidateControls && !m_anonymousBox->isChecked()) {
        if (const std::optional<CCheckException> refusal = GetPasswordStoreRefusal(m_passwordEdit->text()))
            exchange.FailWithText(refusal->GetMessage(), FtpExportControlId::Password);
    }
}

void CFTPExportOptionsControls::SaveData()
{
    // The address is normalised only on its way into the record; m_address keeps the form that
    // came from the exchange.
    m_record->URL = NormalizeFtpAddress(m_address);
    m_record->LoginType = m_anonymous ? FtpLoginType::Anonymous : FtpLoginType::Authorized;
    // For anonymous access these members still hold what LoadData read, so the stored login
    // survives the switch.
    m_record->Login = m_login;
    m_record->Password = m_password;
    m_record->ShowBeforeExport = m_showBeforeExport;
}

void CFTPExportOptionsControls::DoUpdateUI()
{
    const bool authorized = !m_anonymousBox->isChecked();
    m_loginEdit->setEnabled(authorized);
    m_passwordEdit->setEnabled(authorized);
}

CFTPExportOptionsDlg::CFTPExportOptionsDlg(CFTPExportOptions* record, QWidget* parent)
    : COptionsDialog(u"MSG_PY_EXPORT_TO_FTP_OPTIONS"_s, parent)
{
    // Both parts work on the same record, the second on its nested image options, so the record
    // must outlive the dialog.
    AddPart(std::make_unique<CFTPExportOptionsControls>(record, false));
    AddPart(std::make_unique<CImageSavingOptionsControls>(&record->ImageSavingOptions, false));
    Load();
}

CFTPExportOptionsPage::CFTPExportOptionsPage(CFTPExportOptions* record, QWidget* parent)
    : COptionsPage(u"MSG_PY_FTP_EXPORT_OPTIONS_PAGE_TITLE"_s, parent)
{
    AddPart(std::make_unique<CFTPExportOptionsControls>(record, true));
    AddPart(std::make_unique<CImageSavingOptionsControls>(&record->ImageSavingOptions, false));
    Load();
}
