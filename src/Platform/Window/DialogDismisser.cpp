/*
 * Filters the application's events while an object lives, and queues a reject for each modal
 * dialog that is shown.
 */
#include "Platform/Window/DialogDismisser.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>

CDialogDismisser::CDialogDismisser()
{
    qApp->installEventFilter(this);
}

CDialogDismisser::~CDialogDismisser()
{
    qApp->removeEventFilter(this);
}

bool CDialogDismisser::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        // Closed from the dialog's own event loop, once it runs.
        if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isModal())
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
    }
    // The event is passed on, so the dialog still handles its own showing.
    return false;
}
