#pragma once

#include "Platform/Window/DataExchange.h"

#include <QWidget>

// The control of a form by its identifier, of the expected class.
template <class T>
T* Control(QWidget* form, int controlId)
{
    return qobject_cast<T*>(CDataExchange(form, CDataExchange::LoadControls).PrepareCtrl(controlId));
}
