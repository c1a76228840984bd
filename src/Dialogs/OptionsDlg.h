#pragma once

#include "Platform/Window/PropertySheet.h"

class CAppSettings;
class CExportOptionPage;
class CGeneralOptionPage;
class CServerOptionPage;

// The workstation's options: general, export and servers pages. The settings record's fields change when
// the sheet ends with OK; they reach the settings file when the record is saved.
class COptionsDlg : public CPropertySheet
{
    Q_OBJECT
public:
    COptionsDlg(CAppSettings& settings, bool batchTypesLocked, QWidget* parent = nullptr);

    CGeneralOptionPage* GetGeneralPage() const { return m_general; }
    CExportOptionPage* GetExportPage() const { return m_export; }
    CServerOptionPage* GetServerPage() const { return m_servers; }

private:
    CGeneralOptionPage* m_general;
    CExportOptionPage* m_export;
    CServerOptionPage* m_servers;
};
