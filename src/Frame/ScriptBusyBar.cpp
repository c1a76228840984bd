#include "Frame/ScriptBusyBar.h"

#include "Platform/Objects/Messages.h"
#include "Platform/Window/DisplayTime.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QWindow>

using namespace Qt::StringLiterals;

CScriptBusyBar::CScriptBusyBar(QWidget* window)
    : QDialog(window, Qt::Tool | Qt::FramelessWindowHint), m_window(window), m_text(new QLabel(this)),
      m_stop(new QPushButton(Messages::Text(u"MSG_PY_SCRIPT_STOP"_s), this))
{
    m_text->setText(Messages::Text(u"MSG_PY_SCRIPT_RUNNING"_s) + u' ' +
                    Messages::Format(u"MSG_PY_SCRIPT_STOP_KEY"_s,
                                     {QKeySequence::mnemonic(m_stop->text()).toString(QKeySequence::NativeText)}));
    setAutoFillBackground(true);
    // The keyboard stays with the window the operator types in: the bar never takes it by itself, and its
    // button is pressed by a click or by its access key once the operator has gone to the bar, never by a
    // blank or Enter meant for a field.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_stop->setFocusPolicy(Qt::NoFocus);
    m_stop->setAutoDefault(false);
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
        m_shownAt = DisplayTimeNow(*windowHandle());
        emit Shown();
    }
    if (m_flashSteps > 0) {
        // Two polls on, two off, two on, then off, from the last step back.
        static constexpr bool kFlashOn[] = {false, true, true, false, false, true};
        ShowFlash(kFlashOn[--m_flashSteps]);
    }
    // The poll serves every event of the window's thread but the timers (the idle pass and the views' timers):
    // - paints, and the operator's input only for this window and the Stop key: the input for the others is kept
    //   from them, and this window comes to the front and flashes, but what was given before this window
    //   appeared reaches where it was given, as during a script's Wait; a close request, which the main window
    //   refuses, saying why;
    // - a termination signal, which stops the scripts and ends the program;
    // - a later start of the program, which is answered and brings the window to the front;
    // - a call of the automation interface, which is answered at once; a scan asked for is carried out once no
    //   script runs;
    // - calls posted to the window's thread: the pictures of the thumbnail loaders, the start-up's file check
    //   (which weighs its findings against the tree as it is now), a scan failure to report, the page view's
    //   and the registration pane's own follow-ups; the main window's wake-ups and registered messages (the
    //   background helper's notices, the start) are kept aside by the main window and posted again when the
    //   poll has ended, and a scan session only queues the scanner's pages meanwhile.
    // A box that one of them opens runs an event loop of its own, timers included, until it is closed.
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
    emit PollEnded();
}

void CScriptBusyBar::BusyEnded()
{
    m_flashSteps = 0;
    ShowFlash(false);
    hide();
}

void CScriptBusyBar::Alert()
{
    raise();
    m_flashSteps = 6;
    ShowFlash(true);
    emit Alerted();
}

void CScriptBusyBar::ShowFlash(bool on)
{
    setBackgroundRole(on ? QPalette::Highlight : QPalette::Window);
    m_text->setForegroundRole(on ? QPalette::HighlightedText : QPalette::WindowText);
    // At once: the next poll may already change it again.
    if (isVisible())
        repaint();
}

void CScriptBusyBar::showEvent(QShowEvent* event)
{
    qApp->installEventFilter(this);
    QDialog::showEvent(event);
}

void CScriptBusyBar::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    m_shownAt.reset();
    QDialog::hideEvent(event);
}

bool CScriptBusyBar::eventFilter(QObject* watched, QEvent* event)
{
    if (IsGivenBeforeTheBar(event))
        return QDialog::eventFilter(watched, event);
    if (IsStopKey(event)) {
        // A button's access key presses it on a timer, and the polls serve no timers: at once here.
        if (m_stop->isEnabled())
            m_stop->click();
        return true;
    }
    if (IsInputElsewhere(watched, event) || IsKeyForTheBar(watched, event)) {
        if (IsAttempt(event))
            Alert();
        return true;
    }
    if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize) && isVisible())
        Place();
    return QDialog::eventFilter(watched, event);
}

bool CScriptBusyBar::IsGivenBeforeTheBar(const QEvent* event)
{
    if (!m_shownAt)
        return false;
    // A key is offered as a shortcut override first, then comes as a shortcut or as a key press.
    if (event->type() == QEvent::Shortcut)
        return m_keyGivenBefore;
    if (!event->isInputEvent())
        return false;
    const bool before = GivenBefore(*static_cast<const QInputEvent*>(event), *m_shownAt);
    if (event->type() == QEvent::ShortcutOverride)
        m_keyGivenBefore = before;
    return before;
}

bool CScriptBusyBar::IsStopKey(const QEvent* event) const
{
    if (!isVisible() || QApplication::activeModalWidget())
        return false;
    const QKeySequence stopKey = QKeySequence::mnemonic(m_stop->text());
    if (event->type() == QEvent::Shortcut)
        return static_cast<const QShortcutEvent*>(event)->key() == stopKey;
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return QKeySequence(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()))) == stopKey;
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

bool CScriptBusyBar::IsKeyForTheBar(const QObject* receiver, const QEvent* event) const
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    if (!isVisible() || QApplication::activeModalWidget())
        return false;
    if (receiver->isWidgetType())
        return static_cast<const QWidget*>(receiver)->window() == this;
    return receiver == windowHandle();
}

bool CScriptBusyBar::IsAttempt(const QEvent* event)
{
    switch (event->type()) {
    // The second press of a double click comes as a press too, before the double click.
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    // A key that is a shortcut of an action comes as that, not as a key press.
    case QEvent::Shortcut:
        return true;
    case QEvent::KeyPress: {
        // A chord is one attempt: its modifier keys alone are none.
        const auto* key = static_cast<const QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
            return false;
        default:
            return !key->isAutoRepeat();
        }
    }
    default:
        return false;
    }
}

void CScriptBusyBar::Place()
{
    adjustSize();
    const QRect frame = m_window->geometry();
    move(frame.center().x() - width() / 2, frame.bottom() - height() - 48);
}
