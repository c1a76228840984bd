/*
 * Edits the bounds of the page size check: three rows, each with a check box and a minimum and
 * maximum. The exchange moves values between the controls and the options given by reference,
 * which must outlive the page. Validation then reads the controls a second time into a local copy,
 * in order to compare each minimum with its maximum. The check boxes also drive UpdateControls,
 * which enables or disables the bounds of their rows.
 */
#include "Dialogs/PageSizeCheckingOptionsPage.h"

#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypes/PageSizeCheckingOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace
{
// Limits in pixels for the height and width fields; the resolutions come from a fixed list and
// need no such range.
constexpr int32_t kMinimumSize = 1;
constexpr int32_t kMaximumSize = 65535;
} // namespace

CPageSizeCheckingOptionsPage::CPageSizeCheckingOptionsPage(CPageSizeCheckingOptions& options, QWidget* parent)
    : CPropertyPage(tr("Page Size"), parent), m_options(options),
      m_checkResolution(new QCheckBox(tr("Check the resolution"), this)),
      m_checkHeight(new QCheckBox(tr("Check the height (pixels)"), this)),
      m_checkWidth(new QCheckBox(tr("Check the width (pixels)"), this))
{
    auto* layout = new QGridLayout(this);
    // Control ids must be set before any exchange, because the exchange and UpdateControls find
    // the controls by id.
    auto addRow = [&](int row, QCheckBox* check, int checkId, QWidget* minimum, int minimumId, QWidget* maximum,
                      int maximumId) {
        SetControlId(check, checkId);
        SetControlId(minimum, minimumId);
        SetControlId(maximum, maximumId);
        layout->addWidget(check, row, 0);
        layout->addWidget(new QLabel(tr("from"), this), row, 1);
        layout->addWidget(minimum, row, 2);
        layout->addWidget(new QLabel(tr("to"), this), row, 3);
        layout->addWidget(maximum, row, 4);
        connect(check, &QCheckBox::toggled, this, &CPageSizeCheckingOptionsPage::UpdateControls);
    };
    auto resolutions = [this] {
        auto* combo = new QComboBox(this);
        const QString dpi = Messages::Text(QStringLiteral("MSG_PY_SCAN_DIALOG_DPI"));
        // The number itself is the item's data, so the exchange works with the resolution and not
        // with the caption that carries the unit.
        for (int32_t resolution : PageSizeResolutions)
            combo->addItem(QString::number(resolution) + u' ' + dpi, resolution);
        return combo;
    };
    QComboBox* minResolution = resolutions();
    QComboBox* maxResolution = resolutions();
    // The widest range, from the first listed resolution to the last, is preselected until the
    // stored values are loaded.
    minResolution->setCurrentIndex(0);
    maxResolution->setCurrentIndex(maxResolution->count() - 1);
    addRow(0, m_checkResolution, CheckResolutionId, minResolution, MinResolutionId, maxResolution, MaxResolutionId);
    addRow(1, m_checkHeight, CheckHeightId, new QLineEdit(this), MinHeightId, new QLineEdit(this), MaxHeightId);
    addRow(2, m_checkWidth, CheckWidthId, new QLineEdit(this), MinWidthId, new QLineEdit(this), MaxWidthId);
    // The empty row below the three takes up spare height and keeps them together at the top.
    layout->setRowStretch(3, 1);
}

void CPageSizeCheckingOptionsPage::DoDataExchange(CDataExchange& exchange)
{
    // Bounds of a check that is off are neither tested nor stored.
    const bool load = exchange.GetStatus() == CDataExchange::LoadControls;
    // Copied before the exchange touches the options; the comparison further down works on this
    // copy.
    CPageSizeCheckingOptions typed = m_options;
    exchange.Check(CheckResolutionId, m_options.CheckResolution);
    // Loading fills the bounds even when the check is off, so the operator sees the stored values
    // on ticking it. In the other directions the check box's current state decides, not the stored
    // flag.
    if (load || m_checkResolution->isChecked()) {
        exchange.ItemValue(MinResolutionId, m_options.MinResolution);
        exchange.ItemValue(MaxResolutionId, m_options.MaxResolution);
    }
    exchange.Check(CheckHeightId, m_options.CheckHeight);
    if (load || m_checkHeight->isChecked()) {
        exchange.IntValue(MinHeightId, m_options.MinHeight, kMinimumSize, kMaximumSize);
        exchange.IntValue(MaxHeightId, m_options.MaxHeight, kMinimumSize, kMaximumSize);
    }
    exchange.Check(CheckWidthId, m_options.CheckWidth);
    if (load || m_checkWidth->isChecked()) {
        exchange.IntValue(MinWidthId, m_options.MinWidth, kMinimumSize, kMaximumSize);
        exchange.IntValue(MaxWidthId, m_options.MaxWidth, kMinimumSize, kMaximumSize);
    }
    // Comparing the pairs belongs to validation alone; loading and saving end here.
    if (exchange.GetStatus() != CDataExchange::ValidateControls)
        return;

    // The numbers were accepted above; the pairs are compared as typed.
    CDataExchange reading(this, CDataExchange::SaveControls);
    // A save exchange aimed at the copy reads the controls without touching m_options, so a pair
    // that is then refused leaves no trace of this reading in the options.
    reading.Check(CheckResolutionId, typed.CheckResolution);
    reading.ItemValue(MinResolutionId, typed.MinResolution);
    reading.ItemValue(MaxResolutionId, typed.MaxResolution);
    reading.Check(CheckHeightId, typed.CheckHeight);
    reading.IntValue(MinHeightId, typed.MinHeight, kMinimumSize, kMaximumSize);
    reading.IntValue(MaxHeightId, typed.MaxHeight, kMinimumSize, kMaximumSize);
    reading.Check(CheckWidthId, typed.CheckWidth);
    reading.IntValue(MinWidthId, typed.MinWidth, kMinimumSize, kMaximumSize);
    reading.IntValue(MaxWidthId, typed.MaxWidth, kMinimumSize, kMaximumSize);
    if (const std::optional<PageSizeBounds> reversed = FindReversedPageSizeBounds(typed)) {
        // The failure points at the minimum of the reversed pair: a height from 3000 to 2000 leads
        // to MinHeightId. Whatever is neither resolution nor height counts as width, so a new kind
        // of bounds needs its own case here.
        const int controlId = *reversed == PageSizeBounds::Resolution ? MinResolutionId
                              : *reversed == PageSizeBounds::Height   ? MinHeightId
                                                                      : MinWidthId;
        exchange.Fail(QStringLiteral("MSG_PY_MIN_VALUE_GREATER"), {}, controlId);
    }
}

// Brings both bounds of a row in line with its check box; runs on every toggle and can be repeated
// without harm, as it depends on nothing but the current ticks.
void CPageSizeCheckingOptionsPage::UpdateControls()
{
    const std::pair<QCheckBox*, std::pair<int, int>> rows[] = {
        {m_checkResolution, {MinResolutionId, MaxResolutionId}},
        {m_checkHeight, {MinHeightId, MaxHeightId}},
        {m_checkWidth, {MinWidthId, MaxWidthId}},
    };
    // Serves just to look controls up by id; no values are exchanged through it.
    CDataExchange finder(this, CDataExchange::LoadControls);
    for (const auto& [check, ids] : rows) {
        finder.PrepareCtrl(ids.first)->setEnabled(check->isChecked());
        finder.PrepareCtrl(ids.second)->setEnabled(check->isChecked());
    }
}
