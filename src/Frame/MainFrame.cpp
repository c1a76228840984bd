#include "Frame/MainFrame.h"

#include "Dialogs/ScanDialog.h"
#include "Frame/ProductArt.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "ScanSupport/ScanSupport.h"
#include "Shared/AppSettings.h"
#include "Workspace/BatchType.h"
#include "Workspace/Workspace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace
{
// Show commands of the settings: 2 minimised, 3 maximised, anything else normal.
void ShowWithCommand(QWidget& window, int32_t command)
{
    switch (command) {
    case 2:
        window.showMinimized();
        break;
    case 3:
        window.showMaximized();
        break;
    default:
        window.showNormal();
        break;
    }
}
} // namespace

CMainFrame::CMainFrame()
{
    setWindowTitle(Messages::Text(u"MSG_PY_TITLE"_s));
    setWindowIcon(GetProductIcon());
    resize(1024, 720);
    statusBar();
}

CMainFrame::~CMainFrame()
{
    CloseWorkspace();
}

void CMainFrame::OpenWorkspace()
{
    m_workspace = std::make_unique<CWorkspace>(this);
    m_workspace->Open();
}

void CMainFrame::Create()
{
    const CAppSettings& settings = GetAppSettings();
    if (settings.MainFrameRect.isValid())
        setGeometry(settings.MainFrameRect);
    ShowWithCommand(*this, settings.MainFrameCmdShow);
}

void CMainFrame::CloseWorkspace()
{
    if (!m_workspace)
        return;
    m_workspace->SetClosing();
    m_workspace.reset();
}

void CMainFrame::BringToFront()
{
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
        return;
    }
    ShowWithCommand(*this, GetAppSettings().MainFrameCmdShow);
    raise();
    activateWindow();
}

bool CMainFrame::ScanWithScanner(const CUnicodeString& scannerName)
{
    if (QApplication::activeModalWidget() || m_busy || !m_workspace)
        return false;
    CScanSupport& scanSupport = GetScanSupport();
    if (scanSupport.IsScanning() || scanSupport.HasPendingImages())
        return false;
    m_busy = true;
    struct CBusy
    {
        bool& flag;
        ~CBusy() { flag = false; }
    } busy{m_busy};
    try {
        CArray<CScanSourceEntry> sources;
        scanSupport.GetScanSources(sources);
        const CScanSourceEntry* found = nullptr;
        for (const CScanSourceEntry& entry : sources)
            if (entry.Type != ScanSourceType::VirtualScan && entry.Name == scannerName) {
                found = &entry;
                break;
            }
        if (!found)
            GenerateCheck(u"ERR_PY_INVALID_ACTIVE_SCANNER"_s);
        CBatchType* batchType = m_workspace->BatchTypes.FindByUID(m_workspace->GetCurrentBatchTypeUID());
        PY_ASSERT(batchType);
        if (batchType->ScanSource.SourceName != found->Name || batchType->ScanSource.SourceType != found->Type) {
            batchType->ScanSource.SourceName = found->Name;
            batchType->ScanSource.SourceType = found->Type;
            batchType->Modified = true;
        }
        scanSupport.Scan(m_workspace.get(), this, 0);
        return scanSupport.IsScanning() || scanSupport.HasPendingImages();
    } catch (const CException& error) {
        Warning(error);
    }
    return false;
}

int32_t CMainFrame::AskOnError(CUnicodeString text, bool)
{
    const auto answer = QMessageBox::warning(this, windowTitle(), text,
                                             QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
    switch (answer) {
    case QMessageBox::Abort:
        return AbortRetryIgnore::Abort;
    case QMessageBox::Retry:
        return AbortRetryIgnore::Retry;
    default:
        return AbortRetryIgnore::Ignore;
    }
}

void CMainFrame::CancelScanning()
{
    GetScanSupport().CancelScan();
}

void CMainFrame::PostIdleWakeUp()
{
    if (m_idlePending)
        return;
    m_idlePending = true;
    QTimer::singleShot(0, this, [this] {
        m_idlePending = false;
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

void CMainFrame::ShowProgress(int32_t done, int32_t remaining)
{
    statusBar()->showMessage(QStringLiteral("%1 / %2").arg(done).arg(done + remaining));
}

void CMainFrame::ShowText(const CUnicodeString& text)
{
    statusBar()->showMessage(text);
}

void CMainFrame::Hide()
{
    statusBar()->clearMessage();
}

void CMainFrame::PumpMessages()
{
    QCoreApplication::processEvents();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    try {
        if (m_workspace)
            m_workspace->SetClosing();
        CAppSettings& settings = GetAppSettings();
        settings.MainFrameRect = normalGeometry();
        settings.MainFrameCmdShow = isMaximized() ? 3 : 1;
    } catch (const CException& error) {
        Warning(error);
    }
    event->accept();
}
