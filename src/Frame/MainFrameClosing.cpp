#include "Frame/MainFrame.h"

#include "Export/ExportEngine.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Platform/Scripting/ScriptWatchdog.h"
#include "Workspace/Workspace.h"

#include <QCloseEvent>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

bool CMainFrame::RefusesCloseNow()
{
    // The close request waits for the scripts that run, the closing script's own run too.
    if ((m_commands && m_commands->IsRunningScripts()) || ScriptRunsInProgress()) {
        Warning(Messages::Text(u"MSG_PY_CLOSE_WHILE_SCRIPT_RUNS"_s));
        return true;
    }
    // A request that comes while the window answers one (a box it shows meanwhile) is the same request: the
    // first one decides.
    return m_answeringClose;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (RefusesCloseNow()) {
        event->ignore();
        return;
    }
    m_answeringClose = true;
    const QScopeGuard answered([this] { m_answeringClose = false; });
    // The closing script and the last save find what was typed last.
    CommitPendingEdits();
    try {
        CancelRunningWork();
        // The batch type's closing script may keep the window open.
        if (m_workspace && !m_workspace->RequestClose()) {
            event->ignore();
            return;
        }
    } catch (const CException& error) {
        Warning(error);
    }
    try {
        StoreLayout();
    } catch (const CException& error) {
        Warning(error);
    }
    event->accept();
}

bool CMainFrame::MayClose()
{
    return !m_workspace || m_workspace->MayClose();
}

void CMainFrame::CancelRunningWork()
{
    CancelScanning();
    if (m_exportEngine)
        m_exportEngine->CancelRunningExport();
}
