/*
 * Receives the workspace's notices about batches, items and the selection and passes them to the
 * views concerned: the tree, the registration parameters, the batch properties dialog and the page
 * view. The item notices do nothing until m_created is set, and they let the type of the first
 * item choose the page view's method, so a list should hold items of one kind. The remaining
 * methods answer the workspace's questions: how to go on after an error, whether the program is
 * busy and whether items may be changed now.
 */
#include "Frame/MainFrame.h"

#include "Dialogs/BatchPropertiesDlg.h"
#include "Frame/ActiveBatchFrame.h"
#include "Frame/BatchTreeFrame.h"
#include "Frame/BatchTreeView.h"
#include "Frame/InputDrain.h"
#include "Frame/RegParamsPanel.h"
#include "PageView/PageView.h"
#include "PageView/PageViewFrame.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Scripting/ScriptWatchdog.h"
#include "ScanSupport/ScanSupport.h"
#include "Shell/CommentLines.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace
{
// Whether a modal window of the operator's is open. The bar of a long script is not one: it belongs to the
// script that runs, which may go on changing the workspace.
bool OperatorModalWindowOpen()
{
    return QApplication::activeModalWidget() != nullptr;
}
} // namespace

void CMainFrame::OnActiveBatchChanged()
{
    if (!m_created || !m_workspace)
        return;
    CBatch* batch = m_workspace->GetActiveBatch();
    if (batch) {
        // The tab comes before the selection, so the tree is on the batch's tab when it is told to
        // select the batch.
        m_batchTreeFrame->SelectTabForBatch(batch);
        m_treeView->OnSelectionChanged({batch});
    }
    // A null batch is passed on as well: the page view then has no batch and the caption is
    // emptied.
    m_pageView->SetBatch(batch);
    m_pageViewFrame->SetCaptionText(batch ? batch->GetName() : CUnicodeString());
    m_regParamsFrame->GetPanel().Rebuild(false);
    // The current batch type follows the active batch. The workspace is told first, because the
    // list's index is looked up from the type that the workspace then reports.
    if (batch && batch->GetTypeUID(false) != m_workspace->GetCurrentBatchTypeUID()) {
        m_workspace->OnBatchTypeChanged(batch->GetTypeUID(false));
        m_batchTypeList->setCurrentIndex(m_batchTypeList->findData(m_workspace->GetCurrentBatchTypeUID()));
        RebuildScriptToolBar();
    }
}

bool CMainFrame::PageViewShowsBatchOf(const CWorkspaceItem* item) const
{
    // False for a null item, before the page view exists and while it has no batch, so callers
    // need no tests of their own.
    return m_pageView && item && m_pageView->GetBatch() && item->GetBatch() == m_pageView->GetBatch();
}

void CMainFrame::OnItemsRemoving(const CWorkspaceItemArray& items)
{
    // The items must still be alive and belong to their batch, as their types and batches are read
    // below.
    PY_ASSERT(!items.IsEmpty());
    if (!m_created)
        return;
    m_treeView->OnItemsRemoved(items);
    m_regParamsFrame->GetPanel().OnItemsRemoved(items);
    // The dialog can be there without a batch, and it is told only when its own batch is among the
    // items.
    if (m_batchPropertiesDlg && m_batchPropertiesDlg->GetBatch() && items.Has(m_batchPropertiesDlg->GetBatch()))
        m_batchPropertiesDlg->OnBatchRemoved();
    const int32_t kind = items[0]->GetType();
    // The first item stands for the whole list: items of another batch further down would reach
    // the page view too.
    if (PageViewShowsBatchOf(items[0])) {
        if (kind == ItemType::Page)
            m_pageView->OnPagesRemoved(items);
        else if (kind == ItemType::Document)
            m_pageView->OnDocumentsRemoved(items);
    }
}

void CMainFrame::OnItemsAdded(const CWorkspaceItemArray& items)
{
    PY_ASSERT(!items.IsEmpty());
    if (!m_created)
        return;
    m_treeView->OnItemsAdded(items);
    const int32_t kind = items[0]->GetType();
    if (PageViewShowsBatchOf(items[0])) {
        if (kind == ItemType::Page)
            m_pageView->OnPagesAdded(items);
        else if (kind == ItemType::Document)
            m_pageView->OnDocumentsAdded(items);
    }
}

void CMainFrame::OnItemsChanged(const CWorkspaceItemArray& items)
{
    PY_ASSERT(!items.IsEmpty());
    if (!m_created)
        return;
    m_treeView->OnItemsChanged(items);
    m_regParamsFrame->GetPanel().OnItemsChanged(items);
    if (m_batchPropertiesDlg && m_batchPropertiesDlg->GetBatch() && items.Has(m_batchPropertiesDlg->GetBatch()))
        m_batchPropertiesDlg->OnBatchChanged();
    const int32_t kind = items[0]->GetType();
    if (PageViewShowsBatchOf(items[0])) {
        // Pages and documents are redrawn by the page view itself, while a changed batch touches
        // just the caption, which shows its name.
        if (kind == ItemType::Page)
            m_pageView->OnPagesChanged(items);
        else if (kind == ItemType::Document)
            m_pageView->OnDocumentsChanged(items);
        else if (kind == ItemType::Batch)
            m_pageViewFrame->SetCaptionText(items[0]->GetName());
    }
}

void CMainFrame::OnSelectionChanged(const CWorkspaceItemArray& items, bool updateDetails)
{
    PY_ASSERT(!items.IsEmpty());
    if (!m_created)
        return;
    m_treeView->OnSelectionChanged(items);
    // Without updateDetails only the selection marks move; the comments and the registration
    // parameters stay as they are.
    if (updateDetails) {
        const CCommentLines comments = MakeCommentLines(*m_workspace);
        m_pageViewFrame->SetComments(comments.task, comments.document);
        m_regParamsFrame->GetPanel().Rebuild(false);
    }
    // A selection that a move spread over several batches is told as one: the page view hears of the items
    // of the batch it shows.
    CWorkspaceItemArray shown;
    // With items of batches A, A and B and the page view on A, shown gets the first two. If none
    // is left, the page view hears nothing.
    for (CWorkspaceItem* item : items) {
        if (PageViewShowsBatchOf(item))
            shown.Add(item);
    }
    if (shown.IsEmpty())
        return;
    if (const int32_t kind = shown[0]->GetType(); kind == ItemType::Page)
        m_pageView->OnPagesSelectionChanged(shown);
    else if (kind == ItemType::Document)
        m_pageView->OnDocumentsSelectionChanged(shown);
}

void CMainFrame::ShowPage(CPage* page)
{
    if (m_pageView)
        m_pageView->ShowPage(page);
}

bool CMainFrame::IsItemExpanded(CWorkspaceItem* item)
{
    // The tree answers only while it has the focus; otherwise the item counts as expanded.
    if (m_treeView && m_treeView->hasFocus())
        return m_treeView->IsItemExpanded(item);
    return true;
}

bool CMainFrame::IsBatchTypeFilterOn()
{
    return m_treeView && m_treeView->IsBatchTypeFilterOn();
}

bool CMainFrame::IsRescanTaskTabActive()
{
    return m_treeView && m_treeView->IsRescanTaskTabActive();
}

void CMainFrame::OnBatchCountChanged()
{
    if (m_batchTreeFrame)
        m_batchTreeFrame->UpdateTabTitles();
}

// repaint draws before it returns, where update would wait for the event loop, so a change shows
// even in the middle of a long operation.
void CMainFrame::UpdateViews()
{
    // Whole: some callers changed what the views show without telling them (marks of export tasks).
    if (m_pageView)
        m_pageView->viewport()->repaint();
    if (m_treeView)
        m_treeView->viewport()->repaint();
}

int32_t CMainFrame::AskOnError(CUnicodeString text, bool)
{
    // Kept before the box opens, so the text can be read while the question still waits.
    m_lastError = text;
    QMessageBox box(QMessageBox::Critical, windowTitle(), text,
                    QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, this);
    // Whatever comes back other than Abort or Retry counts as Ignore.
    switch (RunDialog(box)) {
    case QMessageBox::Abort:
        return AbortRetryIgnore::Abort;
    case QMessageBox::Retry:
        return AbortRetryIgnore::Retry;
    default:
        return AbortRetryIgnore::Ignore;
    }
}

bool CMainFrame::AskYesNo(const CUnicodeString& text)
{
    QMessageBox box(QMessageBox::Question, windowTitle(), text, QMessageBox::Yes | QMessageBox::No, this);
    return RunDialog(box) == QMessageBox::Yes;
}

bool CMainFrame::DrainBeforeNextImageFile()
{
    // Returns true once the operator confirms the cancel. After a No the input is drained again,
    // which may bring the question up once more; the loading goes on when Run returns false.
    while (CInputDrain::Run()) {
        if (AskYesNo(Messages::Text(u"MSG_PY_CANCEL_IMAGE_LOADING_PROMPT"_s)))
            return true;
    }
    return false;
}

void CMainFrame::OnItemExportStateChanged(int32_t taskId, int32_t index, bool exported)
{
    if (m_exportEngine)
        m_exportEngine->MarkItemExported(taskId, index, exported);
}

bool CMainFrame::IsBusy()
{
    // The workspace and the views are asked only if they exist, so the question can be put while
    // the window is still being built.
    return m_busy || OperatorModalWindowOpen() ||
           (m_workspace && (m_workspace->UndoStack.IsReplaying() || m_workspace->IsDragInProgress())) ||
           (m_pageView && m_pageView->IsBusy()) || (m_treeView && m_treeView->IsBusy());
}

bool CMainFrame::IsChangingItems()
{
    // Narrower than IsBusy: an open dialog or a drag does not count as changing items.
    return m_busy || (m_commands && m_commands->IsChangingItems());
}

bool CMainFrame::MayChangeItems()
{
    // IsBusy covers neither a registry command that is changing items nor the poll of a busy
    // script, so both are asked separately.
    return !IsBusy() && !IsChangingItems() && !ScriptBusyPollInProgress();
}

void CMainFrame::CancelScanning()
{
    // Without scan support, or with no scan running, a cancel does nothing.
    if (HasScanSupport() && GetScanSupport().IsScanning())
        GetScanSupport().CancelScan();
}
