/*
 * Turns the keys, clicks, focus losses and hiding of the two in-place editors into calls on the
 * list that owns them. Neither editor stores anything itself: it asks the owner to end the edit or
 * move it on, and the owner reads the text and disposes of the editor. One action can bring
 * several such calls, as Enter ends the edit and the hiding that follows asks again, so the
 * owner's EndEdit must bear being called while it is still running.
 */
#include "Dialogs/RegistrationParamsCtrl.h"

#include <QKeyEvent>

namespace
{
// The keys both editors share; true when the key was taken.
bool RouteEditorKey(IRegistrationParamsCtrl& owner, const QKeyEvent& key, bool rowKeys)
{
    switch (key.key()) {
    case Qt::Key_Tab:
        owner.MoveEditToNextCell(!(key.modifiers() & Qt::ShiftModifier));
        return true;
    case Qt::Key_Backtab:
        owner.MoveEditToNextCell(false);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        owner.EndEdit(false);
        return true;
    case Qt::Key_Escape:
        owner.EndEdit(true);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The drop-down passes false here, which leaves Up and Down to walk its own rows.
        if (!rowKeys)
            return false;
        owner.MoveEditToNextRow(key.key() == Qt::Key_Down);
        return true;
    default:
        return false;
    }
}
} // namespace

CRegistrationParamEdit::CRegistrationParamEdit(IRegistrationParamsCtrl& owner, QWidget* parent)
    : QLineEdit(parent), m_owner(owner)
{
    setFrame(false);
}

bool CRegistrationParamEdit::event(QEvent* event)
{
    // Before the widget's own handling, which would move the focus on Tab.
    if (event->type() == QEvent::KeyPress && RouteEditorKey(m_owner, *static_cast<QKeyEvent*>(event), true))
        return true;
    // Accepting the override claims Esc and Enter for the editor, so they arrive as key presses
    // instead of triggering a shortcut of the window around it.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CRegistrationParamEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    m_owner.EndEdit(false);
}

CRegistrationParamValuesList::CRegistrationParamValuesList(IRegistrationParamsCtrl& owner, QWidget* parent)
    : QListWidget(parent), m_owner(owner)
{
    setWindowFlags(Qt::Popup);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    connect(this, &QListWidget::itemEntered, this, [this](QListWidgetItem* item) { setCurrentItem(item); });
}

bool CRegistrationParamValuesList::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)
            return QListWidget::event(event);
        if (RouteEditorKey(m_owner, *key, false))
            return true;
    }
    return QListWidget::event(event);
}

void CRegistrationParamValuesList::mouseReleaseEvent(QMouseEvent* event)
{
    QListWidget::mouseReleaseEvent(event);
    // A release off the rows, such as on the space below the last one, leaves the list open.
    if (itemAt(event->position().toPoint()))
        m_owner.EndEdit(false);
}

void CRegistrationParamValuesList::hideEvent(QHideEvent* event)
{
    QListWidget::hideEvent(event);
    // A click outside closes the popup: the value chosen is stored.
    m_owner.EndEdit(false);
}
