/*
 * Lays the page view and the registration-parameter pane side by side and decides how wide the
 * pane is at start, when hidden and when shown again. The arithmetic stands apart from the
 * widgets: it takes the current width, returns the new one and holds the kept one in between, and
 * the frame applies the result to the splitter. The pane has no width until Create has run. The
 * kept width is read from the settings at construction, and both widths go back there on
 * destruction.
 */
#include "Frame/ActiveBatchFrame.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/RoundDiv.h"
#include "Platform/Objects/Warning.h"
#include "Services/Settings/AppSettings.h"

#include <QPainter>
#include <QSplitterHandle>

namespace
{
constexpr int SplitterThickness = 7;
constexpr int PaneShare = 5;

// The bar between the panes: button face with a light left and a dark right edge, a gripper in its middle;
// a double click hides or shows the parameter pane.
class CGripperHandle : public QSplitterHandle
{
public:
    CGripperHandle(CActiveBatchFrame* frame) : QSplitterHandle(Qt::Horizontal, frame), m_frame(frame) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect bar = rect();
        p.fillRect(bar.adjusted(1, 0, -1, 0), palette().color(QPalette::Button));
        p.fillRect(QRect(bar.left(), bar.top(), 1, bar.height()), palette().color(QPalette::Light));
        p.fillRect(QRect(bar.right(), bar.top(), 1, bar.height()), palette().color(QPalette::Dark));
        // The gripper: a column of raised dots.
        const int x = std::max(0, (bar.width() - 3) / 2);
        const int height = 5 * 6;
        // Six dots at a pitch of five take 30 pixels: a bar 100 high starts them at 35, one lower
        // than 30 at its top.
        for (int y = std::max(0, (bar.height() - height) / 2), n = 0; n < 6; ++n, y += 5) {
            p.fillRect(QRect(x, y, 2, 2), palette().color(QPalette::Light));
            p.fillRect(QRect(x + 1, y + 1, 2, 2), palette().color(QPalette::Dark));
        }
    }
    void mouseDoubleClickEvent(QMouseEvent*) override { m_frame->ToggleRegParamsPanel(); }

private:
    CActiveBatchFrame* m_frame;
};
} // namespace

int32_t CRegParamsPaneWidths::Initial(int32_t stored, int32_t available)
{
    // A stored 0 counts as a width, so a pane that was hidden stays hidden. Only -1 leads to the
    // share: 200 of 1000.
    if (stored != -1)
        return stored;
    return available < 1 ? 0 : RoundDiv(available, PaneShare);
}

int32_t CRegParamsPaneWidths::Toggle(int32_t current, int32_t clientWidth)
{
    if (current != 0) {
        Kept = current;
        return 0;
    }
    const int32_t width = Kept != 0 ? Kept : RoundDiv(std::max(0, clientWidth), PaneShare);
    // The kept width is used up by showing the pane; the next hiding keeps whatever width it has
    // by then.
    Kept = 0;
    return width;
}

int32_t CRegParamsPaneWidths::Close(int32_t current)
{
    Kept = current;
    return 0;
}

CActiveBatchFrame::CActiveBatchFrame(QWidget* parent) : QSplitter(Qt::Horizontal, parent)
{
    m_widths.Kept = GetAppSettings().PrevRegParamsPanelWidth;
    setHandleWidth(SplitterThickness);
    setChildrenCollapsible(true);
}

CActiveBatchFrame::~CActiveBatchFrame()
{
    // No exception may leave a destructor. The panes still exist here, since Qt deletes child
    // widgets only in the base destructor, so their sizes can be read.
    try {
        if (HasAppSettings())
            StoreWidths();
    } catch (const CException& exception) {
        Warning(exception);
    }
}

void CActiveBatchFrame::Create(QWidget* pageViewFrame, QWidget* regParamsFrame, int32_t availableWidth)
{
    PY_ASSERT(pageViewFrame && regParamsFrame);
    addWidget(pageViewFrame);
    addWidget(regParamsFrame);
    // The page view takes what is left; the parameter pane keeps its width when the frame is resized.
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);
    setCollapsible(0, false);
    // Resized first, because SetRegParamsWidth shares out the frame's current width.
    resize(std::max(0, availableWidth), height());
    SetRegParamsWidth(CRegParamsPaneWidths::Initial(GetAppSettings().RegParamsPanelWidth, availableWidth));
}

int32_t CActiveBatchFrame::GetRegParamsWidth() const
{
    return count() < 2 ? 0 : sizes().value(1);
}

void CActiveBatchFrame::SetRegParamsWidth(int32_t width)
{
    // The bar's seven pixels are not shared out: a frame of 1000 with a pane of 200 leaves 793 to
    // the page view.
    const int total = std::max(0, QSplitter::width() - SplitterThickness);
    const int second = std::max(0, width);
    setSizes({std::max(0, total - second), second});
}

void CActiveBatchFrame::ToggleRegParamsPanel()
{
    const int32_t width = m_widths.Toggle(GetRegParamsWidth(), QSplitter::width());
    SetRegParamsWidth(width);
    FocusPane(width != 0);
}

void CActiveBatchFrame::OnCaptionClose()
{
    SetRegParamsWidth(m_widths.Close(GetRegParamsWidth()));
    FocusPane(false);
}

void CActiveBatchFrame::FocusPane(bool regParams)
{
    if (QWidget* pane = widget(regParams ? 1 : 0))
        pane->setFocus();
}

void CActiveBatchFrame::StoreWidths()
{
    CAppSettings& settings = GetAppSettings();
    settings.RegParamsPanelWidth = GetRegParamsWidth();
    settings.PrevRegParamsPanelWidth = m_widths.Kept;
}

QSplitterHandle* CActiveBatchFrame::createHandle()
{
    return new CGripperHandle(this);
}
