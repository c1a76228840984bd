/*
 * Creates and exchanges the check box shared by the option parts; AddShowBeforeExport has to run
 * before the exchange, which reads the box.
 */
#include "Dialogs/DestinationOptionsControls.h"

#include "Platform/Objects/Messages.h"

#include <QCheckBox>
#include <QFormLayout>

void CDestinationOptionsControls::AddShowBeforeExport(QFormLayout* layout, QWidget* area)
{
    m_showBox = new QCheckBox(Messages::Format(QStringLiteral("MSG_PY_SHOW_BEFORE_EXPORT"), {}), area);
    SetControlId(m_showBox, ShowBeforeExportControlId);
    layout->addRow(m_showBox);
}

bool CDestinationOptionsControls::ExchangeShowBeforeExport(CDataExchange& exchange)
{
    exchange.Check(ShowBeforeExportControlId, m_showBeforeExport);
    // Only validating a page with the box checked gives false, so loading and saving still cover
    // the other values.
    return !(exchange.GetStatus() == CDataExchange::ValidateControls && m_page && m_showBox->isChecked());
}
