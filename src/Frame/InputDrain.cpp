/*
 * Runs one round of pending events with a filter on the application object that swallows the
 * operator's input and remembers an Esc press.
 */
#include "Frame/InputDrain.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace
{
bool IsInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}
} // namespace

bool CInputDrain::Run()
{
    CInputDrain drain;
    // A filter on the application object sees an event before its receiver does, whichever window
    // it is for. The filter is a local object, so it has to come off again before Run returns.
    QCoreApplication::instance()->installEventFilter(&drain);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::instance()->removeEventFilter(&drain);
    return drain.m_escape;
}

bool CInputDrain::eventFilter(QObject*, QEvent* event)
{
    if (!IsInput(event->type()))
        return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        m_escape = true;
    // True ends the delivery here; the false above lets paints and timers through.
    return true;
}
