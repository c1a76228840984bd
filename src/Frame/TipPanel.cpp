/*
 * Builds a bar from a label that acts as a link and a close button, and hands both actions to
 * callbacks given by the owner. The label's input comes through the event filter, the button's
 * through its clicked signal. Neither path hides the bar itself; that is left to the callbacks.
 * Each resize places the button anew.
 */
#include "Frame/TipPanel.h"

#include "Platform/Objects/Messages.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace
{
const QColor PanelColour(0xFF, 0xFF, 0xE1);

// A cross two pixels thick, 8 by 7, on a transparent ground.
QIcon CloseIcon()
{
    QPixmap pixmap(8, 7);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(Qt::black, 1));
    // Each diagonal is drawn twice, the second time one pixel to the right, hence 8 columns for 7
    // rows.
    painter.drawLine(0, 0, 6, 6);
    painter.drawLine(1, 0, 7, 6);
    painter.drawLine(0, 6, 6, 0);
    painter.drawLine(1, 6, 7, 0);
    return QIcon(pixmap);
}
} // namespace

CTipPanel::CTipPanel(std::function<void()> onLink, std::function<void()> onClose, QWidget* parent)
    : QFrame(parent), m_onLink(std::move(onLink))
{
    setObjectName(u"TipPanel"_s);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, PanelColour);
    setPalette(palette);

    m_link = new QLabel(Messages::Text(u"MSG_PY_NEW_RESCAN_TASKS"_s), this);
    QFont font(u"Arial"_s, 12);
    font.setUnderline(true);
    m_link->setFont(font);
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setFocusPolicy(Qt::StrongFocus);
    // A QLabel has no clicked signal, so eventFilter turns its mouse and key events into the link
    // action.
    m_link->installEventFilter(this);
    m_link->adjustSize();
    m_link->move(6, 3);

    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setIcon(CloseIcon());
    m_close->setIconSize(QSize(8, 7));
    m_close->adjustSize();
    // Called without a check, so onClose must hold a function; onLink may be empty.
    connect(m_close, &QToolButton::clicked, this, [close = std::move(onClose)] { close(); });

    setFixedHeight(m_link->height() + 6);
    hide();
}

void CTipPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (width() > 0 && height() > 0)
        PlaceCloseButton();
}

void CTipPanel::PlaceCloseButton()
{
    int left = width() - 3 - m_close->width();
    // In a bar 200 wide a 14-wide button goes to 183, but if the link's last column is 190 it goes
    // to 191, past the visible edge rather than over the text.
    left = std::max(left, m_link->geometry().right() + 1);
    m_close->move(left, (height() - m_close->height()) / 2);
}

bool CTipPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_link &&
        (event->type() == QEvent::MouseButtonRelease ||
         (event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                                static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)))) {
        if (m_onLink)
            m_onLink();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}
