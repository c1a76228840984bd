/*
 * Connects the main window with the rescan server: it looks for tasks, turns a chosen task into a
 * batch and replaces server thumbnails with full page images. Looking for tasks, taking one and
 * loading images each open a session of their own from the current settings and the stored login,
 * so a changed server or login applies from the next call. Errors while looking for tasks are
 * swallowed, whereas failures in work the operator asked for are not hidden.
 */
#include "Frame/CommandRegistry.h"
#include "Frame/MainFrame.h"
#include "PageView/PageView.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Platform/Window/WaitCursor.h"
#include "ScanSupport/ScanSupport.h"
#include "Services/Server/RescanTaskRules.h"
#include "Services/Server/ServerLogin.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Shell/CommandTable.h"
#include "Shell/RescanTaskBatches.h"
#include "Shell/RescanTaskDownload.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Items/WorkspaceItemPtrArray.h"
#include "Workspace/Workspace.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace
{
// The rescan tasks are looked for this often.
constexpr int RescanRefreshInterval = 10 * 60 * 1000;

// A session with the rescan server and the stored login.
std::unique_ptr<CServerSession> OpenRescanSession()
{
    CUnicodeString user;
    CUnicodeString password;
    LoadServersAuth(user, password);
    return std::make_unique<CServerSession>(GetRescanServerRoot(GetAppSettings().RescanTaskServer), user, password);
}
} // namespace

void CMainFrame::RegisterRescanCommands(CCommandRegistry& c)
{
    using namespace Command;
    c.SetHandler(CancelScan, [] {
        PY_ASSERT(GetScanSupport().IsScanning());
        GetScanSupport().CancelScan();
    });
    c.SetHandler(
        RescanTasks, [this] { TakeRescanTask(); }, CommandRules::OwnUndoStep);
    c.SetHandler(
        LoadServerImages, [this] { LoadServerPageImages(); }, CommandRules::ActiveBatch | CommandRules::OwnUndoStep);
    for (const bool forward : {true, false}) {
        // The direction is captured by value, so each of the two handlers keeps its own. The
        // document is looked for when the command runs, not when it is registered.
        c.SetHandler(forward ? NextWaitingDocument : PreviousWaitingDocument, [this, forward] {
            CDocument* document = FindWaitingDocument(*m_workspace, forward);
            PY_ASSERT(document);
            m_workspace->SelectItem(document, false, false);
        });
    }
    c.SetHandler(
        ConfirmRescan,
        [this] {
            CDocument* document = GetRescanConfirmTarget(*m_workspace);
            PY_ASSERT(document);
            document->SetRescanConfirmed(true);
        },
        CommandRules::EditsItems | CommandRules::ActiveBatch);

    // The timer is a child of the window and goes away with it. A tick that finds the window busy
    // is skipped, not queued, so the next look comes ten minutes later.
    auto* timer = new QTimer(this);
    timer->setInterval(RescanRefreshInterval);
    connect(timer, &QTimer::timeout, this, [this] {
        if (!IsBusy())
            RefreshRescanTasks();
    });
    timer->start();
}

CWorkspace& CMainFrame::GetRescanWorkspace()
{
    PY_ASSERT(m_workspace);
    return *m_workspace;
}

void CMainFrame::RefreshRescanTasks(const CArray<CRescanTaskRecord>* given)
{
    CArray<CRescanTaskRecord> read;
    if (!given) {
        // Looking for tasks never bothers the operator: an unreachable server lists none.
        try {
            // An empty server root means that no server is set, and no session is opened.
            if (!GetRescanServerRoot(GetAppSettings().RescanTaskServer).isEmpty())
                OpenRescanSession()->GetRescanTasks(read);
        } catch (const CException&) {
            // A failure may come after some records were read. Emptying the list keeps a partial
            // answer from passing for the full one.
            read.DeleteAt(0, read.GetSize());
        }
    }
    const CArray<CRescanTaskRecord>& tasks = given ? *given : read;
    CAppSettings& settings = GetAppSettings();
    // The call stands to the left of the && so that it runs for a given list too. Such a list
    // never counts as a find, so it opens the tip panel only if the settings already have it
    // visible.
    const bool found = TakeNewRescanTasks(tasks, settings.LastRescanTasks) && !given;
    UpdateMainToolBar();
    // No tasks hide the panel. Tasks that are not new, with TipPanelVisible false, leave it as it
    // is.
    if (tasks.IsEmpty())
        HideTipPanel();
    else if (settings.TipPanelVisible || found)
        ShowTipPanel();
}

void CMainFrame::TakeRescanTask()
{
    HideTipPanel();
    std::unique_ptr<CRescanTaskDialog> dialog;
    {
        // The member points at the dialog only while this block runs, so news of an exported batch
        // reaches it only then. The dialog itself lives on to the end of the function, because the
        // chosen task is read from it below.
        const QScopeGuard clear([this] { m_rescanTaskDialog = nullptr; });
        dialog = std::make_unique<CRescanTaskDialog>(*this, this);
        m_rescanTaskDialog = dialog.get();
        const int answer = dialog->exec();
        if (m_pageView)
            m_pageView->update();
        if (answer != QDialog::Accepted)
            return;
    }
    const CRescanTaskRecord* task = dialog->GetChosenTask();
    // The dialog can be accepted without a chosen task; then saving is all that is left to do.
    if (!task) {
        m_workspace->Save();
        return;
    }
    CBatch* batch = m_workspace->FindBatchByServerTaskID(task->taskId);
    {
        const CWaitCursor wait;
        const std::unique_ptr<CServerSession> session = OpenRescanSession();
        // A task that already has a batch gets no second one. A QVBatchID of -1 means that the
        // server's id is not known yet, and it is taken from the task's first document, if there
        // is one; a batch with a known id needs no reading at all.
        if (batch) {
            if (batch->QVBatchID == -1) {
                const CTaskDocuments read = ReadTaskDocuments(*session, task->taskId);
                if (!read.documents.IsEmpty())
                    batch->QVBatchID = read.documents[0].batchId;
            }
        } else {
            const CUndoGroupGuard group(m_workspace->UndoStack);
            batch = CreateRescanTaskBatch(*m_workspace, *session, *task,
                                          GetAppSettings().LoadRescanPagesWithSmallThumbnails);
        }
    }
    if (batch)
        m_workspace->SelectItem(batch, false, false);
    m_workspace->Save();
}

void CMainFrame::LoadInitialDocuments(CBatch* batch)
{
    // The batch must belong to a server task and still be empty, so documents are not loaded
    // twice. The :: below is needed because this method hides the free function of the same name.
    PY_ASSERT(batch && batch->QVTaskID != -1 && !batch->First());
    const CWaitCursor wait;
    const CUndoGroupGuard group(m_workspace->UndoStack);
    ::LoadInitialDocuments(*m_workspace, *batch, GetAppSettings().RescanTaskServer,
                           GetAppSettings().LoadRescanPagesWithSmallThumbnails);
}

void CMainFrame::LoadInitialDocumentsOfView(CBatch& batch)
{
    // While items may not be changed, the request is dropped without a message. Failures are shown
    // here and not passed on to the view, and the save is reached only if loading succeeded.
    if (!MayChangeItems())
        return;
    try {
        LoadInitialDocuments(&batch);
        m_workspace->Save();
    } catch (const CException& failure) {
        Warning(failure);
    }
}

void CMainFrame::OnTaskBatchExported(int32_t qvTaskId, bool success)
{
    // The tasks are read again after a failed export too; the success flag matters only to an open
    // task dialog.
    RefreshRescanTasks();
    if (m_rescanTaskDialog)
        m_rescanTaskDialog->OnTaskBatchExported(qvTaskId, success);
}

void CMainFrame::LoadServerPageImages()
{
    CBatch* batch = m_workspace->GetActiveBatch();
    PY_ASSERT(batch && batch->QVBatchID != -1 && m_workspace->GetSelectionCount() > 0 &&
              m_workspace->GetSelectionType() == ItemType::Page);
    // Refused before anything is locked or marked busy, so there is nothing to undo.
    if (batch->GetExportStage() == ExportStage::Process)
        GenerateCheck(u"ERR_PY_MODIFY_EXPORTING_BATCH"_s);
    m_busy = true;
    const QScopeGuard notBusy([this] { m_busy = false; });
    CWorkspaceItemArray selection;
    m_workspace->GetSelection(selection);
    // The loop works with the plain pointers in the selection, so the pages are locked before the
    // first download.
    CWorkspaceItemPtrArray locked;
    for (CWorkspaceItem* item : selection)
        locked.AddLocked(item);
    const CWaitCursor wait;
    const CUnicodeString root = GetRescanServerRoot(GetAppSettings().RescanTaskServer);
    const std::unique_ptr<CServerSession> session = OpenRescanSession();
    const int32_t count = selection.GetSize();
    ShowProgress(0, count);
    // Guards run in reverse order: the progress display is hidden first, then the busy flag is
    // cleared, also after Abort.
    const QScopeGuard endProgress([this] { Hide(); });
    for (int32_t done = 0; done < count; ++done) {
        auto* page = static_cast<CPage*>(selection[done]);
        // Only an unmodified page that is known to the server, still has the server's thumbnail
        // and has a raw file id is loaded. A page with a ModificationNumber of 2, say, is skipped,
        // so its local changes are not overwritten.
        if (page->QVPageID != -1 && page->ModificationNumber == 0 && page->HasServerThumbnail && page->RawId != -1) {
            bool again = true;
            while (again) {
                again = false;
                try {
                    const CUnicodeString path = GetWorkspaceItemFilePath(page->RawId, PageFileRaw);
                    FileSystem::CreateFolder(FileSystem::GetDrivePath(path));
                    // The flags change only when the file has arrived and an image can be had from
                    // it. Otherwise the page keeps its thumbnail state and qualifies again the
                    // next time.
                    if (DownloadPageImage(root, batch->QVProjectID, session->GetSessionId(), batch->QVBatchID,
                                          page->QVPageID, page->QVPageVersion, path, true) &&
                        page->GetImage()) {
                        page->IsImageMissing = false;
                        page->HasServerThumbnail = false;
                        page->FreeThumbnailBitmap();
                        OnItemsChanged(CWorkspaceItemArray{page});
                    }
                } catch (const CException& failure) {
                    // Retry repeats the same page and Ignore goes on to the next. Abort ends the
                    // whole run, but pages already loaded keep their images.
                    const int32_t answer = AskOnError(
                        Messages::Format(u"MSG_PY_FAIL_IMAGE_PROCESSING"_s, {page->GetName(), failure.GetMessage()}),
                        true);
                    if (answer == AbortRetryIgnore::Abort)
                        return;
                    again = answer == AbortRetryIgnore::Retry;
                }
            }
        }
        // Skipped and ignored pages count as done too. With three pages the calls are (0, 3), (1,
        // 2), (2, 1) and (3, 0).
        ShowProgress(done + 1, count - done - 1);
    }
}
