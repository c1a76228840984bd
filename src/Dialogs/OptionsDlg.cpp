#include "Dialogs/OptionsDlg.h"

#include "Dialogs/ExportOptionPage.h"
#include "Dialogs/GeneralOptionPage.h"
#include "Dialogs/ServerOptionPage.h"
#include "Platform/Objects/Messages.h"

COptionsDlg::COptionsDlg(CAppSettings& settings, bool batchTypesLocked, QWidget* parent)
    : CPropertySheet(Messages::Text(QStringLiteral("MSG_PY_OPTIONS_TITLE")), parent),
      m_general(new CGeneralOptionPage(settings, batchTypesLocked)), m_export(new CExportOptionPage),
      m_servers(new CServerOptionPage(settings))
{
    AddPage(m_general);
    AddPage(m_export);
    AddPage(m_servers);
    LoadPages();
}
