#pragma once

#include "Automation/AutomationShell.h"
#include "ImagesImport/PageProcessCallback.h"
#include "ScanSupport/IScanDialog.h"
#include "ScanSupport/ScanSupportShell.h"
#include "Workspace/WorkspaceCallback.h"

#include <QMainWindow>

#include <memory>

class CWorkspace;

// The main window: it owns the workspace and answers what the workspace, the scanning and the automation
// object ask of the shell. Its views and commands are still to come: it shows the program's title only.
class CMainFrame : public QMainWindow,
                   public IWorkspaceCallback,
                   public IScanSupportShell,
                   public IPageProcessCallback,
                   public IAutomationShell
{
public:
    CMainFrame();
    ~CMainFrame() override;

    // Makes the workspace and opens it (creating its file when there is none).
    void OpenWorkspace();
    CWorkspace* GetWorkspace() const { return m_workspace.get(); }
    // Shows the window with the stored placement.
    void Create();
    // The window goes; the workspace is saved a last time and released.
    void CloseWorkspace();

    // IAutomationShell
    void BringToFront() override;
    bool ScanWithScanner(const CUnicodeString& scannerName) override;

    // IWorkspaceCallback
    void OnItemsRemoving(const CWorkspaceItemArray&) override {}
    void OnItemsAdded(const CWorkspaceItemArray&) override {}
    void OnItemsChanged(const CWorkspaceItemArray&) override {}
    void OnSelectionChanged(const CWorkspaceItemArray&, bool) override {}
    void ShowPage(CPage*) override {}
    void OnActiveBatchChanged() override {}
    bool IsItemExpanded(CWorkspaceItem*) override { return true; }
    bool IsBatchTypeFilterOn() override { return false; }
    bool IsRescanTaskTabActive() override { return false; }
    void ShowProgress(int32_t done, int32_t left, bool) override { ShowProgress(done, left); }
    void ShowProgressText(const CUnicodeString& text) override { ShowText(text); }
    void HideProgress() override { Hide(); }
    int32_t AskOnError(CUnicodeString text, bool networkError) override;
    void OnItemExportStateChanged(int32_t, int32_t, bool) override {}
    void UpdateViews() override { update(); }
    bool IsBusy() override { return m_busy; }
    void CancelScanning() override;
    void OnBatchCountChanged() override {}

    // IScanSupportShell
    void PostIdleWakeUp() override;
    void RunIdle() override;
    quintptr GetActiveWindow() override { return 0; }
    void SetWaitCursor(bool wait) override;
    std::unique_ptr<IScanDialog> OpenScanDialog(int32_t profileId, Imbrel::IScanSource* source,
                                                Imbrel::IScanSettings* settings, const CUnicodeString& folder,
                                                Imbrel::IScanCallback* callback) override;

    // IPageProcessCallback
    void ShowProgress(int32_t done, int32_t remaining) override;
    void ShowText(const CUnicodeString& text) override;
    void Hide() override;
    int32_t AskOnError(const CUnicodeString& text) override { return AskOnError(text, false); }
    void PumpMessages() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The idle pass: scanned files go to the workspace, which is saved once the scan has ended.
    void OnIdle();

    std::unique_ptr<CWorkspace> m_workspace;
    bool m_busy = false;
    bool m_idlePending = false;
    bool m_waitCursor = false;
};
