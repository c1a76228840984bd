/*
 * Edits general settings, which take two routes. The colours are put into their buttons by the
 * constructor and read back by OnApply, while the station identifier and the delete box go through
 * DoDataExchange. The caller's settings object is changed in place and must outlive the page; the
 * station identifier is kept apart from it, under its own setup entry.
 */
#include "Dialogs/GeneralOptionPage.h"

#include "Services/Settings/AppSettings.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

namespace
{
// Reading and writing both go through here, so they share one section, name and empty default.
CSetup<CUnicodeString> StationIdSetting()
{
    return CSetup<CUnicodeString>(SettingsSectionShell, SettingStationId, {});
}
} // namespace

CGeneralOptionPage::CGeneralOptionPage(CAppSettings& settings, bool batchTypesLocked, QWidget* parent,
                                       CColorButtonEx::ColorChooser chooser)
    : CPropertyPage(tr("General"), parent), m_settings(settings), m_eraserColor(new CColorButtonEx(this, chooser)),
      m_cropLineColor(new CColorButtonEx(this, chooser))
{
    auto* stationId = new QLineEdit(this);
    auto* deleteBatch = new QCheckBox(tr("Delete the batch after its export"), this);
    SetControlId(m_eraserColor, EraserColorId);
    SetControlId(m_cropLineColor, CropLineColorId);
    SetControlId(stationId, StationIdId);
    SetControlId(deleteBatch, DeleteBatchId);
    // The lock is looked at once, when the page is built.
    stationId->setEnabled(!batchTypesLocked);

    auto* layout = new QFormLayout(this);
    layout->addRow(tr("Eraser colour:"), m_eraserColor);
    layout->addRow(tr("Crop line colour:"), m_cropLineColor);
    layout->addRow(tr("Station ID:"), stationId);
    layout->addRow(deleteBatch);

    m_eraserColor->SetColor(settings.EraserColor);
    m_cropLineColor->SetColor(settings.CropLineColor);
    m_stationId = StationIdSetting().Get();
}

void CGeneralOptionPage::DoDataExchange(CDataExchange& exchange)
{
    exchange.Text(StationIdId, m_stationId);
    // The identifier is stored during the save step, after Text has run, and does not wait for
    // OnApply.
    if (exchange.GetStatus() == CDataExchange::SaveControls)
        StationIdSetting().Set(m_stationId);
    exchange.Check(DeleteBatchId, m_settings.DeleteBatchAfterExport);
}

bool CGeneralOptionPage::OnApply()
{
    m_settings.EraserColor = m_eraserColor->GetColor();
    m_settings.CropLineColor = m_cropLineColor->GetColor();
    return true;
}
