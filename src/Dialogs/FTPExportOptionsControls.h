#pragma once

#include "Dialogs/DestinationOptionsControls.h"

class CFTPExportOptions;
class QCheckBox;
class QLineEdit;

namespace FtpExportControlId
{
enum : int
{
    Address = 1101,
    Login = 1102,
    Password = 1103,
    Anonymous = 1104
};
}

// The FTP destination's own options: the address and the login, which anonymous access goes without.
class CFTPExportOptionsControls : public CDestinationOptionsControls
{
public:
    CFTPExportOptionsControls(CFTPExportOptions* record, bool page);

    void CreateControls(QWidget* form, QWidget* area) override;
    void LoadData() override;
    void DoDataExchange(CDataExchange& exchange) override;
    void SaveData() override;
    void DoUpdateUI() override;

private:
    CFTPExportOptions* m_record;
    CUnicodeString m_address;
    bool m_anonymous = true;
    CUnicodeString m_login;
    CUnicodeString m_password;
    QCheckBox* m_anonymousBox = nullptr;
    QLineEdit* m_loginEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
};

// The options of an export to an FTP server, as a dialog before the export and as a page of the sheet.
class CFTPExportOptionsDlg : public COptionsDialog
{
public:
    explicit CFTPExportOptionsDlg(CFTPExportOptions* record, QWidget* parent = nullptr);
};

class CFTPExportOptionsPage : public COptionsPage
{
public:
    explicit CFTPExportOptionsPage(CFTPExportOptions* record, QWidget* parent = nullptr);
};
