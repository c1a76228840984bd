/*
 * Exports batches on the operator's command, and cancels or repeats such exports. A run locks the
 * whole selection and frees each batch just before its turn; required registration values are
 * checked before a batch is sent. The route is then a return to the server task the batch came
 * from, the default destination of its type, or the destination of the command. Repeat and cancel
 * share a list of batch ids, through which a cancel withdraws batches that still wait for their
 * repeat. Export, cancel and repeat save the workspace once they reach their end.
 */
#include "Frame/MainFrame.h"

#include "BackgroundClient/PellaryBRClient.h"
#include "Dialogs/BatchRegParamsDlg.h"
#include "Dialogs/ExportOptionsDlg.h"
#include "Dialogs/FTPExportOptionsControls.h"
#include "Dialogs/FolderExportOptionsControls.h"
#include "Dialogs/HVExportOptionsControls.h"
#include "Dialogs/QVExportOptionsControls.h"
#include "Dialogs/ScriptExportOptionsControls.h"
#include "Frame/MainToolBar.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Shell/ExportCommandRules.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/WorkspaceItemKey.h"
#include "Workspace/Workspace.h"

#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace
{
// Without an application shell the types count as not locked.
bool BatchTypesLocked()
{
    return HasApplicationShell() && GetApplicationShell().AreBatchTypesLocked();
}

// The selected batches stay locked during an export run; each is let go just before its turn.
class CRunLocks
{
public:
    // The lock object keeps its own copy of the array, so clearing entries in Release leaves the
    // caller's selection intact.
    explicit CRunLocks(const CWorkspaceItemArray& items) : m_items(items)
    {
        for (CWorkspaceItem* item : m_items)
            item->Lock();
    }
    // Unlocks what was not released, also when the run breaks off or throws. If a run over three
    // batches stops at the second, only the third is unlocked here.
    ~CRunLocks()
    {
        for (CWorkspaceItem* item : m_items)
            if (item)
                item->Unlock();
    }
    CRunLocks(const CRunLocks&) = delete;
    CRunLocks& operator=(const CRunLocks&) = delete;

    CWorkspaceItem* Release(int32_t index)
    {
        CWorkspaceItem* item = m_items[index];
        item->Unlock();
        // The empty slot keeps the destructor from unlocking the item twice. Each index may be
        // released once: a second call would find null.
        m_items[index] = nullptr;
        return item;
    }

private:
    CWorkspaceItemArray m_items;
};
} // namespace

void CMainFrame::RegisterExportCommands(CCommandRegistry& c)
{
    using namespace Command;
    // What an export changes of its batches (their stage, the batches deleted after it) is its own.
    for (int32_t id : {ExportToFolder, ExportToFtp, ExportToServer, ExportToHalvern, ExportByScript, ExportDefault})
        c.SetHandler(
            id, [this, id] { OnExport(id); }, CommandRules::OwnUndoStep);
    c.SetHandler(CancelExport, [this] { OnCancelExport(); });
    c.SetHandler(
        RepeatExport, [this] { OnRepeatExport(); }, CommandRules::OwnUndoStep);
    c.SetHandler(UnsortedExportOptions, [this] { OnUnsortedExportOptions(); });
}

// Returns true when no required value is missing. Otherwise it leads the operator to the first gap
// found and returns false, and the callers then give up the export.
bool CMainFrame::CheckRequiredRegParams(CBatch& batch)
{
    // The value being typed in the registration pane counts.
    CommitRegParamsPane();
    CUnicodeString parameter;
    CWorkspaceItem* item = FindMissingRequiredValue(batch, parameter);
    if (!item)
        return true;
    m_workspace->SelectItem(item, false, false);
    ShowRegParams(item->GetType() == ItemType::Document);
    Warning(Messages::Format(u"MSG_PY_EMPTY_REQUIRED_REGPARAM"_s, {parameter}));
    // The focus is set after the warning has been shown, since a message box takes the focus while
    // it is open.
    FocusRegParamField(*item, parameter);
    return false;
}

void CMainFrame::SendTaskBatchToServer(CBatch& batch)
{
    m_exportEngine->SendTaskBatchToServer(&batch, GetAppSettings().RescanTaskServer);
}

// Returns false when a required value is missing or when the QV export reports false; OnExport
// then ends its run. A batch that is locked, or that may not go to the chosen destination, raises
// an error instead.
bool CMainFrame::ExportBatch(CBatch* batch, int32_t command, bool silent)
{
    PY_ASSERT(batch);
    PY_ASSERT(!m_exportEngine->IsExportRunning());
    // The caller must have released its own lock by now, so a lock found here belongs to other
    // work on the batch.
    if (batch->IsLocked())
        GenerateCheck(u"ERR_PY_EXPORT_LOCKED_BATCH"_s);
    if (!CheckRequiredRegParams(*batch))
        return false;
    // A task id of -1 marks a batch that belongs to no server task.
    if (batch->QVTaskID != -1) {
        // Back to its task only when the operator asked for the server or the default destination.
        if (command != Command::ExportDefault && command != Command::ExportToServer)
            GenerateCheck(u"ERR_PY_TASK_BATCH_ONLY_TO_SERVER"_s, batch->GetName());
        SendTaskBatchToServer(*batch);
        return true;
    }
    // The default is resolved only after the task branch, which still has to see ExportDefault
    // itself. For an owner type that exports to a folder, ExportDefault becomes ExportToFolder
    // here and then the folder destination below.
    const CBatchType& owner = GetExportOwnerType(*batch, m_workspace->BatchTypes);
    if (command == Command::ExportDefault)
        command = GetExportCommandOfType(owner.ExportType);
    const int32_t type = GetExportTypeOfCommand(command);
    // Only this destination passes its own result on; the others count as done once the engine
    // call returns.
    if (type == ExportDestination::QV)
        return m_exportEngine->ExportBatchToQV(batch, silent);
    m_exportEngine->ExportBatch(batch, type, silent);
    return true;
}

void CMainFrame::ExportRescanTaskBatch(int32_t taskId)
{
    CBatch* batch = nullptr;
    // The walk covers the top level of the workspace, where the items are taken to be batches, and
    // ends at the first match.
    for (CWorkspaceItem* item = m_workspace->First(); item && !batch; item = item->Next())
        if (static_cast<CBatch*>(item)->QVTaskID == taskId)
            batch = static_cast<CBatch*>(item);
    // A batch without pages is treated like a missing one.
    if (!batch || batch->GetPageCount() == 0)
        GenerateCheck(u"ERR_PY_TASK_BATCH_ABSENT"_s);
    if (!CheckRequiredRegParams(*batch))
        return;
    SendTaskBatchToServer(*batch);
    m_workspace->Save();
}

void CMainFrame::OnExport(int32_t command)
{
    setFocus();
    PY_ASSERT(!m_exportEngine->IsExportRunning());
    PY_ASSERT(m_workspace->GetSelectionCount() > 0);
    // With pages or documents selected, the whole active batch is exported, and it becomes the
    // selection.
    if (m_workspace->GetSelectionType() != ItemType::Batch) {
        CBatch* active = m_workspace->GetActiveBatch();
        PY_ASSERT(active);
        m_workspace->SelectItem(active, false, false);
    }
    CWorkspaceItemArray selection;
    m_workspace->GetSelection(selection);

    // Yes leaves this false, No sets it so that DecideExportEntry can pass over exported batches,
    // and Cancel ends the command before anything is locked. When the question is empty or
    // switched off by the setting, it stays false.
    bool leaveExported = false;
    const CUnicodeString exportAgain = GetExportAgainQuestion(selection);
    if (!exportAgain.isEmpty() && !CSetup<bool>(SettingsSectionShell, SettingSkipExportWarnings, false).Get()) {
        QMessageBox question(QMessageBox::Warning, windowTitle(), exportAgain,
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        question.setDefaultButton(QMessageBox::No);
        const int answer = RunDialog(question);
        if (answer == QMessageBox::Cancel) {
            UpdateMainToolBar();
            return;
        }
        leaveExported = answer == QMessageBox::No;
    }

    // Puts back the earlier value rather than false, on every way out, so that an inner run does
    // not clear the flag of an outer one.
    struct CBusy
    {
        bool& flag;
        bool was;
        ~CBusy() { flag = was; }
    } busy{m_busy, m_busy};
    m_busy = true;
    const bool locked = BatchTypesLocked();
    {
        CRunLocks locks(selection);
        for (int32_t i = 0; i < selection.GetSize(); ++i) {
            // Released right at its turn: ExportBatch raises an error for a locked batch, while
            // the batches after this one stay protected.
            auto* batch = static_cast<CBatch*>(locks.Release(i));
            if (DecideExportEntry(*batch, leaveExported) == TExportStep::Deselect) {
                DeselectBatch(*batch);
                continue;
            }
            // A missing value ends the whole run, not just this batch. If the second of three
            // batches lacks a value, the first is already handled and the third is not tried.
            if (!CheckRequiredRegParams(*batch))
                break;
            const TExportStep step = DecideExportRoute(*batch, command, locked, m_workspace->BatchTypes);
            // Deselected batches, refused task batches and those sent to their task let the loop
            // go on. Among these steps, only a false from ExportBatch stops it.
            if (step == TExportStep::Deselect) {
                DeselectBatch(*batch);
            } else if (step == TExportStep::RefuseTaskBatch) {
                Warning(Messages::Format(u"ERR_PY_TASK_BATCH_ONLY_TO_SERVER"_s, {batch->GetName()}));
            } else if (step == TExportStep::ToTask) {
                SendTaskBatchToServer(*batch);
            } else if (step == TExportStep::Export && !ExportBatch(batch, command, false)) {
                break;
            }
        }
    }
    // Reached after an early break too, so what the earlier batches changed is saved.
    UpdateMainToolBar();
    m_workspace->BatchTypes.Save({}, nullptr, {}, false);
    m_workspace->Save();
}

void CMainFrame::OnCancelExport()
{
    PY_ASSERT(m_workspace->GetSelectionType() == ItemType::Batch);
    CWorkspaceItemArray selection;
    m_workspace->GetSelection(selection);
    CUnicodeString failure;
    for (CWorkspaceItem* item : selection) {
        auto* batch = static_cast<CBatch*>(item);
        // A batch that is not being exported has nothing to stop, but it may still wait in a
        // repeat. Without its id in the list, OnRepeatExport skips it when its turn comes.
        if (batch->GetExportStage() != ExportStage::Process) {
            if (const int32_t index = m_repeatPending.Find(batch->GetId()); index >= 0)
                m_repeatPending.DeleteAt(index);
            continue;
        }
        // The engine gives -1 when it does not export this batch itself. An export in place and
        // tasks of the helper are handled one after the other, as a batch may have both.
        const bool inPlace = m_exportEngine->GetInPlaceExportTaskId(*batch) != -1;
        if (inPlace) {
            m_exportEngine->CancelExport(batch);
            m_exportStatusText = Messages::Text(u"MSG_PY_CANCELED"_s);
        }
        const CArray<int32_t> tasks = batch->GetExportTasks();
        if (tasks.IsEmpty()) {
            // The stage says an export is going on, yet there is neither a task nor an export in
            // place behind it, so the batch returns to the stage before export.
            if (!inPlace)
                batch->SetExportStage(ExportStage::Before);
            continue;
        }
        try {
            if (!m_backgroundClient)
                GenerateCheck(u"ERR_PY_PELLARY_BACKGROUND_NOT_FOUND"_s);
            for (int32_t taskId : tasks)
                m_backgroundClient->CancelTask(taskId);
        } catch (const CException& error) {
            // The helper cannot be reached: its tasks of this batch are given up, so that the batch does
            // not wait for results that will never come.
            failure = error.GetMessage();
            m_exportEngine->DropBatchTasks(*batch);
        }
    }
    m_workspace->Save();
    if (!failure.isEmpty())
        Warning(failure);
}

void CMainFrame::OnRepeatExport()
{
    PY_ASSERT(m_workspace->GetSelectionType() == ItemType::Batch);
    CWorkspaceItemArray selection;
    m_workspace->GetSelection(selection);
    // Ids are listed for the whole selection before the first task runs, so that a cancel handled
    // meanwhile can take out batches still to come.
    m_repeatPending.SetSize(0);
    for (CWorkspaceItem* item : selection)
        m_repeatPending.Add(item->GetId());
    // Empties the list on every way out, an error included, so that no id outlives this command.
    struct CPendingGuard
    {
        CArray<int32_t>& pending;
        ~CPendingGuard() { pending.SetSize(0); }
    } pendingGuard{m_repeatPending};
    {
        CRunLocks locks(selection);
        for (int32_t i = 0; i < selection.GetSize(); ++i) {
            auto* batch = static_cast<CBatch*>(locks.Release(i));
            // Both conditions are read at the batch's turn, not at the start, because the runs
            // before it may have changed them. Only partly exported batches are repeated.
            if (m_repeatPending.Find(batch->GetId()) < 0 || batch->GetExportStage() != ExportStage::PartlyExported)
                continue;
            if (batch->IsLocked())
                GenerateCheck(u"ERR_PY_EXPORT_LOCKED_BATCH"_s);
            // The repeat goes on under the batch's current task id; the options passed along are
            // newly made, not read from the batch or its type.
            const int32_t taskId = batch->GetCurrentExportTaskId();
            m_workspace->DeselectItem(batch);
            CExportOptions options;
            m_exportEngine->RunExportTask(batch, 0, options, taskId);
        }
    }
    // An active batch is not kept once nothing is selected; DeselectBatch follows the same rule.
    if (m_workspace->GetSelectionCount() == 0)
        m_workspace->SetActiveBatch(nullptr);
    m_workspace->Save();
}

void CMainFrame::OnUnsortedExportOptions()
{
    // The empty UID stands for the type of unsorted batches, which must exist.
    CBatchType* unsorted = m_workspace->BatchTypes.FindByUID({});
    PY_ASSERT(unsorted);
    CExportOptionsDlg dialog(&unsorted->ExportOptions, unsorted->ExportType, this);
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    // The dialog is given the options and not the type, so the type is marked as modified here,
    // before the save.
    unsorted->Modified = true;
    m_workspace->Save();
}

// Returns false only when the operator does not accept the dialog. A destination without a dialog
// counts as accepted.
bool CMainFrame::ShowExportOptionsDialog(int32_t type, CExportOptions& options, CBatch& batch)
{
    std::unique_ptr<QDialog> dialog;
    switch (type) {
    case ExportDestination::Folder:
        dialog = std::make_unique<CFolderExportOptionsDlg>(&options.ToFolder, this);
        break;
    case ExportDestination::FTP:
        dialog = std::make_unique<CFTPExportOptionsDlg>(&options.ToFTP, this);
        break;
    case ExportDestination::QV: {
        CQVExportContext context;
        const CUnicodeString currentType = m_workspace->GetCurrentBatchTypeUID();
        context.hasCurrentBatchType = !currentType.isEmpty();
        const CBatchType* current =
            context.hasCurrentBatchType ? m_workspace->BatchTypes.FindByUID(currentType) : nullptr;
        // True only when the types are locked, a current type is found and that type uses its own
        // export options. Without a current type it is false.
        context.showBeforeExportFixed = BatchTypesLocked() && current && current->UseTypeExportOptions;
        dialog = std::make_unique<CQVExportOptionsDlg>(&options.ToQantivo, this, batch.GetName(), false, context);
        break;
    }
    case ExportDestination::HV:
        dialog = std::make_unique<CHVExportOptionsDlg>(&options.ToHalvern, this);
        break;
    case ExportDestination::Script:
        dialog = std::make_unique<CScriptExportOptionsDlg>(&options.ByScript, this);
        break;
    default:
        return true;
    }
    dialog->setWindowTitle(dialog->windowTitle() + u" - "_s + batch.GetName());
    return RunDialog(*dialog) == QDialog::Accepted;
}

bool CMainFrame::AskOkCancel(const CUnicodeString& text)
{
    QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok | QMessageBox::Cancel, this);
    // Closing the box with Escape counts as Cancel, so it gives false.
    return RunDialog(box) == QMessageBox::Ok;
}

bool CMainFrame::EditServerRegistrationValues(CRegistrationParams& values)
{
    CBatchRegParamsDlg dialog(this, &values, false);
    dialog.setWindowTitle(Messages::Text(u"MSH_PY_EXPORT_QV_REG_PARAMS_TITLE"_s));
    return RunDialog(dialog) == QDialog::Accepted;
}

void CMainFrame::DeselectBatch(CBatch& batch)
{
    // A batch that is not selected changes nothing, so the active batch stays as well.
    if (!m_workspace || !batch.IsSelected())
        return;
    m_workspace->DeselectItem(&batch);
    if (m_workspace->GetSelectionCount() == 0)
        m_workspace->SetActiveBatch(nullptr);
}
