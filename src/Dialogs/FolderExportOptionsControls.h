#pragma once

#include "Dialogs/DestinationOptionsControls.h"

class CFolderExportOptions;
class QLineEdit;

namespace FolderExportControlId
{
enum : int
{
    Path = 1084,
    Browse = 1085
};
}

// The folder destination's own options: the export folder, which must exist.
class CFolderExportOptionsControls : public CDestinationOptionsControls
{
public:
    CFolderExportOptionsControls(CFolderExportOptions* record, bool page);

    void CreateControls(QWidget* form, QWidget* area) override;
    void LoadData() override;
    void DoDataExchange(CDataExchange& exchange) override;
    void SaveData() override;
    void DoUpdateUI() override {}

private:
    void Browse();

    CFolderExportOptions* m_record;
    CUnicodeString m_path;
    QWidget* m_form = nullptr;
    QLineEdit* m_pathEdit = nullptr;
};

// The options of an export to a folder, as a dialog before the export and as a page of the sheet.
class CFolderExportOptionsDlg : public COptionsDialog
{
public:
    explicit CFolderExportOptionsDlg(CFolderExportOptions* record, QWidget* parent = nullptr);
};

class CFolderExportOptionsPage : public COptionsPage
{
public:
    explicit CFolderExportOptionsPage(CFolderExportOptions* record, QWidget* parent = nullptr);
};
