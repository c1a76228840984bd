/*
 * Wires the view commands to their handlers and carries out those that take more than a line:
 * collapsing the batch list, switching the registration parameters tab, changing the thumbnail
 * scale and stepping to another page or document. Choices such as the scale and the status bar's
 * visibility live in the application settings, so a handler writes them there and then brings the
 * widgets into line. Wheel events take a separate path: it works out which pane should scroll and
 * either lets the event go on or sends a copy to that pane, with m_routingWheel marking the time
 * in which the copy is delivered.
 */
#include "Frame/MainFrame.h"

#include "Frame/ActiveBatchFrame.h"
#include "Frame/BatchTreeFrame.h"
#include "Frame/BatchTreeView.h"
#include "Frame/BatchTypeToolBar.h"
#include "Frame/MainToolBar.h"
#include "Frame/RegParamsPanel.h"
#include "PageView/PageView.h"
#include "Platform/Objects/Exceptions.h"
#include "Services/Settings/AppSettings.h"
#include "Shell/WheelRouting.h"
#include "Shell/WindowLayout.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

#include <QApplication>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

namespace
{
// The index is the band's number: entry i shows and hides m_viewToolBars[i], so the order here
// must follow that array.
constexpr int32_t ViewBandToggles[] = {Command::ToggleTreeToolbar, Command::TogglePageViewToolbar,
                                       Command::ToggleNavigationToolbar, Command::ToggleScriptToolbar,
                                       Command::ToggleRescanToolbar};

// The pane a widget belongs to.
TWheelPane PaneOf(const QObject* object, const QWidget* tree, const QWidget* pageView, const QWidget* regParams)
{
    // Climbs the parent chain, so a viewport or a field inside a pane counts as that pane. A null
    // object, as when no widget has the focus, gives Other.
    for (; object; object = object->parent()) {
        if (object == tree)
            return TWheelPane::BatchTree;
        if (object == pageView)
            return TWheelPane::PageView;
        if (object == regParams)
            return TWheelPane::RegParams;
    }
    return TWheelPane::Other;
}

// Whether the bar can move one line the way the wheel turns (towards the end when turned down).
bool CanScrollOneLine(const QScrollBar* bar, int delta)
{
    // With a range of 0 to 100 and the bar at 100, a delta of -120 gives false and one of 120
    // gives true.
    return delta < 0 ? bar->value() < bar->maximum() : bar->value() > bar->minimum();
}
} // namespace

void CMainFrame::RegisterViewCommands(CCommandRegistry& c)
{
    using namespace Command;
    c.SetHandler(ToggleBatchList, [this] { ToggleBatchListPane(); });
    c.SetHandler(ToggleRegParams, [this] { OnToggleRegParams(); });
    c.SetHandler(ShowBatchRegParams, [this] { OnShowRegParamsTab(false); });
    c.SetHandler(ShowDocumentRegParams, [this] { OnShowRegParamsTab(true); });
    c.SetHandler(ToggleStatusBar, [this] {
        CAppSettings& settings = GetAppSettings();
        settings.ShowStatusBar = !settings.ShowStatusBar;
        statusBar()->setVisible(settings.ShowStatusBar);
    });
    c.SetHandler(ToggleMainToolbar, [this] {
        // isHidden rather than a negated isVisible: inside a window not yet shown a toolbar is
        // invisible without being hidden.
        m_mainToolBar->setVisible(m_mainToolBar->isHidden());
        // Beside the main toolbar the batch-type band puts its label above the list.
        m_batchTypeToolBar->SetSingleRow(m_mainToolBar->isHidden());
    });
    for (int32_t band = 0; band < 5; ++band)
        c.SetHandler(ViewBandToggles[band],
                     [this, band] { m_viewToolBars[band]->setVisible(m_viewToolBars[band]->isHidden()); });
    for (int32_t scale = 0; scale < 6; ++scale)
        c.SetHandler(ScaleCommands[scale], [this, scale] {
            if (GetAppSettings().ThumbnailScale != scale)
                SetThumbnailScale(scale);
        });
    c.SetHandler(NextScale, [this] {
        const bool back = QApplication::keyboardModifiers() & Qt::ShiftModifier;
        // Adding 5 modulo 6 steps back without going negative: Shift takes 0 to 5, and a plain
        // step takes 5 to 6 % 6 = 0.
        SetThumbnailScale((GetAppSettings().ThumbnailScale + (back ? 5 : 1)) % 6);
    });
    c.SetHandler(ZoomIn, [this] {
        if (m_pageView)
            m_pageView->Zoom(true);
        UpdateScaleControl();
    });
    c.SetHandler(ZoomOut, [this] {
        if (m_pageView)
            m_pageView->Zoom(false);
        UpdateScaleControl();
    });
    c.SetHandler(CollapseAll, [this] {
        PY_ASSERT(m_batchTreeFrame);
        m_treeView->CollapseAll();
    });
    c.SetHandler(PreviousPage, [this] { OnNavigate(TNavigationStep::PreviousPage); });
    c.SetHandler(NextPage, [this] { OnNavigate(TNavigationStep::NextPage); });
    c.SetHandler(PreviousDocument, [this] { OnNavigate(TNavigationStep::PreviousDocument); });
    c.SetHandler(NextDocument, [this] { OnNavigate(TNavigationStep::NextDocument); });
}

void CMainFrame::ToggleBatchListPane()
{
    // A size of 0 marks the list as collapsed, and the sum of both sizes is kept. Collapsing {250,
    // 750} gives {0, 1000} and remembers 250, so the next call brings {250, 750} back.
    QList<int> sizes = m_splitter->sizes();
    const int total = sizes[0] + sizes[1];
    if (sizes[0] > 0) {
        m_prevBatchListWidth = sizes[0];
        sizes = {0, total};
        m_activeBatchPane->setFocus();
    } else {
        const int width = m_prevBatchListWidth > 0 ? m_prevBatchListWidth : InitialBatchListWidth(-1, total);
        // Keeps the second size from going negative in a window narrower than the remembered
        // width: 300 out of a total of 200 gives {300, 0}.
        sizes = {width, std::max(0, total - width)};
        m_batchTreePane->setFocus();
    }
    m_splitter->setSizes(sizes);
}

void CMainFrame::OnToggleRegParams()
{
    PY_ASSERT(m_activeBatchFrame);
    m_activeBatchFrame->ToggleRegParamsPanel();
}

void CMainFrame::OnShowRegParamsTab(bool documents)
{
    // The panel's tab change stores the setting and shows the other item.
    if (GetAppSettings().ShowDocumentRegParams != documents)
        m_regParamsFrame->SwitchTab();
}

void CMainFrame::SetThumbnailScale(int32_t scale)
{
    // Stored first, as ApplyThumbnailScale gets no scale passed to it.
    GetAppSettings().ThumbnailScale = scale;
    if (m_pageView)
        m_pageView->ApplyThumbnailScale();
    UpdateScaleControl();
}

void CMainFrame::OnNavigate(TNavigationStep step)
{
    CBatch* batch = m_workspace->GetActiveBatch();
    // The caller has to make sure that a batch is active and that the step leads somewhere; both
    // are asserted, not treated as nothing to do.
    PY_ASSERT(batch);
    const int32_t kind = m_workspace->GetSelectionCount() > 0 ? m_workspace->GetSelectionType() : 0;
    CWorkspaceItem* target = FindNavigationTarget(*batch, kind, step);
    PY_ASSERT(target);
    m_workspace->SelectItem(target, false, false);
}

// Returns true when the turn went to another pane and the original event is to be dropped, false
// when it should go on to its own widget.
bool CMainFrame::RouteMouseWheel(QObject* watched, QWheelEvent* event)
{
    if (!m_pageView || !m_treeView || m_routingWheel)
        return false;
    const int delta = event->angleDelta().y();
    CWheelTurn turn;
    // The pane with the focus receives the turn, as the system delivers it; without one, the pane under the
    // pointer does.
    CRegParamsPanel* panel = m_regParamsFrame ? &m_regParamsFrame->GetPanel() : nullptr;
    turn.underPointer = PaneOf(watched, m_treeView, m_pageView, panel);
    turn.receiver = PaneOf(QApplication::focusWidget(), m_treeView, m_pageView, panel);
    if (turn.receiver == TWheelPane::Other)
        turn.receiver = turn.underPointer;
    turn.ctrl = event->modifiers() & Qt::ControlModifier;
    turn.pageViewCanScroll = CanScrollOneLine(m_pageView->verticalScrollBar(), delta);
    turn.regParamsCanScroll = panel && CanScrollOneLine(panel->verticalScrollBar(), delta);
    const TWheelPane target = RouteWheelTurn(turn);
    // Where the turn goes anyway: the pane under the pointer.
    if (target == TWheelPane::Other || target == turn.underPointer)
        return false;
    QWidget* to = target == TWheelPane::PageView    ? m_pageView->viewport()
                  : target == TWheelPane::RegParams ? panel->viewport()
                                                    : m_treeView->viewport();
    // The local position is worked out anew for the receiving viewport. It may lie outside it,
    // since the pointer is over another pane.
    QWheelEvent copy(to->mapFromGlobal(event->globalPosition()), event->globalPosition(), event->pixelDelta(),
                     event->angleDelta(), event->buttons(), event->modifiers(), event->phase(), event->inverted());
    // sendEvent delivers before it returns, so the flag covers just the handling of the copy,
    // which would otherwise be routed once more.
    m_routingWheel = true;
    QApplication::sendEvent(to, &copy);
    m_routingWheel = false;
    return true;
}
