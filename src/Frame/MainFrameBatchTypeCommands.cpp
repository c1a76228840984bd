/*
 * Runs the batch type commands of the main window: the list of types, the properties of the
 * current type, and the tree filter that hides batches of other types. The handlers capture the
 * window, so they read its workspace when the command comes, not when it is registered. After a
 * dialog, the shell is told of the change first and the types are saved after that.
 */
#include "Frame/MainFrame.h"

#include "Dialogs/BatchTypeListDlg.h"
#include "Dialogs/BatchTypePasswordDlg.h"
#include "Dialogs/BatchTypePropertiesDlg.h"
#include "Frame/BatchTreeView.h"
#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Exceptions.h"
#include "ScanSupport/ScanSupport.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

void CMainFrame::RegisterBatchTypeCommands(CCommandRegistry& commands)
{
    commands.SetHandler(Command::BatchTypes, [this] { OnBatchTypeList(); });
    commands.SetHandler(Command::BatchTypeProperties, [this] { OnCurrentBatchTypeProperties(); });
    commands.SetHandler(Command::BatchTypeFilter, [this] { OnBatchTypeFilter(); });
}

void CMainFrame::OnBatchTypeList()
{
    {
        CBatchTypeListDlg dialog(*m_workspace, this);
        dialog.exec();
    }
    // Whatever the manager did, and even when it did nothing.
    GetApplicationShell().OnBatchTypesChanged();
    m_workspace->BatchTypes.Save({}, nullptr, {}, false);
}

void CMainFrame::OnCurrentBatchTypeProperties()
{
    // The password is asked only while the types are locked, and a refusal ends the command before
    // the type is looked up.
    if (GetApplicationShell().AreBatchTypesLocked() && !AskBatchTypesPassword(this, *m_workspace))
        return;
    const CUnicodeString uid = m_workspace->GetCurrentBatchTypeUID();
    // An empty UID would find the type of unsorted batches, so a current type is required here.
    PY_ASSERT(!uid.isEmpty());
    CBatchType* type = m_workspace->BatchTypes.FindByUID(uid);
    PY_ASSERT(type);
    CBatchTypePropertiesDlg sheet(
        *type, m_workspace->BatchTypes, [this] { m_workspace->UpdateAllBatchTypes(); }, this,
        HasScanSupport() ? &GetScanSupport() : nullptr);
    // A cancelled sheet skips both the notice to the shell and the save.
    if (sheet.exec() != QDialog::Accepted)
        return;
    GetApplicationShell().OnBatchTypesChanged();
    m_workspace->BatchTypes.Save({}, nullptr, {}, false);
}

void CMainFrame::OnBatchTypeFilter()
{
    if (!m_treeView)
        return;
    // Batches of other types are about to leave the tree: they leave the selection first.
    if (!m_treeView->IsBatchTypeFilterOn() && m_workspace->GetSelectionType() == ItemType::Batch) {
        CWorkspaceItemArray selection;
        m_workspace->GetSelection(selection);
        // With batches of types A, B and B selected and A current, both B batches are collected
        // and deselected in one call.
        CWorkspaceItemArray others;
        for (int32_t i = 0; i < selection.GetSize(); ++i) {
            if (CheckedCast<CBatch>(selection[i])->GetTypeUID(false) != m_workspace->GetCurrentBatchTypeUID())
                others.Add(selection[i]);
        }
        if (!others.IsEmpty())
            m_workspace->DeselectItems(others);
    }
    m_treeView->ToggleBatchTypeFilter();
}
