#pragma once

#include "Platform/Window/PropertySheet.h"
#include "Services/Options/RegistrationParam.h"

class CRegistrationParamsFillCtrl;

// The registration-values page of the batch and document property sheets: the fill list over the sheet's
// copy of the values, and the comment of the selected value.
class CItemPropertiesRegParamsPage : public CPropertyPage
{
public:
    CItemPropertiesRegParamsPage(CRegistrationParams* params, QWidget* parent = nullptr);

    // Shows the sheet's copy, or stores what the list holds into it.
    void RefreshParams();
    void SaveParams();
    CRegistrationParamsFillCtrl* GetList() const { return m_list; }

    void DoDataExchange(CDataExchange& exchange) override;

private:
    CRegistrationParams* m_params;
    CRegistrationParamsFillCtrl* m_list;
};
