#include "Frame/MainFrame.h"

#include "Dialogs/OpenImageDialog.h"
#include "Dialogs/SelectScanSourceDlg.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Warning.h"
#include "ScanSupport/ScanSourceChoice.h"
#include "ScanSupport/ScanSupport.h"
#include "Shared/AppSettings.h"
#include "Shell/ScanCommandRules.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/Batch.h"
#include "Workspace/BatchType.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceItemPtrArray.h"

#include <QApplication>

using namespace Qt::StringLiterals;

namespace
{
// The batch type's choice of source is kept in the file that holds the type: the workspace's for the
// unsorted type, the batch-types file for the others.
void SaveScanSourceChoice(CWorkspace& workspace, CBatchType& type)
{
    type.Modified = true;
    if (&type == workspace.BatchTypes.FindByUID({}))
        workspace.Save();
    else
        workspace.BatchTypes.Save({}, nullptr, {}, false);
}

// A scan that adds batches may start while the active batch is being exported; one that adds to it not.
void CheckScanIntoExportingBatch(const CWorkspace& workspace, const CBatchType& type)
{
    const CBatch* active = workspace.GetActiveBatch();
    if (workspace.GetSelectionCount() > 0 && active && active->GetExportStage() == ExportStage::Process &&
        type.Separation.BatchSeparationType == 0)
        GenerateCheck(u"ERR_PY_MODIFY_EXPORTING_BATCH"_s);
}
} // namespace

void CMainFrame::RegisterScanCommands(CCommandRegistry& c)
{
    using namespace Command;
    for (int32_t id : {Scan, ScanWithSource, ScanInsert, RescanPages})
        c.SetHandler(id, [this, id] { OnScan(id); });
}

QStringList CMainFrame::ChooseImageFiles()
{
    COpenImageDialog dialog(this);
    return RunDialog(dialog) == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

bool CMainFrame::SelectScanSource(CScanSourceOptions& source, const CUnicodeString& requestedSource)
{
    CWorkspaceItemArray selection;
    m_workspace->GetSelection(selection);
    CWorkspaceItemPtrArray held;
    for (CWorkspaceItem* item : selection)
        held.AddLocked(item);
    CSelectScanSourceDlg dialog(&source, GetScanSupport(), *m_workspace, this, requestedSource);
    return RunDialog(dialog) == QDialog::Accepted;
}

void CMainFrame::OnScan(int32_t command)
{
    const bool intoSelection = command == Command::ScanInsert || command == Command::RescanPages;
    if (intoSelection) {
        if (const CBatch* active = m_workspace->GetActiveBatch())
            active->CheckNotExporting();
    }
    CBatchType& type = GetScanBatchType(m_workspace->BatchTypes, m_workspace->GetCurrentBatchTypeUID());
    if ((command == Command::ScanWithSource || !HasScanSourceChosen(type.ScanSource)) &&
        !SelectScanSource(type.ScanSource, {}))
        return;
    SaveScanSourceChoice(*m_workspace, type);
    if (!intoSelection)
        CheckScanIntoExportingBatch(*m_workspace, type);
    RunScanCommand(GetScanModeOfCommand(command));
}

void CMainFrame::RunScanCommand(int32_t mode)
{
    GetScanSupport().Scan(m_workspace.get(), this, mode);
}

bool CMainFrame::ScanWithScanner(const CUnicodeString& scannerName)
{
    if (QApplication::activeModalWidget() || m_busy || !m_workspace)
        return false;
    CScanSupport& scanSupport = GetScanSupport();
    if (scanSupport.IsScanning() || scanSupport.HasPendingImages())
        return false;
    struct CBusy
    {
        bool& flag;
        ~CBusy() { flag = false; }
    } busy{m_busy};
    m_busy = true;
    try {
        CArray<CScanSourceEntry> sources;
        scanSupport.GetScanSources(sources);
        const int32_t found = FindNamedScanSource(sources, scannerName);
        // A scanner that is not there cannot be chosen either.
        if (found < 0)
            GenerateCheck(u"ERR_PY_INVALID_ACTIVE_SCANNER"_s);
        CBatchType& type = GetScanBatchType(m_workspace->BatchTypes, m_workspace->GetCurrentBatchTypeUID());
        CScanSourceOptions& source = type.ScanSource;
        if (!HasScanSourceChosen(source)) {
            source.SourceType = sources[found].Type;
            source.SourceName = sources[found].Name;
            source.ScanID = m_workspace->AllocateScanProfileID();
        }
        if (source.SourceType == ScanSourceType::VirtualScan || source.SourceName != scannerName) {
            const bool locked = HasApplicationShell() && GetApplicationShell().AreBatchTypesLocked();
            if (locked || !SelectScanSource(source, scannerName))
                return false;
        }
        SaveScanSourceChoice(*m_workspace, type);
        CheckScanIntoExportingBatch(*m_workspace, type);
        RunScanCommand(0);
        return scanSupport.IsScanning() || scanSupport.HasPendingImages();
    } catch (const CException& error) {
        Warning(error);
    }
    return false;
}
