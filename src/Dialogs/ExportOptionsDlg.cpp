/*
 * Builds the sheet of default export options from four pages and picks the one to open. Each page
 * gets a pointer to its own part of the caller's record, so the record must be non-null and
 * outlive the sheet.
 */
#include "Dialogs/ExportOptionsDlg.h"

#include "Dialogs/FTPExportOptionsControls.h"
#include "Dialogs/FolderExportOptionsControls.h"
#include "Dialogs/QVExportOptionsControls.h"
#include "Dialogs/ScriptExportOptionsControls.h"
#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportOptions.h"

using namespace Qt::StringLiterals;

CExportOptionsDlg::CExportOptionsDlg(CExportOptions* record, int32_t destinationType, QWidget* parent)
    : CPropertySheet(Messages::Format(u"MSG_PY_EXPORT_OPTIONS"_s, {}), parent)
{
    auto* folder = new CFolderExportOptionsPage(&record->ToFolder);
    auto* ftp = new CFTPExportOptionsPage(&record->ToFTP);
    auto* server = new CQVExportOptionsPage(&record->ToQantivo);
    auto* script = new CScriptExportOptionsPage(&record->ByScript);
    AddPage(folder);
    AddPage(ftp);
    AddPage(server);
    AddPage(script);
    // The folder page is the fallback: a destination type that matches none of the three
    // comparisons leaves it selected.
    CPropertyPage* opened = folder;
    if (destinationType == ExportDestination::FTP)
        opened = ftp;
    else if (destinationType == ExportDestination::QV)
        opened = server;
    else if (destinationType == ExportDestination::Script)
        opened = script;
    SetActivePage(opened);
}
