/*
 * Passes a set of registration values through a fill list: a load pass shows them, and a save pass
 * copies the list's values back through the pointer. The page does not own the values, so they
 * must stay valid as long as it exchanges data.
 */
#include "Dialogs/ItemPropertiesRegParamsPage.h"

#include "Dialogs/ItemPropertiesControls.h"
#include "Dialogs/RegistrationParamsFillCtrl.h"
#include "Platform/Objects/Messages.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CItemPropertiesRegParamsPage::CItemPropertiesRegParamsPage(CRegistrationParams* params, QWidget* parent)
    : CPropertyPage(Messages::Text(u"MSG_PY_PROP_REG_PARAMS_TAB"_s), parent), m_params(params)
{
    m_list = AddFillList(new QVBoxLayout(this), this);
}

void CItemPropertiesRegParamsPage::RefreshParams()
{
    m_list->SetParams(*m_params);
}

void CItemPropertiesRegParamsPage::SaveParams()
{
    // The edit is ended before GetParams, so the values are not read while an editor is still
    // open.
    m_list->EndEdit(false);
    *m_params = m_list->GetParams();
}

void CItemPropertiesRegParamsPage::DoDataExchange(CDataExchange& exchange)
{
    if (exchange.GetStatus() == CDataExchange::LoadControls)
        RefreshParams();
    else if (exchange.GetStatus() == CDataExchange::SaveControls)
        SaveParams();
}
