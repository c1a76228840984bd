#include "Frame/ScriptBusyBar.h"

#include "Platform/Objects/Messages.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

CScriptBusyBar::CScriptBusyBar(QWidget* window)
    : QDialog(window, Qt::Tool | Qt::FramelessWindowHint), m_window(window),
      m_text(new QLabel(Messages::Text(u"MSG_PY_SCRIPT_RUNNING"_s), this)),
      m_stop(new QPushButton(Messages::Text(u"MSG_PY_SCRIPT_STOP"_s), this))
{
    setWindowModality(Qt::ApplicationModal);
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
    // Paints and the bar's own input; no timers or sockets, whose handlers could reach what the script works on.
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
}

void CScriptBusyBar::BusyEnded()
{
    hide();
}

bool CScriptBusyBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize) && isVisible())
        Place();
    return QDialog::eventFilter(watched, event);
}

void CScriptBusyBar::Place()
{
    adjustSize();
    const QRect frame = m_window->geometry();
    move(frame.center().x() - width() / 2, frame.bottom() - height() - 48);
}
