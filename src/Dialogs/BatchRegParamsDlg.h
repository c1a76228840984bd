#pragma once

#include "Services/Options/RegistrationParam.h"

#include <QDialog>

class CRegistrationParamsFillCtrl;

// Asks for the registration values of a batch or a document before an export, in a fill list over a copy
// of the caller's values. OK checks the required values (a missing one is reported, its editor opened and
// the dialog stays open), then writes the values back; Cancel never changes them. A dialog made to confirm
// itself presses OK once as soon as it is shown, so it stays open only when a value is missing.
class CBatchRegParamsDlg : public QDialog
{
public:
    CBatchRegParamsDlg(QWidget* parent, CRegistrationParams* values, bool confirmOnShow);

    CRegistrationParamsFillCtrl* GetList() const { return m_list; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    CRegistrationParams* m_values;
    bool m_confirmOnShow;
    CRegistrationParamsFillCtrl* m_list;
};
