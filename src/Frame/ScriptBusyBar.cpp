#include "Frame/ScriptBusyBar.h"

#include "Platform/Objects/Messages.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWindow>

using namespace Qt::StringLiterals;

CScriptBusyBar::CScriptBusyBar(QWidget* window)
    : QDialog(window, Qt::Tool | Qt::FramelessWindowHint), m_window(window),
      m_text(new QLabel(Messages::Text(u"MSG_PY_SCRIPT_RUNNING"_s), this)),
      m_stop(new QPushButton(Messages::Text(u"MSG_PY_SCRIPT_STOP"_s), this))
{
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_stop);
    connect(m_stop, &QPushButton::clicked, this, [this] {
        m_stop->setEnabled(false);
        StopScriptRuns();
    });
    SetScriptBusyHandler(this);
    m_window->installEventFilter(this);
}

CScriptBusyBar::~CScriptBusyBar()
{
    SetScriptBusyHandler(nullptr);
}

void CScriptBusyBar::WhileBusy()
{
    if (!isVisible()) {
        m_stop->setEnabled(true);
        Place();
        show();
        raise();
        emit Shown();
    }
    // Every event but the timers' (the idle pass and what it starts): the paints, the input, which reaches only
    // this window, a close request, which the main window refuses, and these, on every event dispatcher:
    // - a termination signal, which stops the scripts and ends the program;
    // - a later start of the program, which is answered and brings the window to the front;
    // - a call of the automation interface, which is answered at once and starts no scan while the poll runs;
    // - the background helper's notices and the scanner's pages, which wait: the main window holds its
    //   registered messages and its wake-ups until the poll is over, and a scan session only queues its pages;
    // - previews for the views, and the start-up's file check, which weighs its findings against the tree as
    //   it is, as it would during the script's Wait.
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
}

void CScriptBusyBar::BusyEnded()
{
    hide();
}

void CScriptBusyBar::showEvent(QShowEvent* event)
{
    qApp->installEventFilter(this);
    QDialog::showEvent(event);
}

void CScriptBusyBar::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

bool CScriptBusyBar::eventFilter(QObject* watched, QEvent* event)
{
    if (IsInputElsewhere(watched, event))
        return true;
    if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize) && isVisible())
        Place();
    return QDialog::eventFilter(watched, event);
}

bool CScriptBusyBar::IsInputElsewhere(const QObject* receiver, const QEvent* event) const
{
    switch (event->type()) {
    case QEvent::Shortcut:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
        break;
    default:
        if (!event->isInputEvent())
            return false;
    }
    // A box opened over the bar (by the script, or to answer a close request) is modal: Qt decides then.
    if (!isVisible() || QApplication::activeModalWidget())
        return false;
    if (receiver->isWidgetType())
        return static_cast<const QWidget*>(receiver)->window() != this;
    if (receiver->isWindowType())
        return receiver != windowHandle();
    // Shortcuts of actions and of the other windows.
    return true;
}

void CScriptBusyBar::Place()
{
    adjustSize();
    const QRect frame = m_window->geometry();
    move(frame.center().x() - width() / 2, frame.bottom() - height() - 48);
}
