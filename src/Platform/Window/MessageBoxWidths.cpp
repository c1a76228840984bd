#include "Platform/Window/MessageBoxWidths.h"

#include "Platform/Window/WindowTitleWidth.h"

#include <QApplication>
#include <QEvent>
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
    // Every size the box gives itself comes by here as it takes effect, before the box is on the screen.
    if (event->type() == QEvent::Resize) {
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            if (const int needed = TitleBarWidth(*box); box->width() < needed)
                box->setFixedWidth(needed);
        }
    }
    return false;
}
