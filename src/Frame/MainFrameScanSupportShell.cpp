/*
 * Serves scan support from the main window with idle work, the wait cursor and the scan dialog.
 * Several wake-ups collapse into one zero-timer call. OnIdle first lets scan support do its work,
 * then saves the workspace once no scan is running and no images are pending.
 */
#include "Frame/MainFrame.h"

#include "Dialogs/ScanDialog.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Warning.h"
#include "Platform/Scripting/ScriptWatchdog.h"
#include "ScanSupport/ScanSupport.h"
#include "Workspace/Workspace.h"

#include <QApplication>
#include <QTimer>

void CMainFrame::PostIdleWakeUp()
{
    if (m_idlePending)
        return;
    m_idlePending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before OnIdle runs, so that a wake-up requested during the idle work gets a
        // timer of its own.
        m_idlePending = false;
        // Not in the middle of a script's poll: it comes again after it.
        if (ScriptBusyPollInProgress())
            m_idleHeld = true;
        else
            OnIdle();
    });
}

void CMainFrame::RunIdle()
{
    OnIdle();
}

void CMainFrame::OnIdle()
{
    try {
        if (!HasScanSupport())
            return;
        CScanSupport& scanSupport = GetScanSupport();
        scanSupport.OnIdle();
        if (m_workspace && !scanSupport.IsScanning() && !scanSupport.HasPendingImages())
            m_workspace->Save();
    } catch (const CException& error) {
        Warning(error);
    }
}

void CMainFrame::SetWaitCursor(bool wait)
{
    // Qt stacks override cursors. Ignoring repeated calls keeps one push matched by one restore.
    if (wait == m_waitCursor)
        return;
    m_waitCursor = wait;
    if (wait)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

std::unique_ptr<IScanDialog> CMainFrame::OpenScanDialog(int32_t profileId, Imbrel::IScanSource* source,
                                                        Imbrel::IScanSettings* settings, const CUnicodeString& folder,
                                                        Imbrel::IScanCallback* callback)
{
    auto dialog = std::make_unique<CScanDialog>(GetScanSupport(), profileId, source, settings, folder, callback,
                                                windowTitle(), this);
    dialog->show();
    return dialog;
}
