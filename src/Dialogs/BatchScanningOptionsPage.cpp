/*
 * Puts a check box for having a scan source above the shared source controls and passes its state
 * to them on every call. The source controls do the validating and saving; the page itself only
 * derives the tick from the stored options.
 */
#include "Dialogs/BatchScanningOptionsPage.h"

#include "Dialogs/ScanSourceControls.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypes/ScanSourceOptions.h"

#include <QCheckBox>
#include <QVBoxLayout>

CBatchScanningOptionsPage::CBatchScanningOptionsPage(CScanSourceOptions& options, CScanSupport& scanSupport,
                                                     IBatchTypesHost& host, QWidget* parent)
    : CPropertyPage(Messages::Text(QStringLiteral("MSG_PY_SCANNING_PAGE_TITLE")), parent), m_options(options),
      m_useSource(new QCheckBox(Messages::Text(QStringLiteral("MSG_PY_USE_SCAN_SOURCE")), this)),
      m_controls(new CScanSourceControls(&options, scanSupport, host, this))
{
    SetControlId(m_useSource, UseSourceId);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_useSource);
    layout->addWidget(m_controls);
    layout->addStretch();
    connect(m_useSource, &QCheckBox::toggled, this, [this] { UpdateControls(); });
}

void CBatchScanningOptionsPage::DoDataExchange(CDataExchange& exchange)
{
    // The source controls loaded themselves; the virtual scanner without a folder means no source.
    if (exchange.GetStatus() == CDataExchange::LoadControls) {
        // Only the pair of VirtualScan and an empty name clears the tick; another source type with
        // an empty name still counts as a source.
        m_useSource->setChecked(
            !(m_options.SourceType == ScanSourceType::VirtualScan && m_options.SourceName.isEmpty()));
        return;
    }
    m_controls->DoDataExchange(exchange, m_useSource->isChecked());
}

void CBatchScanningOptionsPage::UpdateControls()
{
    m_controls->UpdateControls(m_useSource->isChecked());
}

CScanSourceOptions CBatchScanningOptionsPage::GetChosenSource() const
{
    // Starts from the stored options so that fields other than type and name keep their values,
    // and leaves m_options itself unchanged.
    CScanSourceOptions chosen = m_options;
    m_controls->GetChosenSource(m_useSource->isChecked(), chosen.SourceType, chosen.SourceName);
    return chosen;
}
