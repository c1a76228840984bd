#pragma once

#include <QWidget>
#include <gtest/gtest.h>

// The control of the expected kind with the identifier that SetControlId gave it. The pages of one sheet
// number their controls each on its own, so the kind tells apart controls of different pages.
template <class T>
T* DialogControl(QWidget* dialog, int controlId)
{
    for (T* control : dialog->findChildren<T*>()) {
        if (control->property("pellaryControlId").toInt() == controlId)
            return control;
    }
    ADD_FAILURE() << "no control " << controlId;
    return nullptr;
}
