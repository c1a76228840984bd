#pragma once

#include <QDialog>

#include <cstdint>

class CExportOptions;
class COptionsPage;
class QTabWidget;

// The sheet of the default export options: a page per destination that has one here (folder, FTP server
// and script), opened on the page of the given destination (the folder page for one without a page).
class CExportOptionsDlg : public QDialog
{
public:
    CExportOptionsDlg(CExportOptions* record, int32_t destinationType, QWidget* parent = nullptr);
    void accept() override;

private:
    QTabWidget* m_pages;
};
