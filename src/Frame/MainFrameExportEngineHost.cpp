/*
 * Answers the export engine on behalf of the window: whether an exported batch may be removed now,
 * and how a task is handed to the background helper or resumed through a message to this window.
 */
#include "Frame/MainFrame.h"

#include "BackgroundClient/PellaryBRClient.h"
#include "Frame/BatchTreeView.h"
#include "PageView/PageView.h"
#include "Platform/Objects/Exceptions.h"
#include "Services/Process/RegisteredMessages.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

using namespace Qt::StringLiterals;

bool CMainFrame::CanRemoveExportedBatch(CBatch& batch)
{
    // The batch must be completely exported, unlocked and not the active one.
    if (!m_workspace || batch.IsLocked() || &batch == m_workspace->GetActiveBatch() ||
        batch.GetExportStage() != ExportStage::Complete)
        return false;
    const CUndoStack& undo = m_workspace->UndoStack;
    // Removal is also refused during an undo replay, an open undo group, a drag or a busy view.
    return !undo.IsReplaying() && !undo.IsGroupOpen() && !m_workspace->IsDragInProgress() &&
           !(m_pageView && m_pageView->IsBusy()) && !(m_treeView && m_treeView->IsBusy());
}

void CMainFrame::AddBackgroundTask(int32_t taskId)
{
    if (!m_backgroundClient)
        GenerateCheck(u"ERR_PY_PELLARY_BACKGROUND_NOT_FOUND"_s);
    m_backgroundClient->AddTask(taskId);
}

void CMainFrame::PostResumeRequest(int32_t taskId)
{
    PostRegisteredMessage(this, WM_QUORV_PELLARY_EXPORT_BATCH_RESUME, quintptr(taskId));
}
