#pragma once

#include "Automation/AutomationShell.h"
#include "Dialogs/RescanTaskDialog.h"
#include "Export/ExportEngine.h"
#include "Frame/CommandRegistry.h"
#include "ImagesImport/PageProcessCallback.h"
#include "ScanSupport/IScanDialog.h"
#include "ScanSupport/ScanSupportShell.h"
#include "Services/Settings/ReBarBandPosition.h"
#include "Shell/CommandTable.h"
#include "Shell/NavigationWalk.h"
#include "Workspace/BatchTypes/SeparationOptions.h"
#include "Workspace/WorkspaceCallback.h"

#include <QEvent>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CActiveBatchFrame;
class CBatchTreeFrame;
class CBatchTreeView;
class CExportEventScripts;
class CPageProcessProgress;
class CScanSourceOptions;
class CScriptDialogs;
class QDialog;
class QWheelEvent;
class CBatchTypeToolBar;
class CMainToolBar;
class CPageView;
class CPageViewFrame;
class CBatchPropertiesDlg;
class CRegParamsFrame;
class CPellaryBRClient;
class CTipPanel;
class CWorkspace;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;

// The main window: it owns the workspace and its export side, and answers what the workspace, the
// scanning, the exports and the automation object ask of the shell. The batch tree on the left and the
// active batch on the right sit in a splitter under the menu and the toolbars, the status bar at the
// bottom; every command goes through the command registry. The tree, page view and registration panel
// attach to the panes; until they do, the panes stay empty.
class CMainFrame : public QMainWindow,
                   public IWorkspaceCallback,
                   public IScanSupportShell,
                   public IPageProcessCallback,
                   public IAutomationShell,
                   public IExportEngineHost,
                   public IRescanTaskHost,
                   private ICommandHost
{
public:
    CMainFrame();
    ~CMainFrame() override;

    // Makes the workspace and opens it (creating its file when there is none), with its export side.
    void OpenWorkspace();
    CWorkspace* GetWorkspace() const { return m_workspace.get(); }
    CExportEngine* GetExportEngine() const { return m_exportEngine.get(); }
    // Background export tasks go to the client's helper; none: they cannot be handed over.
    void SetBackgroundClient(CPellaryBRClient* client) { m_backgroundClient = client; }
    // Builds the bars and panes and shows the window with the stored placement.
    void Create();
    // The window goes: what is still being typed is stored, the layout kept in the settings, and the
    // workspace saved a last time and released.
    void CloseWorkspace();
    // The name being typed in the batch tree and the value being typed in the registration pane are
    // stored, as a command that leaves them would; a refusal is shown and answers false.
    bool CommitPendingEdits() override;

    CCommandRegistry& GetCommands() { return *m_commands; }
    // A view's context menu ("IDR_PY_PAGE_LOCAL" …) of the registry's actions, states up to date; null for
    // an unknown name.
    std::unique_ptr<QMenu> MakeContextMenu(const char* name);
    // The idle pass's command update, at once.
    void UpdateCommands();
    // The batch-type drop-down list shows when there is more than one batch type; the script toolbar
    // follows the current batch type.
    void OnBatchTypesChanged();
    // While the batch types are locked by their password: the scan and export toolbar shows; the batch
    // tree, page view and script toolbars do not.
    void ApplyBatchTypeLock();
    QToolBar* GetViewToolBar(int32_t bandId) const;
    CMainToolBar* GetMainToolBar() const { return m_mainToolBar; }
    QWidget* GetBatchTreePane() const { return m_batchTreePane; }
    QWidget* GetActiveBatchPane() const { return m_activeBatchPane; }
    QSplitter* GetSplitter() const { return m_splitter; }
    CTipPanel* GetTipPanel() const { return m_tipPanel; }
    // The announcement of new rescan tasks above the panes, and its closing (the setting remembers it).
    void ShowTipPanel();
    void HideTipPanel();
    bool IsBusyFlagSet() const { return m_busy; }
    // Whether the window may close, as a script's Exit asks: the closing script answers, and nothing else
    // changes.
    bool MayClose();
    // The scan and the export in place that run are cancelled, as when the window closes.
    void CancelRunningWork();

    // Runs a modal dialog of the commands and gives its result (exec by default); tests answer the dialogs
    // through it without a modal loop.
    using TDialogRunner = std::function<int(QDialog&)>;
    void SetDialogRunner(TDialogRunner runner) { m_runDialog = std::move(runner); }
    int RunDialog(QDialog& dialog);

    // Exports the batch with the command (a destination's, or the default of its batch type), unless
    // silent showing the destination's options first when they ask for it. False when a required
    // registration value is empty (the operator was shown which) or the export to the data-capture server
    // stopped the run. A locked batch is refused.
    bool ExportBatch(CBatch* batch, int32_t command, bool silent);
    // True when the batch and its documents have every required registration value (the one being typed in
    // the registration pane counts); else the first item without one is selected and shown in the pane, the
    // operator told which parameter is empty, its field focused, and false.
    bool CheckRequiredRegParams(CBatch& batch);
    // The image files the operator picks to import, in the folder used last; none when cancelled.
    QStringList ChooseImageFiles();
    // The scan-source dialog over the record, the selected items held while it is open; true on OK.
    bool SelectScanSource(CScanSourceOptions& source, const CUnicodeString& requestedSource);
    // The status text of the export running in place ("cancelled" once the operator cancels it).
    const CUnicodeString& GetExportStatusText() const { return m_exportStatusText; }
    CPageProcessProgress* GetPageProcessProgress() const { return m_progress.get(); }

    // IAutomationShell
    void BringToFront() override;
    bool ScanWithScanner(const CUnicodeString& scannerName) override;
    // Warns the operator once the caller has been answered; while one such warning waits or shows, the
    // failures of further requests are not shown on top of it.
    void ReportScanFailure(const CUnicodeString& text) override;

    CBatchTreeFrame* GetBatchTreeFrame() const { return m_batchTreeFrame; }
    CRegParamsFrame* GetRegParamsFrame() const { return m_regParamsFrame; }
    // The registration-parameter pane is open (it has width).
    bool IsRegParamsPaneOpen() const;
    // Opens the pane when closed and shows the batch's (false) or the document's values.
    void ShowRegParams(bool documents);
    // The value being typed in the registration pane is stored (nothing when the pane is closed).
    void CommitRegParamsPane();
    // The pane shows the item (the current one) with the field of the parameter focused.
    void FocusRegParamField(CWorkspaceItem& item, const CUnicodeString& parameter);
    // The batch property sheet while it is open, for exports of its batch to update; else null.
    CBatchPropertiesDlg* GetBatchPropertiesDlg() const { return m_batchPropertiesDlg; }
    // Where the edit commands (cut, copy, paste, select all, undo) act first: the registration pane's
    // focused edit box, else null.
    QLineEdit* GetRoutingEdit() const;
    // Cut, copy, paste, select all and undo act on the text being edited while there is one.
    bool RouteEditCommand(int32_t id);
    void UpdateRoutedEditCommands();
    CPageViewFrame* GetPageViewFrame() const { return m_pageViewFrame; }
    CActiveBatchFrame* GetActiveBatchFrame() const { return m_activeBatchFrame; }

    // IWorkspaceCallback: the tree and the page view follow the workspace.
    void OnItemsRemoving(const CWorkspaceItemArray& items) override;
    void OnItemsAdded(const CWorkspaceItemArray& items) override;
    void OnItemsChanged(const CWorkspaceItemArray& items) override;
    void OnSelectionChanged(const CWorkspaceItemArray& items, bool updateDetails) override;
    void ShowPage(CPage* page) override;
    void OnActiveBatchChanged() override;
    bool IsItemExpanded(CWorkspaceItem* item) override;
    bool IsBatchTypeFilterOn() override;
    bool IsRescanTaskTabActive() override;
    void ShowProgress(int32_t done, int32_t left, bool) override { ShowProgress(done, left); }
    void ShowProgressText(const CUnicodeString& text) override { ShowText(text); }
    void HideProgress() override { Hide(); }
    int32_t AskOnError(CUnicodeString text, bool networkError) override;
    bool AskYesNo(const CUnicodeString& text) override;
    bool DrainBeforeNextImageFile() override;
    bool ShowsPagePreviews() const override { return true; }
    void OnItemExportStateChanged(int32_t taskId, int32_t index, bool exported) override;
    void UpdateViews() override;
    bool IsBusy() override;
    // A command that changes items runs, or an operation of the window that sets the busy flag. A script that
    // the operator runs counts, though the window is not busy then, so that its members may change the
    // selection.
    bool IsChangingItems() override;
    void CancelScanning() override;
    void OnBatchCountChanged() override;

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
    void ShowNote(const CUnicodeString& text) override;
    int32_t AskOnError(const CUnicodeString& text) override { return AskOnError(text, false); }
    void PumpMessages() override;

    // IExportEngineHost
    bool CanRemoveExportedBatch(CBatch& batch) override;
    void AddBackgroundTask(int32_t taskId) override;
    void PostResumeRequest(int32_t taskId) override;
    bool ShowExportOptionsDialog(int32_t type, CExportOptions& options, CBatch& batch) override;
    void DeselectBatch(CBatch& batch) override;
    bool AskOkCancel(const CUnicodeString& text) override;
    bool EditServerRegistrationValues(CRegistrationParams& values) override;
    void OnTaskBatchExported(int32_t qvTaskId, bool success) override;

    // Rescan tasks: a refresh with the list just read, or reading it from the rescan server (failures
    // give an empty list); the tip panel shows when a task is new or it was shown.
    void RefreshRescanTasks(const CArray<CRescanTaskRecord>* tasks = nullptr);
    // The empty batch of a rescan task receives its task's documents from the server, as one undo step.
    void LoadInitialDocuments(CBatch* batch);
    CRescanTaskDialog* GetRescanTaskDialog() const { return m_rescanTaskDialog; }

    // IRescanTaskHost
    CWorkspace& GetRescanWorkspace() override;
    // The export of the batch of a rescan task, asked for by the rescan task list.
    void ExportRescanTaskBatch(int32_t taskId) override;
    void UpdateRescanTasks(const CArray<CRescanTaskRecord>& tasks) override { RefreshRescanTasks(&tasks); }

    // Adds the regular files among the paths as pages of the drop target's batch, after its last item, in the
    // order of their names; false when nothing was added (no batch, no regular file).
    bool AddDroppedFiles(const QStringList& paths);
    // Where dropped files go while the views are not there: the active batch, else the first batch.
    CBatch* DropTargetBatch() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // ICommandHost
    CWorkspace& GetCommandWorkspace() override;
    void SetCommandBusy(bool busy) override { m_busy = busy; }
    bool IsCommandBusy() override { return IsBusy(); }
    // While a script runs, the status bar says that what the operator asked (a command, a drop) waits for its
    // end, or that a value typed is kept and stored then; the idle pass takes the text away once no script runs
    // (ForgetScriptWait).
    void SayWhyChangesWait() override;
    void SayValueIsKept();
    void ForgetScriptWait();
    // What the operator or the automation asks outside the commands may change items now: the window is not
    // busy, nothing that changes items runs, and no script's poll serves the window's events.
    bool MayChangeItems();
    // A close request is refused while scripts run (the window says why) and while the window answers an
    // earlier one.
    bool RefusesCloseNow();

    // The commands of each area, in the files named after them.
    void RegisterScanCommands(CCommandRegistry& commands);
    void RegisterExportCommands(CCommandRegistry& commands);
    void RegisterViewCommands(CCommandRegistry& commands);
    void RegisterScriptCommands(CCommandRegistry& commands);
    void RegisterBatchTypeCommands(CCommandRegistry& commands);

    // Scanning.
    void OnScan(int32_t command);
    void RunScanCommand(int32_t mode);
    // The part of scanning with a named scanner that may show windows, run after the caller was answered.
    void ContinueScanWithScanner(const CUnicodeString& scannerName);
    // A scan asked for by the automation while a script runs waits until no script runs: the idle pass then
    // carries out the last one asked for.
    bool MustHoldScan();
    void RunHeldScan();
    // Exporting.
    void OnExport(int32_t command);
    void OnCancelExport();
    void OnRepeatExport();
    void OnUnsortedExportOptions();
    void SendTaskBatchToServer(CBatch& batch);
    // Viewing and stepping.
    void OnNavigate(TNavigationStep step);
    void OnToggleRegParams();
    void OnShowRegParamsTab(bool documents);
    // A wheel turn goes to the pane under the pointer; true when it was sent there.
    bool RouteMouseWheel(QObject* watched, QWheelEvent* event);
    // Scripts.
    void OnRunScript();
    void OnScriptButton(int32_t command);
    void RunScriptOnSelection(int32_t scriptIndex);
    // The script toolbar of the current batch type is laid out, after the batch types' password when they
    // are locked.
    void OnCustomizeScriptToolbar();
    // The operator chose an entry of the batch-type list.
    void OnBatchTypeChosen(int index);
    // Batch types: the manager, the current type's properties and the tree's batch-type filter.
    void OnBatchTypeList();
    void OnCurrentBatchTypeProperties();
    void OnBatchTypeFilter();

    void CreateMenus();
    void CreateToolBars();
    void CreateStatusBar();
    void CreatePanes();
    void DestroyViews();
    void ConnectHandlers();
    // Scanning and rescan tasks: cancelling a scan, taking a rescan task, loading server images, walking and
    // confirming the waiting server documents; the rescan tasks are looked for every ten minutes.
    void RegisterRescanCommands(CCommandRegistry& commands);
    void TakeRescanTask();
    void LoadServerPageImages();
    // The page view's link in an empty task batch: failures are shown, the view goes on.
    void LoadInitialDocumentsOfView(CBatch& batch);
    // The handlers of the editing, clipboard and undo commands (MainFrameEditCommands.cpp) and of the page
    // image and batch rework commands (MainFrameImageCommands.cpp).
    void RegisterEditCommands(CCommandRegistry& commands);
    void RegisterImageCommands(CCommandRegistry& commands);
    void ReadEditCommandState(CCommandState& state) const;
    void AddImageFilesAtSelection();
    void ReplayUndo(bool undo);
    void MarkSelectionForClipboard(bool cut);
    void OnClipboardChanged();
    void PasteAtSelection();
    void TransformSelectedPages(int32_t command);
    void ChangeSelectedPagesResolution();
    void ToggleDragTool(int32_t command);
    void DeleteEmptyPagesOfChosenBatches();
    void SeparateChosenBatchesAgain();
    void StoreLayout();
    void RebuildScriptToolBar();
    void UpdateMainToolBar();
    // The export command of the export button: the active batch's rescan task sends to the server, else
    // the destination of the current batch type (of the first one when it has no export options of its own).
    int32_t ShownExportCommand() const;
    void UpdateScaleControl();
    void SetThumbnailScale(int32_t scale);
    void ToggleBatchListPane();
    // The registered messages of the helper and the start-up.
    void OnRegisteredMessage(QEvent::Type type, quintptr wParam, qintptr lParam);
    // What came during a script's poll is posted again once the poll is over.
    void ReleaseHeldWork();
    bool HandleTab(bool forward);
    // Enter in a value field of the registration panel: the next field, else the next item to fill in.
    bool HandleRegParamsEnter();
    // The item, renaming and options commands.
    void RegisterItemCommands(CCommandRegistry& commands);
    void OnItemProperties();
    void OnRenameItem();
    void OnOptions();
    // The idle pass: scanned files go to the workspace, which is saved once the scan has ended.
    void OnIdle();
    // Whether the page view shows the batch of the item.
    bool PageViewShowsBatchOf(const CWorkspaceItem* item) const;
    // The views' context menus and the page view's navigation toolbar, from the command registry.
    void ConnectViewMenus();
    void PopUpContextMenu(const char* name, const QPoint& globalPos);

    std::unique_ptr<CWorkspace> m_workspace;
    std::unique_ptr<CExportEngine> m_exportEngine;
    CCommandRegistry* m_commands = nullptr;
    CPellaryBRClient* m_backgroundClient = nullptr;
    CMainToolBar* m_mainToolBar = nullptr;
    CBatchTypeToolBar* m_batchTypeToolBar = nullptr;
    QComboBox* m_batchTypeList = nullptr;
    // The view toolbars by band id 0 to 4: batch tree, page view, document navigation, scripts, rescan.
    QToolBar* m_viewToolBars[5] = {};
    // The view bands in their order, as last applied or stored.
    CArray<CReBarBandPosition> m_viewBands;
    QToolButton* m_scaleControl = nullptr;
    QLabel* m_messagePane = nullptr;
    QSplitter* m_splitter = nullptr;
    // The focus targets of the two panes: the tree view and the page view.
    QWidget* m_batchTreePane = nullptr;
    QWidget* m_activeBatchPane = nullptr;
    CBatchTreeFrame* m_batchTreeFrame = nullptr;
    CBatchTreeView* m_treeView = nullptr;
    CActiveBatchFrame* m_activeBatchFrame = nullptr;
    CPageViewFrame* m_pageViewFrame = nullptr;
    CPageView* m_pageView = nullptr;
    CTipPanel* m_tipPanel = nullptr;
    CRegParamsFrame* m_regParamsFrame = nullptr;
    CBatchPropertiesDlg* m_batchPropertiesDlg = nullptr;
    CRescanTaskDialog* m_rescanTaskDialog = nullptr;
    int32_t m_prevBatchListWidth = 0;
    TDialogRunner m_runDialog;
    std::unique_ptr<CPageProcessProgress> m_progress;
    std::unique_ptr<CExportEventScripts> m_exportScripts;
    std::unique_ptr<CScriptDialogs> m_scriptDialogs;
    CUnicodeString m_exportStatusText;
    // The export tasks whose resume arrived while items could not change; the idle pass asks again.
    CArray<int32_t> m_waitingResumes;
    // The batches (by id) still waiting in a running repeat of failed exports.
    CArray<int32_t> m_repeatPending;
    CUnicodeString m_lastError;
    bool m_created = false;
    bool m_busy = false;
    bool m_scanFailureShown = false;
    bool m_idlePending = false;
    // The registered messages and the idle wake-up that came during a script's poll: they wait here rather than
    // in the event queue, where a box opened inside the poll would take them again and again.
    struct CHeldMessage
    {
        QEvent::Type type;
        quintptr wParam;
        qintptr lParam;
    };
    std::vector<CHeldMessage> m_heldMessages;
    bool m_idleHeld = false;
    std::optional<CUnicodeString> m_heldScan;
    bool m_waitCursor = false;
    bool m_updatingCommands = false;
    bool m_deletionsPosted = false;
    bool m_routingWheel = false;
    bool m_answeringClose = false;
    // The clipboard: the empty data the window put there to own it, and whether it holds files.
    const class QMimeData* m_ownClipboardData = nullptr;
    bool m_clipboardHasFiles = false;
    bool m_clipboardHasText = false;
    // The empty-page settings of the run, from their first use on.
    std::optional<CEmptyPageDetectionOptions> m_emptyPageSettings;
};
