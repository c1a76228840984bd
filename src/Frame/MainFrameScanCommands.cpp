/*
 * Starts scans, either from the operator's commands or for a caller that names a scanner. Both
 * ways settle the scan source of the current batch type, save that choice, refuse to add to a
 * batch being exported and end in RunScanCommand. ScanWithScanner answers at once and leaves the
 * rest to ContinueScanWithScanner through a zero timer. While a script is in the way, the
 * scanner's name waits in m_heldScan until RunHeldScan takes it out and tries again.
 */
#include "Frame/MainFrame.h"

#include "Dialogs/OpenImageDialog.h"
#include "Dialogs/SelectScanSourceDlg.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Warning.h"
#include "Platform/Scripting/ScriptWatchdog.h"
#include "ScanSupport/ScanSourceChoice.h"
#include "ScanSupport/ScanSupport.h"
#include "Services/Settings/AppSettings.h"
#include "Shell/ScanCommandRules.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/WorkspaceItemPtrArray.h"
#include "Workspace/Workspace.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTimer>

#include <utility>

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
    // Pages join the active batch only with a BatchSeparationType of 0, so any other value passes.
    // An empty selection passes as well.
    if (workspace.GetSelectionCount() > 0 && active && active->GetExportStage() == ExportStage::Process &&
        type.Separation.BatchSeparationType == 0)
        GenerateCheck(u"ERR_PY_MODIFY_EXPORTING_BATCH"_s);
}

bool IsNamedScanSource(const CScanSourceOptions& source, const CUnicodeString& name)
{
    // A virtual source never matches, even under the same name.
    return source.SourceType != ScanSourceType::VirtualScan && source.SourceName == name;
}
} // namespace

void CMainFrame::RegisterScanCommands(CCommandRegistry& c)
{
    using namespace Command;
    // The pages of a scan are undo steps of their own.
    for (int32_t id : {Scan, ScanWithSource, ScanInsert, RescanPages})
        c.SetHandler(
            id, [this, id] { OnScan(id); }, CommandRules::OwnUndoStep);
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
    // The selected items stay locked while the operator decides. The dialog gets the source by
    // address, and callers save the type that owns it once this returns true.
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
        // Inserting and rescanning work on existing items, so an export is ruled out before any
        // dialog opens. For the other commands the answer depends on the batch type and comes
        // further down.
        if (const CBatch* active = m_workspace->GetActiveBatch())
            active->CheckNotExporting();
    }
    CBatchType& type = GetScanBatchType(m_workspace->BatchTypes, m_workspace->GetCurrentBatchTypeUID());
    // ScanWithSource always asks, the other commands only while no source has been chosen.
    // Cancelling ends the command before anything is saved.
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
    // The caller waits for the answer: nothing here shows a window or waits for the operator. What does
    // (the scan, the choice of a source) runs once the answer has gone.
    if (!m_workspace)
        return false;
    // A request that meets a modal window or a running scan is dropped, yet still answered with
    // true. Only a missing workspace gives false.
    if (QApplication::activeModalWidget())
        return true;
    if (MustHoldScan()) {
        // There is room for one name, so a later request replaces an earlier one.
        m_heldScan = scannerName;
        return true;
    }
    CScanSupport& scanSupport = GetScanSupport();
    if (scanSupport.IsScanning() || scanSupport.HasPendingImages())
        return true;
    if (!MayChangeItems())
        GenerateCheck(u"ERR_PY_AUTOMATION_BUSY"_s);
    CArray<CScanSourceEntry> sources;
    scanSupport.GetScanSources(sources);
    const int32_t found = FindNamedScanSource(sources, scannerName);
    // The listed name replaces the requested one because the comparison with the stored source
    // below is exact. A scanner that is not listed keeps the name it was asked for.
    const CUnicodeString wanted = found >= 0 ? sources[found].Name : scannerName;
    CBatchType& type = GetScanBatchType(m_workspace->BatchTypes, m_workspace->GetCurrentBatchTypeUID());
    CScanSourceOptions& source = type.ScanSource;
    // A batch type without a source takes over the scanner found, with a new profile id, so the
    // operator need not be asked.
    if (!HasScanSourceChosen(source) && found >= 0) {
        source.SourceType = sources[found].Type;
        source.SourceName = sources[found].Name;
        source.ScanID = m_workspace->AllocateScanProfileID();
    }
    // If the source already fits, saving and the export check happen now, so that their errors
    // reach the caller. Otherwise the operator would have to choose, which locked batch types rule
    // out.
    if (IsNamedScanSource(source, wanted)) {
        SaveScanSourceChoice(*m_workspace, type);
        CheckScanIntoExportingBatch(*m_workspace, type);
    } else if (HasApplicationShell() && GetApplicationShell().AreBatchTypesLocked()) {
        return true;
    }
    QTimer::singleShot(0, this, [this, wanted] { ContinueScanWithScanner(wanted); });
    return true;
}

void CMainFrame::ReportScanFailure(const CUnicodeString& text)
{
    if (m_scanFailureShown)
        return;
    // The flag stays set from here until the warning is closed. Failures reported in between are
    // dropped instead of piling up as further windows.
    m_scanFailureShown = true;
    QTimer::singleShot(0, this, [this, text] {
        const QScopeGuard shown([this] { m_scanFailureShown = false; });
        Warning(text);
    });
}

bool CMainFrame::MustHoldScan()
{
    return ScriptRunsInProgress() || ScriptBusyPollInProgress();
}

void CMainFrame::RunHeldScan()
{
    if (!m_heldScan || MustHoldScan() || !MayChangeItems() || QApplication::activeModalWidget())
        return;
    // The slot is emptied now, not when the timer fires, so a second call cannot start the same
    // scan again. If a script has begun by then, ScanWithScanner holds the name once more.
    QTimer::singleShot(0, this, [this, scannerName = *std::exchange(m_heldScan, std::nullopt)] {
        try {
            ScanWithScanner(scannerName);
        } catch (const CException& error) {
            Warning(error);
        }
    });
}

void CMainFrame::ContinueScanWithScanner(const CUnicodeString& scannerName)
{
    if (!m_workspace)
        return;
    // Something began between the answer and now: the scan waits for its end.
    if (MustHoldScan() || !MayChangeItems()) {
        m_heldScan = scannerName;
        return;
    }
    CScanSupport& scanSupport = GetScanSupport();
    if (scanSupport.IsScanning() || scanSupport.HasPendingImages())
        return;
    const QScopeGuard notBusy([this] { m_busy = false; });
    m_busy = true;
    try {
        // The type is looked up anew, since the current one may have changed after the answer was
        // given. The export check is repeated below for the same reason.
        CBatchType& type = GetScanBatchType(m_workspace->BatchTypes, m_workspace->GetCurrentBatchTypeUID());
        if (!IsNamedScanSource(type.ScanSource, scannerName)) {
            if (!SelectScanSource(type.ScanSource, scannerName))
                return;
            SaveScanSourceChoice(*m_workspace, type);
        }
        CheckScanIntoExportingBatch(*m_workspace, type);
        RunScanCommand(0);
    } catch (const CException& error) {
        Warning(error);
    }
}
