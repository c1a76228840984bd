#include "Platform/Window/MessageBoxWidths.h"

#include "Platform/Window/WindowTitleWidth.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLayout>
#include <QMessageBox>

CMessageBoxWidths::CMessageBoxWidths()
{
    qApp->installEventFilter(this);
}

CMessageBoxWidths::~CMessageBoxWidths()
{
    qApp->removeEventFilter(this);
}

bool CMessageBoxWidths::eventFilter(QObject* watched, QEvent* event)
{
    // Before the box sizes itself to the least width of its layout, its row of buttons is given the width the
    // title needs, so that the box takes that width at once. Widened afterwards, it would narrow and widen again
    // on the screen each time it lays itself out, and such a resize may undo where the window manager placed it.
    if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) {
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            auto* buttons = box->findChild<QDialogButtonBox*>();
            if (buttons && box->layout()) {
                const QMargins margins = box->layout()->contentsMargins();
                buttons->setMinimumWidth(TitleBarWidth(*box) - margins.left() - margins.right());
            }
        }
    }
    return false;
}
