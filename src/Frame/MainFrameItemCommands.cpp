/*
 * Runs the item commands of the main window: the property dialogs, renaming and the options
 * dialog, and keeps half-typed values from being lost on the way. A value being typed in the
 * registration panel is stored before a property dialog opens; CommitPendingEdits also finishes a
 * rename in the tree and tells its caller whether the values could be stored. Edit commands go to
 * the text field that has the focus, and the same lookup, GetRoutingEdit, decides both where a
 * command goes and whether it is enabled.
 */
#include "Frame/MainFrame.h"

#include "Dialogs/BatchPropertiesDlg.h"
#include "Dialogs/DocumentPropertiesDlg.h"
#include "Dialogs/OptionsDlg.h"
#include "Dialogs/PagePropertiesDlg.h"
#include "Frame/BatchTreeFrame.h"
#include "Frame/BatchTreeView.h"
#include "Frame/RegParamsPanel.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Warning.h"
#include "ScanSupport/ScanSupport.h"
#include "Services/Settings/AppSettings.h"
#include "Shell/RegParamsRules.h"
#include "Shell/ServerPageImage.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

#include <QApplication>
#include <QLineEdit>
#include <QScopeGuard>

void CMainFrame::RegisterItemCommands(CCommandRegistry& commands)
{
    // The dialogs store their changes as their own undo step and save on OK; so does a new name.
    commands.SetHandler(
        Command::ItemProperties, [this] { OnItemProperties(); }, CommandRules::OwnUndoStep);
    commands.SetHandler(
        Command::RenameItem, [this] { OnRenameItem(); }, CommandRules::OwnUndoStep);
    commands.SetHandler(Command::Options, [this] { OnOptions(); });
}

void CMainFrame::OnItemProperties()
{
    // Exactly one item must be selected, because selection[0] below stands for the whole
    // selection.
    if (m_workspace->GetSelectionCount() != 1)
        PY_INTERNAL_ERROR();
    // A value being typed in the registration panel is stored first, as its own step.
    CommitRegParamsPane();
    CWorkspaceItemArray selection;
    m_workspace->GetSelection(selection);
    CWorkspaceItem* item = selection[0];
    // The item is held while its dialog is open; an export resumed from the batch's sheet may remove the
    // batch, so it is found again before it is let go.
    const CWorkspaceItemKey key = item->GetItemKey();
    item->Lock();
    // The guard runs on every way out, exceptions included. It tests both the workspace and the
    // item for null, since either may be gone by then.
    const auto release = qScopeGuard([this, key] {
        if (CWorkspaceItem* held = m_workspace ? m_workspace->FindItem(key) : nullptr)
            held->Unlock();
    });
    switch (item->GetType()) {
    case ItemType::Batch: {
        CBatchPropertiesHooks hooks;
        hooks.resume = [this](int32_t taskId) { m_exportEngine->ResumeExportTask(taskId); };
        CBatchPropertiesDlg sheet(static_cast<CBatch*>(item), this, hooks);
        // The sheet lives on the stack, so this pointer is valid only while the dialog runs. The
        // guard is declared after the sheet and therefore clears the pointer before the sheet is
        // destroyed.
        m_batchPropertiesDlg = &sheet;
        const auto forget = qScopeGuard([this] { m_batchPropertiesDlg = nullptr; });
        if (RunDialog(sheet) == QDialog::Accepted)
            m_workspace->Save();
        break;
    }
    case ItemType::Document: {
        CDocumentPropertiesDlg sheet(static_cast<CDocument*>(item), this);
        if (RunDialog(sheet) == QDialog::Accepted)
            m_workspace->Save();
        break;
    }
    case ItemType::Page: {
        auto* page = static_cast<CPage*>(item);
        // The server's image is fetched before the dialog is built. The wait cursor belongs to
        // this block alone, so it is gone again when the dialog appears.
        if (NeedsServerPageImage(*page)) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
            LoadServerPageImage(*page);
        }
        CPagePropertiesDlg dialog(page, this);
        RunDialog(dialog);
        break;
    }
    default:
        PY_INTERNAL_ERROR();
    }
}

void CMainFrame::CommitRegParamsPane()
{
    // Only an open pane can have a value being typed, but held values are stored whenever the
    // frame exists, even if the pane has been closed since.
    if (IsRegParamsPaneOpen())
        m_regParamsFrame->GetPanel().CommitValue({});
    if (m_regParamsFrame)
        m_regParamsFrame->GetPanel().StoreHeldValues();
}

bool CMainFrame::CommitPendingEdits()
{
    // Before the window is created there is nothing to commit. Afterwards false means that a
    // registration value could not be stored and the operator has been told; an exception from the
    // rename is not caught here.
    if (!m_created)
        return true;
    m_treeView->CommitRename();
    try {
        CommitRegParamsPane();
    } catch (const CException& error) {
        Warning(error);
        return false;
    }
    return true;
}

void CMainFrame::FocusRegParamField(CWorkspaceItem& item, const CUnicodeString& parameter)
{
    CRegParamsPanel& panel = m_regParamsFrame->GetPanel();
    // The rebuild comes first so that the item and field count tested below are current. With
    // three fields the indexes 0 to 2 take the focus, while -1 or 3 leave it where it is.
    panel.Rebuild(false);
    const int32_t index = IndexOfRegistrationParam(RegParamsOf(item), parameter);
    if (panel.GetShownItem() == &item && index >= 0 && index < panel.GetFieldCount())
        panel.FocusField(index);
}

QLineEdit* CMainFrame::GetRoutingEdit() const
{
    // The tree's label being edited comes first, then the registration panel's focused value.
    auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (focused && m_treeView && m_treeView->isAncestorOf(focused))
        return focused;
    return IsRegParamsPaneOpen() ? m_regParamsFrame->GetPanel().GetFocusedEdit() : nullptr;
}

bool CMainFrame::RouteEditCommand(int32_t id)
{
    // True means that a text field took the command, even if it had nothing to cut or undo.
    // Without a field, or for another id, the result is false.
    QLineEdit* edit = GetRoutingEdit();
    if (!edit)
        return false;
    switch (id) {
    case Command::EditCut:
        edit->cut();
        return true;
    case Command::EditCopy:
        edit->copy();
        return true;
    case Command::EditPaste:
        edit->paste();
        return true;
    case Command::EditSelectAll:
        edit->selectAll();
        return true;
    case Command::EditUndo:
        edit->undo();
        return true;
    default:
        return false;
    }
}

void CMainFrame::UpdateRoutedEditCommands()
{
    const QLineEdit* edit = GetRoutingEdit();
    if (!edit)
        return;
    // A read-only field still allows copying and selecting. With the text "ABC" and no selection
    // in such a field, only Select All is enabled.
    const bool writable = !edit->isReadOnly();
    const std::pair<int32_t, bool> states[] = {
        {Command::EditCut, writable && edit->hasSelectedText()},  {Command::EditCopy, edit->hasSelectedText()},
        {Command::EditPaste, writable && m_clipboardHasText},     {Command::EditSelectAll, !edit->text().isEmpty()},
        {Command::EditUndo, writable && edit->isUndoAvailable()},
    };
    for (const auto& [id, enabled] : states)
        m_commands->Action(id)->setEnabled(enabled);
}

void CMainFrame::OnRenameItem()
{
    if (!m_batchTreeFrame)
        PY_INTERNAL_ERROR();
    m_treeView->EditFocusItemLabel();
}

void CMainFrame::OnOptions()
{
    const bool locked = HasApplicationShell() && GetApplicationShell().AreBatchTypesLocked();
    // The unsorted type's pages are offered only while no script holds the workspace.
    const bool typePages = !locked && m_workspace->GetScriptObjects().IsEmpty();
    COptionsDlg dialog(
        GetAppSettings(), locked, this, typePages ? &m_workspace->BatchTypes : nullptr,
        [this] { m_workspace->UpdateAllBatchTypes(); }, HasScanSupport() ? &GetScanSupport() : nullptr);
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // Repainting at once clears the area the dialog covered; an ordinary update would wait until
    // the work below returns to the event loop.
    repaint();
    RebuildScriptToolBar();
    m_workspace->Save();
    RefreshRescanTasks();
    m_workspace->UpdateBatchTypes(true);
}
