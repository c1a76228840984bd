/*
 * Runs the main window: it owns the workspace, the export engine and the command registry, and
 * builds the menus, toolbars and panes around them. The constructor registers the commands,
 * OpenWorkspace then makes the workspace, and Create builds the views and sets m_created, which
 * many methods test before they touch a view. From then on UpdateCommands runs each time the event
 * loop is about to wait; it refreshes the actions and starts work that was held back while items
 * could not change. Input reaches the window through the application-wide eventFilter, and
 * background results through event. CloseWorkspace takes everything down in the reverse order,
 * views first.
 */
#include "Frame/MainFrame.h"

#include "Frame/ScriptBusyBar.h"

#include "Dialogs/BatchPropertiesDlg.h"
#include "Dialogs/PageProcessProgress.h"
#include "Dialogs/ScriptDialogs.h"
#include "Export/ExportEventScripts.h"
#include "Frame/ActiveBatchFrame.h"
#include "Frame/BatchTreeFrame.h"
#include "Frame/BatchTreeView.h"
#include "Frame/BatchTypeToolBar.h"
#include "Frame/MainToolBar.h"
#include "Frame/ProductArt.h"
#include "Frame/RegParamsPanel.h"
#include "Frame/ScriptBusyBar.h"
#include "Frame/TipPanel.h"
#include "PageView/PageView.h"
#include "PageView/PageViewFrame.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "ScanSupport/ScanSupport.h"
#include "Services/Process/RegisteredMessages.h"
#include "Services/Server/RescanTaskRules.h"
#include "Services/Server/ServerSession.h"
#include "Services/Settings/AppSettings.h"
#include "Shell/CommandTexts.h"
#include "Shell/FocusRing.h"
#include "Shell/RegParamsRules.h"
#include "Shell/WindowLayout.h"
#include "Shell/WorkspaceCommandState.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypeScript.h"
#include "Workspace/Edits/ItemTransfer.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QSessionManager>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <initializer_list>
#include <span>
#include <utility>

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

bool BatchTypesLocked()
{
    // Without an application shell the batch types count as unlocked.
    return HasApplicationShell() && GetApplicationShell().AreBatchTypesLocked();
}

// The scale names by ThumbnailScale; another value gives the empty text.
CUnicodeString GetScaleText(int32_t scale)
{
    // The order is that of the scale values: 0 is tiny and 5 is zoomed.
    static const char16_t* const ids[] = {u"MSG_PY_SCALE_TINY",  u"MSG_PY_SCALE_SMALL",  u"MSG_PY_SCALE_MEDIUM",
                                          u"MSG_PY_SCALE_LARGE", u"MSG_PY_SCALE_SINGLE", u"MSG_PY_SCALE_ZOOMED"};
    return scale >= 0 && scale < 6 ? Messages::Text(QString::fromUtf16(ids[scale])) : CUnicodeString();
}

using Command::ScaleCommands;

// The view toolbars' band ids in creation order.
constexpr int32_t ViewBandOrder[] = {0, 1, 2, 4, 3};

// Walks up from the focused widget, so a focused child of the tree, the page view or the list
// counts as that place. No focus at all gives Other.
int32_t FocusPlaceOf(const QWidget* focus, const QWidget* tree, const QWidget* pageView, const QWidget* list)
{
    for (const QWidget* w = focus; w; w = w->parentWidget()) {
        if (w == tree)
            return FocusPlace::BatchTree;
        if (w == pageView)
            return FocusPlace::PageView;
        if (w == list)
            return FocusPlace::BatchTypeList;
    }
    return FocusPlace::Other;
}

} // namespace

CMainFrame::CMainFrame()
{
    setWindowTitle(Messages::Text(u"MSG_PY_TITLE"_s));
    setWindowIcon(GetProductIcon());
    resize(1024, 720);
    setAcceptDrops(true);
    // The registry comes first: the router and ConnectHandlers below both need it.
    m_commands = new CCommandRegistry(*this, this);
    m_commands->SetRouter([this](int32_t id) { return RouteEditCommand(id); });
    // Handlers are registered before a workspace exists. Their actions stay disabled until
    // UpdateCommands runs, and that waits for both the workspace and Create.
    ConnectHandlers();
    // Before the workspace makes any script engine: engines poll only where the bar is there to show.
    auto* busyBar = new CScriptBusyBar(this);
    connect(busyBar, &CScriptBusyBar::PollEnded, this, &CMainFrame::ReleaseHeldWork);
}

CMainFrame::~CMainFrame()
{
    // Cuts the aboutToBlock connection first, so that no idle pass reaches a window that is half
    // taken down.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->disconnect(this);
    qApp->removeEventFilter(this);
    // Cleared only while the global pointer still names this window's dialogs; a later owner's are
    // left alone.
    if (m_scriptDialogs && GetScriptDialogs() == m_scriptDialogs.get())
        SetScriptDialogs(nullptr);
    CloseWorkspace();
}

// Has to run before Create, which asserts a workspace. A call of OnBatchTypesChanged that comes
// while the workspace opens returns at once, since m_created is still false; Create makes up for
// it.
void CMainFrame::OpenWorkspace()
{
    m_workspace = std::make_unique<CWorkspace>(this);
    m_exportScripts = std::make_unique<CExportEventScripts>(*m_workspace);
    m_exportEngine = std::make_unique<CExportEngine>(*m_workspace, this, *this, m_exportScripts.get());
    m_workspace->Open();
}

CWorkspace& CMainFrame::GetCommandWorkspace()
{
    PY_ASSERT(m_workspace);
    return *m_workspace;
}

// Builds the window around a workspace that is already open. The bars and panes come first, then
// m_created is set, then the views are brought up to the workspace's present state, and only then
// is the window shown and the event filter installed.
void CMainFrame::Create()
{
    PY_ASSERT(m_workspace);
    const CAppSettings& settings = GetAppSettings();
    m_prevBatchListWidth = settings.PrevBatchListWidth;
    const QScreen* screen = QApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect();
    // With an empty result the size given in the constructor stays.
    const QRect rect = PlaceMainWindowRect(settings.MainFrameRect, work);
    if (!rect.isEmpty())
        setGeometry(rect);
    CreateStatusBar();
    CreateMenus();
    CreateToolBars();
    CreatePanes();
    ConnectViewMenus();
    // Set before the calls below, because OnBatchTypesChanged and ApplyBatchTypeLock return at
    // once without it.
    m_created = true;
    OnBatchTypesChanged();
    if (BatchTypesLocked())
        ApplyBatchTypeLock();
    // The workspace was opened before the views existed, so they are told now about the active
    // batch and the selection they missed.
    if (m_workspace->GetActiveBatch()) {
        OnActiveBatchChanged();
        CWorkspaceItemArray selection;
        m_workspace->GetSelection(selection);
        if (!selection.IsEmpty())
            OnSelectionChanged(selection, true);
    }
    ShowWithCommand(*this, settings.MainFrameCmdShow);
    // The splitter's width is read after the window is shown, when the layout has given it its
    // real size. With a width of 1000, a list of 250 and the handle of 7, the right pane gets 743.
    const int32_t left = InitialBatchListWidth(settings.BatchListWidth, m_splitter->width());
    m_splitter->setSizes({left, std::max(0, m_splitter->width() - left - m_splitter->handleWidth())});
    (settings.BatchListWidth != 0 ? m_batchTreePane : m_activeBatchPane)->setFocus();
    qApp->installEventFilter(this);
    // Scripts' MsgBox and InputBox open over the window.
    m_scriptDialogs = std::make_unique<CScriptDialogs>(this, [this](QDialog& dialog) { return RunDialog(dialog); });
    SetScriptDialogs(m_scriptDialogs.get());
    // The dispatcher emits aboutToBlock when it has run out of events and is about to wait, which
    // makes UpdateCommands an idle pass. It also fires in nested event loops, such as a dialog's.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &CMainFrame::UpdateCommands);
    // The session ends: the server sessions are left, the export destination's first.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [] {
        ResetServerSession();
        ResetLogServerSession();
    });
    UpdateCommands();
}

void CMainFrame::CreateMenus()
{
    using namespace Command;
    // An id of 0 stands for a separator. The menus add the registry's own actions, so one enabled
    // or check state serves a command wherever it appears.
    const auto addMenu = [this](const char16_t* title, std::initializer_list<int32_t> ids) {
        CArray<int32_t> commands;
        for (int32_t id : ids)
            commands.Add(id);
        CleanPopupCommands(commands);
        QMenu* menu = menuBar()->addMenu(Messages::Text(QString::fromUtf16(title)));
        for (int32_t id : commands) {
            if (id == 0)
                menu->addSeparator();
            else
                menu->addAction(m_commands->Action(id));
        }
        return menu;
    };
    addMenu(u"MSG_PY_MENU_FILE", {NewBatch, NewDocument, DissolveDocuments, AddImageFiles, 0, BatchTypes,
                                  BatchTypeProperties, 0, ItemProperties, RenameItem, 0, Exit});
    addMenu(u"MSG_PY_MENU_EDIT", {EditUndo, EditRedo, 0, EditCut, EditCopy, EditPaste, EditDelete, 0, EditSelectAll});
    QMenu* view =
        addMenu(u"MSG_PY_MENU_VIEW", {ToggleBatchList, ToggleRegParams, ShowBatchRegParams, ShowDocumentRegParams, 0,
                                      ToggleStatusBar, BatchTypeFilter, CollapseAll, 0, ZoomIn, ZoomOut, NextScale, 0,
                                      PreviousPage, NextPage, PreviousDocument, NextDocument});
    QMenu* toolbars = view->addMenu(Messages::Text(u"MSG_PY_MENU_TOOLBARS"_s));
    for (int32_t id : {ToggleMainToolbar, ToggleTreeToolbar, TogglePageViewToolbar, ToggleNavigationToolbar,
                       ToggleScriptToolbar, ToggleRescanToolbar})
        toolbars->addAction(m_commands->Action(id));
    QMenu* scales = view->addMenu(Messages::Text(u"MSG_PY_MENU_SCALE"_s));
    for (int32_t id : ScaleCommands)
        scales->addAction(m_commands->Action(id));
    addMenu(u"MSG_PY_MENU_SCAN", {Scan, ScanWithSource, ScanInsert, RescanPages, CancelScan, 0, RescanTasks,
                                  NextWaitingDocument, PreviousWaitingDocument, ConfirmRescan, LoadServerImages});
    addMenu(u"MSG_PY_MENU_EXPORT", {ExportDefault, 0, ExportToFolder, ExportToFtp, ExportToServer, ExportToHalvern,
                                    ExportByScript, 0, CancelExport, RepeatExport, 0, UnsortedExportOptions});
    addMenu(u"MSG_PY_MENU_PAGE",
            {RotateRight, RotateLeft, Rotate180, FlipHorizontal, FlipVertical, 0, Invert, ConvertToBW, Deskew,
             Despeckle, ChangeResolution, 0, CropTool, EraseTool, 0, DeleteEmptyPages, SeparateAgain});
    addMenu(u"MSG_PY_MENU_TOOLS", {RunScript, CustomizeScriptToolbar, 0, Options});
    addMenu(u"MSG_PY_MENU_HELP", {HelpTopics, Support, WebSite, Feedback, 0, About});
    // Keys.
    const struct
    {
        int32_t id;
        QKeySequence key;
    } keys[] = {{EditUndo, QKeySequence::Undo},
                {EditRedo, QKeySequence::Redo},
                {EditCut, QKeySequence::Cut},
                {EditCopy, QKeySequence::Copy},
                {EditPaste, QKeySequence::Paste},
                {EditDelete, QKeySequence::Delete},
                {EditSelectAll, QKeySequence::SelectAll},
                {ZoomIn, QKeySequence::ZoomIn},
                {ZoomOut, QKeySequence::ZoomOut},
                {Scan, QKeySequence(Qt::Key_F5)},
                {NewBatch, QKeySequence(Qt::CTRL | Qt::Key_B)},
                {ItemProperties, QKeySequence(Qt::ALT | Qt::Key_Return)},
                {RenameItem, QKeySequence(Qt::Key_F2)},
                // Ctrl+E exports the chosen batches each to the destination of its batch type.
                {ExportDefault, QKeySequence(Qt::CTRL | Qt::Key_E)}};
    // The key belongs to the shared action, so pressing it goes through CCommandRegistry::Run just
    // as the menu entry does.
    for (const auto& key : keys)
        m_commands->Action(key.id)->setShortcut(key.key);
    // One scale and one tab of the registration values at a time: the menus mark them as choices.
    const auto markAsChoices = [this](std::span<const int32_t> ids) {
        // A QActionGroup is exclusive by default: checking one of its actions unchecks the others.
        auto* group = new QActionGroup(this);
        for (int32_t id : ids)
            group->addAction(m_commands->Action(id));
    };
    markAsChoices(ScaleCommands);
    const int32_t regParamsTabs[] = {ShowBatchRegParams, ShowDocumentRegParams};
    markAsChoices(regParamsTabs);
}

// Lays out the main toolbar and the batch-type list in the upper row and the five view toolbars
// below. An index into m_viewToolBars is also the band id kept in the settings, so the numbers
// must not be reassigned.
void CMainFrame::CreateToolBars()
{
    using namespace Command;
    const auto makeBar = [this](const QString& name, std::initializer_list<int32_t> ids) {
        auto* bar = new QToolBar(name, this);
        bar->setObjectName(name);
        bar->setIconSize(QSize(20, 20));
        for (int32_t id : ids) {
            if (id == 0)
                bar->addSeparator();
            else
                bar->addAction(m_commands->Action(id));
        }
        return bar;
    };
    // Band 0 and 1 of the upper row: the main toolbar and the batch-type list.
    m_mainToolBar = new CMainToolBar(*m_commands, this);
    addToolBar(Qt::TopToolBarArea, m_mainToolBar);
    m_batchTypeToolBar = new CBatchTypeToolBar(*m_commands->Action(Command::BatchTypeFilter), this);
    m_batchTypeToolBar->setObjectName(u"BatchTypeToolBar"_s);
    m_batchTypeList = &m_batchTypeToolBar->GetList();
    m_batchTypeList->setObjectName(u"BatchTypeList"_s);
    // Goes through Run and not straight to the handler, so the command's enabled state and rules
    // apply here too.
    connect(&m_batchTypeToolBar->GetEditAction(), &QAction::triggered, this,
            [this] { m_commands->Run(Command::BatchTypeProperties); });
    // The activated signal comes from the operator's choice only, so filling the list from code
    // does not choose a type. Exceptions are caught here because they must not pass through Qt's
    // signal delivery.
    connect(m_batchTypeList, &QComboBox::activated, this, [this](int index) {
        if (!m_workspace)
            return;
        try {
            OnBatchTypeChosen(index);
        } catch (const CException& error) {
            Warning(error);
        }
    });
    addToolBar(Qt::TopToolBarArea, m_batchTypeToolBar);

    // The view toolbars on their own row, in the order and visibility the settings keep; the script toolbar
    // starts a row of its own.
    m_viewToolBars[0] = makeBar(u"BatchTreeToolBar"_s, {NewBatch, AddImageFiles, EditDelete, 0, CollapseAll});
    m_viewToolBars[1] =
        makeBar(u"PageViewToolBar"_s, {RotateLeft, RotateRight, Rotate180, 0, CropTool, EraseTool, 0, ZoomIn, ZoomOut});
    m_viewToolBars[2] = makeBar(u"DocNavigationToolBar"_s, {PreviousDocument, PreviousPage, NextPage, NextDocument});
    // Left empty here; RebuildScriptToolBar fills it from the current batch type.
    m_viewToolBars[3] = makeBar(u"ScriptToolBar"_s, {});
    m_viewToolBars[4] = makeBar(u"RescanToolBar"_s, {PreviousWaitingDocument, NextWaitingDocument, ConfirmRescan});
    CArray<CReBarBandPosition> bands;
    // The defaults are id, width 0, visible and line break. Bands 0, 1, 2 and 4 share a row and
    // are shown, while band 3 is hidden and would start a row of its own.
    for (int32_t id : ViewBandOrder)
        bands.Add({id, 0, id != 3, id == 0 || id == 3});
    CAppSettings& settings = GetAppSettings();
    addToolBarBreak(Qt::TopToolBarArea);
    m_viewBands = ApplyBandPositions(bands, settings.ToolbarPositions);
    for (const CReBarBandPosition& band : m_viewBands) {
        // The first band gets no break of its own, since the one added above has already started
        // the row.
        if (band.lineBreak && &band != &m_viewBands[0])
            addToolBarBreak(Qt::TopToolBarArea);
        addToolBar(Qt::TopToolBarArea, m_viewToolBars[band.id]);
        m_viewToolBars[band.id]->setVisible(band.visible);
    }
    m_mainToolBar->setVisible(settings.ShowScanExportToolBar);
    m_batchTypeToolBar->SetSingleRow(!settings.ShowScanExportToolBar);
}

QToolBar* CMainFrame::GetViewToolBar(int32_t bandId) const
{
    // Band ids run from 0 to 4; any other gives null.
    return bandId >= 0 && bandId < 5 ? m_viewToolBars[bandId] : nullptr;
}

void CMainFrame::CreateStatusBar()
{
    m_messagePane = new QLabel(u" "_s, statusBar());
    m_messagePane->setMinimumWidth(50);
    statusBar()->addWidget(m_messagePane, 1);
    m_scaleControl = new QToolButton(statusBar());
    m_scaleControl->setObjectName(u"ScaleControl"_s);
    // With this mode the button has two parts: a click on its body runs NextScale, and its arrow
    // opens the menu of scales.
    m_scaleControl->setPopupMode(QToolButton::MenuButtonPopup);
    m_scaleControl->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* menu = new QMenu(m_scaleControl);
    for (int32_t id : ScaleCommands)
        menu->addAction(m_commands->Action(id));
    m_scaleControl->setMenu(menu);
    connect(m_scaleControl, &QToolButton::clicked, this, [this] { m_commands->Run(Command::NextScale); });
    statusBar()->addPermanentWidget(m_scaleControl);
    m_progress = std::make_unique<CPageProcessProgress>(statusBar());
    UpdateScaleControl();
    statusBar()->setVisible(GetAppSettings().ShowStatusBar);
}

// Builds the tip panel above a splitter whose first pane is the batch list and whose second is the
// active batch. Other methods rely on that order: sizes().value(0) above 0 means that the batch
// list is open.
void CMainFrame::CreatePanes()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tipPanel = new CTipPanel([this] { m_commands->Run(Command::RescanTasks); }, [this] { HideTipPanel(); }, central);
    layout->addWidget(m_tipPanel);
    m_splitter = new QSplitter(Qt::Horizontal, central);
    layout->addWidget(m_splitter, 1);
    m_splitter->setObjectName(u"MainSplitter"_s);
    m_splitter->setHandleWidth(7);
    m_splitter->setChildrenCollapsible(true);
    m_batchTreeFrame = new CBatchTreeFrame(*m_workspace, m_splitter);
    m_batchTreeFrame->OnClose = [this] {
        // The call is a toggle, so a close request for a list that is already shut must not reach
        // it, or the list would open again.
        if (m_splitter->sizes().value(0) > 0)
            ToggleBatchListPane();
    };
    m_treeView = &m_batchTreeFrame->GetTreeView();
    m_splitter->addWidget(m_batchTreeFrame);
    m_activeBatchFrame = new CActiveBatchFrame(m_splitter);
    m_pageViewFrame = new CPageViewFrame(m_activeBatchFrame);
    m_pageView = m_pageViewFrame->GetPageView();
    m_pageView->LoadInitialDocuments = [this](CBatch& batch) { LoadInitialDocumentsOfView(batch); };
    m_regParamsFrame = new CRegParamsFrame(*m_workspace, m_activeBatchFrame);
    m_regParamsFrame->OnClose = [this] { m_activeBatchFrame->OnCaptionClose(); };
    m_regParamsFrame->GetPanel().OnValueWaits = [this] { SayValueIsKept(); };
    m_activeBatchFrame->Create(m_pageViewFrame, m_regParamsFrame, width());
    m_splitter->addWidget(m_activeBatchFrame);
    // The focus targets are the views inside the frames, not the frames. FocusPlaceOf and
    // HandleTab compare against these.
    m_batchTreePane = m_treeView;
    m_activeBatchPane = m_pageView;
    // Only the active batch's pane has a stretch factor, so it takes up the change when the window
    // is resized.
    m_splitter->setStretchFactor(1, 1);
    setCentralWidget(central);
}

void CMainFrame::ShowTipPanel()
{
    GetAppSettings().TipPanelVisible = true;
    m_tipPanel->show();
}

void CMainFrame::HideTipPanel()
{
    // The choice is stored even when the panel is missing or already hidden.
    GetAppSettings().TipPanelVisible = false;
    if (!m_tipPanel || m_tipPanel->isHidden())
        return;
    // The focus is moved before the panel is hidden; otherwise Qt would choose the next widget
    // itself.
    if (m_tipPanel->isAncestorOf(QApplication::focusWidget()))
        m_activeBatchPane->setFocus();
    m_tipPanel->hide();
}

void CMainFrame::ConnectHandlers()
{
    using namespace Command;
    CCommandRegistry& c = *m_commands;
    RegisterScanCommands(c);
    RegisterExportCommands(c);
    RegisterViewCommands(c);
    RegisterScriptCommands(c);
    RegisterItemCommands(c);
    RegisterBatchTypeCommands(c);
    RegisterRescanCommands(c);
    RegisterEditCommands(c);
    RegisterImageCommands(c);
}

void CMainFrame::UpdateScaleControl()
{
    // Read from the settings on each idle pass, so the label follows a change of scale wherever it
    // was made.
    const CUnicodeString text = GetScaleText(GetAppSettings().ThumbnailScale);
    if (m_scaleControl && m_scaleControl->text() != text)
        m_scaleControl->setText(text);
}

void CMainFrame::OnBatchTypesChanged()
{
    if (!m_created || !m_workspace)
        return;
    const CBatchTypes& types = m_workspace->BatchTypes;
    m_batchTypeToolBar->FillBatchTypes(*m_workspace);
    // With a single batch type there is nothing to choose, so the bar is hidden.
    m_batchTypeToolBar->setVisible(types.Types.GetSize() > 1);
    if (m_treeView)
        m_treeView->RefreshBatchTypeFilter();
    RebuildScriptToolBar();
}

void CMainFrame::ApplyBatchTypeLock()
{
    if (!m_created)
        return;
    // With the batch types locked, the main toolbar is shown whatever the settings say, and the
    // batch tree, page view and script bars are hidden. The navigation and rescan bars (2 and 4)
    // keep their state.
    m_mainToolBar->setVisible(true);
    for (int32_t band : {0, 1, 3})
        m_viewToolBars[band]->setVisible(false);
}

void CMainFrame::RebuildScriptToolBar()
{
    QToolBar* bar = m_viewToolBars[3];
    // Clearing takes the actions off the bar without deleting them; they belong to the registry
    // and are used again below.
    bar->clear();
    const CBatchType* type = m_workspace->BatchTypes.FindByUID(m_workspace->GetCurrentBatchTypeUID());
    if (!type)
        return;
    const CScriptToolbar& toolbar = type->ScriptToolbar;
    // Counts the scripts but not the separators. For script, separator, script the two scripts get
    // FirstScriptButton and FirstScriptButton + 1. Once the ids up to LastScriptButton are used
    // up, the rest of the list is left out.
    int32_t n = 0;
    for (const CScriptToolbarButton& button : toolbar.Buttons) {
        if (button.Script == ScriptToolbarSeparator) {
            bar->addSeparator();
            continue;
        }
        if (n >= Command::LastScriptButton - Command::FirstScriptButton + 1)
            break;
        const int32_t id = Command::FirstScriptButton + n++;
        QAction* action = m_commands->Action(id);
        action->setText(u"  "_s + button.Script);
        action->setToolTip(GetScriptButtonTip(toolbar, id, action->shortcut().toString(QKeySequence::NativeText)));
        action->setStatusTip(GetScriptButtonStatusText(toolbar, id));
        bar->addAction(action);
    }
}

int32_t CMainFrame::ShownExportCommand() const
{
    const CBatch* active = m_workspace->GetActiveBatch();
    const CBatchTypes& types = m_workspace->BatchTypes;
    const CBatchType* type = types.FindByUID(m_workspace->GetCurrentBatchTypeUID());
    // A type that does not use its own export options takes those of the first batch type in the
    // list.
    if (type && !type->UseTypeExportOptions && !types.Types.IsEmpty())
        type = types.Types[0];
    // A QVTaskID of -1 means that the batch belongs to no task. Without a batch type the export
    // type passed is 0.
    return ActiveBatchExportCommand(active && active->QVTaskID != -1, type ? type->ExportType : 0);
}

void CMainFrame::UpdateMainToolBar()
{
    const int32_t exportCommand = ShownExportCommand();
    m_mainToolBar->UpdateButtons(HasScanSupport() && GetScanSupport().IsScanning(), exportCommand,
                                 GetAppSettings().LastRescanTasks.GetSize());
}

// The idle pass. It reads the state of the workspace, settings and views, hands it to the
// registry, and then starts what had to wait: values typed during a script, deletions of exported
// batches, a held scan and postponed export resumes.
void CMainFrame::UpdateCommands()
{
    if (!m_created || !m_workspace || m_updatingCommands)
        return;
    // A warning shown in this pass runs an event loop of its own, which goes idle and calls this
    // method again. The flag makes that inner call return.
    m_updatingCommands = true;
    try {
        CCommandState state;
        ReadWorkspaceCommandState(*m_workspace, BatchTypesLocked(), state);
        state.scanning = HasScanSupport() && GetScanSupport().IsScanning();
        state.exportInPlace = m_exportEngine && m_exportEngine->IsExportRunning();
        const CAppSettings& settings = GetAppSettings();
        state.rescanServerKnown = !GetRescanServerRoot(settings.RescanTaskServer).isEmpty();
        state.batchListOpen = m_splitter->sizes().value(0) > 0;
        state.showDocumentRegParams = settings.ShowDocumentRegParams;
        state.batchTreeFocused = m_treeView->hasFocus();
        state.focusItemRenamable = m_treeView->IsFocusItemRenamable();
        state.statusBarShown = statusBar()->isVisible() || settings.ShowStatusBar;
        state.thumbnailScale = settings.ThumbnailScale;
        state.regParamsOpen = m_activeBatchFrame && m_activeBatchFrame->GetRegParamsWidth() > 0;
        state.rescanTabActive = IsRescanTaskTabActive();
        state.batchTypeFilterOn = IsBatchTypeFilterOn();
        state.treeHasExpandedItems = m_treeView && m_treeView->HasExpandedItems();
        // isHidden asks whether the bar itself was hidden. isVisible would also be false while the
        // whole window is out of sight, and the check mark would be wrong.
        state.mainToolbarShown = !m_mainToolBar->isHidden();
        ReadEditCommandState(state);
        for (int32_t band = 0; band < 5; ++band)
            state.viewBandShown[band] = !m_viewToolBars[band]->isHidden();
        m_commands->Update(state);
        UpdateRoutedEditCommands();
        ForgetScriptWait();
        // What the operator typed while a script ran is stored once it has ended.
        if (m_regParamsFrame && m_regParamsFrame->GetPanel().HasHeldValues() && MayChangeItems())
            m_regParamsFrame->GetPanel().StoreHeldValues();
        // m_deletionsPosted keeps further idle passes from posting a second timer while one is
        // still waiting.
        if (m_exportEngine && m_exportEngine->HasPendingDeletions() && !m_deletionsPosted && MayChangeItems()) {
            m_deletionsPosted = true;
            // The deletion runs from the event loop after this pass has ended. The conditions are
            // tested again there, since the workspace may have closed or a command may have
            // started in between.
            QTimer::singleShot(0, this, [this] {
                m_deletionsPosted = false;
                if (!m_exportEngine || !MayChangeItems())
                    return;
                try {
                    m_exportEngine->DeletePendingExportedBatches();
                } catch (const CException& error) {
                    Warning(error);
                }
            });
        }
        RunHeldScan();
        // Resumes that came while items could not change are posted again and return through
        // OnRegisteredMessage. If the first one makes the window busy, the later ones land in
        // m_waitingResumes once more.
        if (!m_waitingResumes.IsEmpty() && MayChangeItems()) {
            for (const int32_t taskId : m_waitingResumes)
                PostResumeRequest(taskId);
            m_waitingResumes.FreeBuffer();
        }
        UpdateMainToolBar();
        UpdateScaleControl();
    } catch (const CException& error) {
        Warning(error);
    }
    m_updatingCommands = false;
}

void CMainFrame::DestroyViews()
{
    // Cleared first, so that UpdateCommands and the other methods that test it stay away from the
    // views while they go.
    m_created = false;
    // The central widget owns the panes, so deleting it deletes them all. The pointers below would
    // dangle if they were not reset.
    delete takeCentralWidget();
    m_splitter = nullptr;
    m_tipPanel = nullptr;
    m_batchTreeFrame = nullptr;
    m_treeView = nullptr;
    m_activeBatchFrame = nullptr;
    m_regParamsFrame = nullptr;
    m_pageViewFrame = nullptr;
    m_pageView = nullptr;
    m_batchTreePane = nullptr;
    m_activeBatchPane = nullptr;
}

// Called from the destructor as well; a second call finds no workspace and returns.
void CMainFrame::CloseWorkspace()
{
    if (!m_workspace)
        return;
    if (m_created) {
        // The answer is not used: a refused value does not stop the window from closing.
        CommitPendingEdits();
        // A window closed by its close event has stored its layout already.
        if (isVisible() && HasAppSettings()) {
            try {
                StoreLayout();
            } catch (const CException& error) {
                Warning(error);
            }
        }
    }
    // The views show the workspace's items: they go first.
    DestroyViews();
    m_workspace->SetClosing();
    // The engine was given a pointer to the export scripts, so it goes before them, and both go
    // before the workspace they refer to.
    m_exportEngine.reset();
    m_exportScripts.reset();
    // A failure to close is reported, and the workspace is released all the same.
    try {
        m_workspace->Close();
    } catch (const CException& error) {
        Warning(error);
    }
    m_workspace.reset();
}

void CMainFrame::BringToFront()
{
    // A modal dialog blocks this window, so the dialog is what has to come to the front.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
        return;
    }
    ShowWithCommand(*this, GetAppSettings().MainFrameCmdShow);
    raise();
    activateWindow();
}

int CMainFrame::RunDialog(QDialog& dialog)
{
    // A function set in m_runDialog takes the place of exec. The scripts' message and input boxes
    // pass through here too.
    return m_runDialog ? m_runDialog(dialog) : dialog.exec();
}

bool CMainFrame::event(QEvent* event)
{
    const QEvent::Type type = event->type();
    // Only types with a registered name are cast, so such an event has to be sent as a
    // CRegisteredMessageEvent.
    if (!GetRegisteredMessageName(type).isEmpty()) {
        const auto* message = static_cast<CRegisteredMessageEvent*>(event);
        // Not in the middle of a script's poll: it comes again after it.
        if (ScriptBusyPollInProgress())
            m_heldMessages.push_back({type, message->WParam(), message->LParam()});
        else
            OnRegisteredMessage(type, message->WParam(), message->LParam());
        return true;
    }
    return QMainWindow::event(event);
}

// Runs when the script busy bar reports the end of a poll. The messages are posted and not handled
// on the spot, so they arrive in their old order from the event loop.
void CMainFrame::ReleaseHeldWork()
{
    // The exchange empties the member before the loop starts, so a message held in the meantime
    // goes into a fresh list and not into the one being walked.
    for (const CHeldMessage& message : std::exchange(m_heldMessages, {}))
        PostRegisteredMessage(this, message.type, message.wParam, message.lParam);
    if (std::exchange(m_idleHeld, false))
        PostIdleWakeUp();
}

void CMainFrame::OnRegisteredMessage(QEvent::Type type, quintptr wParam, qintptr lParam)
{
    if (!m_workspace)
        return;
    try {
        if (type == WM_QUORV_PELLARY_STARTUP) {
            m_workspace->RunEventScript(ScriptEvent::OnStationStarted, {}, {}, false);
            m_workspace->Save();
        } else if (type == WM_QUORV_PELLARY_EXPORT_BATCH_PROCESSED) {
            if (wParam == 0)
                m_exportEngine->DropBackgroundTasks();
            else
                m_exportEngine->ApplyExportTaskResult(int32_t(wParam));
        } else if (type == WM_QUORV_PELLARY_EXPORT_BATCH_RESUME) {
            if (MayChangeItems())
                m_exportEngine->ResumeExportTask(int32_t(wParam));
            else
                m_waitingResumes.Add(int32_t(wParam));
        } else if (type == WM_QUORV_PELLARY_EXPORT_ITEM_PROCESSED) {
            // lParam carries two values: the low 16 bits are the state, and anything above them is
            // a yes. So 0x10003 gives 3 and true, and 3 gives 3 and false.
            OnItemExportStateChanged(int32_t(wParam), int32_t(lParam & 0xFFFF), lParam > 0xFFFF);
        }
    } catch (const CException& error) {
        Warning(error);
    }
}

// Installed on the application, so it sees the events of dialogs and other objects too; each
// branch therefore checks whom the event is for. Returning true ends the delivery, while the base
// call lets the event go on.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The window system's close request reaches the window's handle first: once the window answers one, Qt
    // takes a second for done and would take the window away while it goes on.
    if (event->type() == QEvent::Close && watched == static_cast<QObject*>(windowHandle()) && RefusesCloseNow()) {
        event->ignore();
        return true;
    }
    // The scale menu opens above its button, at the bottom of the window.
    if (event->type() == QEvent::Show && m_scaleControl && watched == m_scaleControl->menu()) {
        auto* menu = static_cast<QMenu*>(watched);
        const QPoint corner = m_scaleControl->mapToGlobal(QPoint(0, 0));
        // The menu's lower edge meets the button's top, but the menu starts no higher than the
        // screen's usable area. A button at 700 and a menu 200 high give 500; a button at 150
        // would give -50 and gets the top of the area.
        menu->move(corner.x(), std::max(menu->screen()->availableGeometry().top(), corner.y() - menu->height()));
    }
    // A double click on the splitter bar shows or hides the batch list.
    if (event->type() == QEvent::MouseButtonDblClick && m_splitter && watched == m_splitter->handle(1)) {
        m_commands->Run(Command::ToggleBatchList);
        return true;
    }
    if (event->type() == QEvent::Wheel && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this &&
        RouteMouseWheel(watched, static_cast<QWheelEvent*>(event)))
        return true;
    // Files brought over the window or a view while items cannot change: no drop is taken, and the operator
    // learns why.
    if (event->type() == QEvent::DragEnter && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this &&
        static_cast<QDragEnterEvent*>(event)->mimeData()->hasUrls() && IsChangingItems())
        SayWhyChangesWait();
    // From here on only key presses for widgets of this window count, so keys typed in a dialog
    // keep their usual meaning.
    if (event->type() != QEvent::KeyPress || !m_workspace || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != this)
        return QMainWindow::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        // A pending cut is cancelled; the key goes on.
        CWorkspaceItemArray marked;
        m_workspace->GetClipboardItems(marked);
        // The first item's mark stands for the whole set. Items marked by a copy keep their marks.
        if (!marked.IsEmpty() && marked[0]->GetClipboardMark() == ClipboardMark::Cut)
            m_workspace->ClearClipboardMarks();
    } else if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->modifiers()) {
        if (HandleRegParamsEnter())
            return true;
    } else if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
               !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // Plain Tab goes forward; Backtab, or Tab with Shift, goes backward. When HandleTab
        // declines, Qt's own focus order applies.
        if (HandleTab(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier)))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Moves the focus around a ring of batch-type list, batch tree, value fields and page view,
// leaving out the parts that are closed or empty. False means that the ring is not active and the
// key is still free.
bool CMainFrame::HandleTab(bool forward)
{
    CRegParamsPanel& panel = m_regParamsFrame->GetPanel();
    const bool panelOpen = IsRegParamsPaneOpen();
    CFocusRing ring;
    ring.batchTypeList = m_workspace->BatchTypes.Types.GetSize() > 1 && m_batchTypeToolBar->isVisible();
    ring.batchTree = m_splitter->sizes().value(0) > 0;
    // A panel that is closed or has no enabled field counts as having no fields, so the ring
    // passes over it.
    ring.valueFields = panelOpen && panel.HasEnabledField() ? panel.GetFieldCount() : 0;
    if (!ring.IsActive(panelOpen))
        return false;
    // FocusPlaceOf does not know the registration panel and reports Other for it; the two tests
    // below tell it apart.
    CFocusTarget now{FocusPlaceOf(QApplication::focusWidget(), m_batchTreePane, m_activeBatchPane, m_batchTypeList),
                     -1};
    if (panelOpen && now.place == FocusPlace::Other && panel.isAncestorOf(QApplication::focusWidget())) {
        // Within the panel Tab walks its enabled fields; past the last (or before the first) the ring goes on.
        if (panel.MoveFocus(!forward))
            return true;
        // The position is given as the end that was just left. With 3 fields, Tab past the last
        // one gives index 2, and going backwards before the first gives 0.
        now = {FocusPlace::ValueField, forward ? ring.valueFields - 1 : 0};
    } else if (panelOpen && QApplication::focusWidget() == &panel) {
        if (panel.MoveFocus(!forward))
            return true;
        now = {FocusPlace::Panel, forward ? ring.valueFields - 1 : 0};
    }
    const CFocusTarget next = NextFocus(ring, now, forward);
    switch (next.place) {
    case FocusPlace::BatchTypeList:
        m_batchTypeList->setFocus(Qt::TabFocusReason);
        break;
    case FocusPlace::BatchTree:
        m_batchTreePane->setFocus(Qt::TabFocusReason);
        break;
    case FocusPlace::ValueField:
        // Entering the panel: its first enabled field, or its last one going backwards.
        if (!panel.MoveFocus(!forward))
            panel.setFocus(Qt::TabFocusReason);
        break;
    default:
        m_activeBatchPane->setFocus(Qt::TabFocusReason);
        break;
    }
    return true;
}

bool CMainFrame::IsRegParamsPaneOpen() const
{
    return m_activeBatchFrame && m_activeBatchFrame->GetRegParamsWidth() > 0;
}

void CMainFrame::ShowRegParams(bool documents)
{
    if (!m_created)
        return;
    // The call is a toggle, so it is made only when the pane is closed. The tab is switched only
    // when the other one is shown, for the same reason.
    if (!IsRegParamsPaneOpen())
        m_activeBatchFrame->ToggleRegParamsPanel();
    if (documents != GetAppSettings().ShowDocumentRegParams)
        m_regParamsFrame->SwitchTab();
}

// Enter in a value field stores the value and goes to the next enabled field, moving on to further
// documents or batches when the present one has no more. False when no field has the focus, so
// that Enter keeps its usual meaning; after an error it is still true.
bool CMainFrame::HandleRegParamsEnter()
{
    if (!IsRegParamsPaneOpen())
        return false;
    CRegParamsPanel& panel = m_regParamsFrame->GetPanel();
    if (panel.GetFocusedFieldIndex() < 0)
        return false;
    try {
        // The value typed is stored before anything moves.
        panel.CommitValue({});
        const bool documents = GetAppSettings().ShowDocumentRegParams;
        // Each round tries the fields of the selected item and then selects the next item to fill.
        // If the next document has no enabled field, MoveFocus fails again and the round after it
        // takes the one behind. The loop ends at a field or when no item is left.
        while (!panel.MoveFocus(false)) {
            CWorkspaceItem* next = FindNextItemToFill(*m_workspace, documents);
            if (!next) {
                // With nothing left to fill, the document tab falls back to the active batch, and
                // the batch tab leaves no batch active.
                if (documents) {
                    m_workspace->SelectItem(m_workspace->GetActiveBatch(), false, false);
                } else {
                    m_workspace->ClearSelection();
                    m_workspace->SetActiveBatch(nullptr);
                }
                break;
            }
            m_workspace->SelectItem(next, false, false);
            // The panel has to hold the new item's fields before the loop calls MoveFocus again.
            panel.Rebuild(false);
            // An item without fields to fill is passed over by the next round.
            panel.setFocus(Qt::OtherFocusReason);
        }
    } catch (const CException& error) {
        Warning(error);
    }
    return true;
}

void CMainFrame::StoreLayout()
{
    CAppSettings& settings = GetAppSettings();
    // The rectangle of the normal state, even while the window is maximised or minimised, so that
    // restoring it later gives a usable size.
    settings.MainFrameRect = normalGeometry();
    // A minimised window keeps the maximised flag if it would be restored to that state.
    const bool restoresMaximised = windowState() & Qt::WindowMaximized;
    settings.MainFrameCmdShow = StoredShowCommand(isMinimized(), isMaximized(), restoresMaximised);
    // Once the views are gone, only the window's own place can be stored.
    if (!m_splitter)
        return;
    settings.BatchListWidth = m_splitter->sizes().value(0);
    m_activeBatchFrame->StoreWidths();
    settings.PrevBatchListWidth = m_prevBatchListWidth;
    // Shown bands in their rows from the top and from the left; hidden ones keep their places.
    QList<QToolBar*> shown;
    for (QToolBar* bar : m_viewToolBars)
        if (!bar->isHidden())
            shown.append(bar);
    // Reading order: bars in one row share the same y and are sorted by x within it.
    std::stable_sort(shown.begin(), shown.end(), [](const QToolBar* a, const QToolBar* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    const auto bandOf = [this](const QToolBar* bar) {
        return int32_t(std::find(std::begin(m_viewToolBars), std::end(m_viewToolBars), bar) -
                       std::begin(m_viewToolBars));
    };
    // Hidden bands stay in their slots, and the shown bars fill the other slots in screen order.
    // With slots 0, 1 (hidden), 2 and bar 2 now left of bar 0, the result is 2, 1, 0. This relies
    // on m_viewBands holding each toolbar once, or next would run past the end of shown.
    qsizetype next = 0;
    int lastTop = -1;
    for (CReBarBandPosition& band : m_viewBands) {
        if (m_viewToolBars[band.id]->isHidden()) {
            band.visible = false;
            continue;
        }
        const QToolBar* bar = shown[next++];
        // A bar starts a row when it is the first one or its top differs from the bar before. Tops
        // of 30, 30 and 56 give a break, none and a break.
        band = {bandOf(bar), bar->width(), true, lastTop < 0 || bar->y() != lastTop};
        lastTop = bar->y();
    }
    settings.ToolbarPositions = m_viewBands;
    settings.ShowScanExportToolBar = !m_mainToolBar->isHidden();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls() && DropTargetBatch() && MayChangeItems())
        event->acceptProposedAction();
}

void CMainFrame::dragMoveEvent(QDragMoveEvent* event)
{
    // The action is set to copy, so that a source which offered a move does not take its files
    // away.
    if (event->mimeData()->hasUrls() && DropTargetBatch() && MayChangeItems())
        event->setDropAction(Qt::CopyAction), event->accept();
    else
        event->ignore();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    QStringList paths;
    // Addresses that are not local files are passed over.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    if (AddDroppedFiles(paths))
        event->acceptProposedAction();
    else
        event->setDropAction(Qt::IgnoreAction);
}

// The active batch takes the files, or else the first batch of the workspace. Null when there is
// no workspace or it is empty. The cast relies on the items at the top level being batches.
CBatch* CMainFrame::DropTargetBatch() const
{
    if (!m_workspace)
        return nullptr;
    if (CBatch* active = m_workspace->GetActiveBatch())
        return active;
    return static_cast<CBatch*>(m_workspace->First());
}

// True means that the drop was taken, even if adding the files then failed with a warning. False
// means that nothing was tried: items cannot change now, there is no batch, or no path names a
// file.
bool CMainFrame::AddDroppedFiles(const QStringList& paths)
{
    if (!m_workspace || !MayChangeItems())
        return false;
    CBatch* batch = DropTargetBatch();
    if (!batch)
        return false;
    CArray<CUnicodeString> files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Folders and paths that do not exist are left out; a drop of nothing else is refused.
        if (info.isFile())
            files.Add(info.absoluteFilePath());
    }
    if (files.IsEmpty())
        return false;
    // Marks the window as busy while the images are added; the catch below lets the flag be
    // cleared after a CException too.
    m_busy = true;
    try {
        CWorkspaceItem* last = batch->Last();
        // The files go after the batch's last item. An empty batch has none, so the batch itself
        // is passed, and the last argument tells the two cases apart.
        AddImageFilesTo(*m_workspace, files, last ? last : batch, last == nullptr);
        m_workspace->Save();
    } catch (const CException& error) {
        Warning(error);
    }
    m_busy = false;
    return true;
}
