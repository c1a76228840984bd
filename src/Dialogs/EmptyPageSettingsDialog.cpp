/*
 * Edits the options for detecting empty pages through copies held in the page. The constructor
 * takes margins and limits out of the record, converting margins with ShownEmptyPageMargin and
 * splitting each limit into a switch and a value. DoDataExchange moves them between copies and
 * controls and, on saving, writes them back through StoredEmptyPageMargin and kNoLimit. The tables
 * kMargins and kLimits drive these loops, with one index shared by table, values and controls.
 */
#include "Dialogs/EmptyPageSettingsDialog.h"

#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypes/EmptyPageMargins.h"
#include "Workspace/BatchTypes/SeparationOptions.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <array>

namespace
{
using Id = CEmptyPageSettingsDialog;
using Options = CEmptyPageDetectionOptions;

// Applies to margins as shown, after the conversion from the stored unit.
constexpr int32_t kMaximumMargin = 300;
constexpr int32_t kMaximumLimit = 100;
// A limit that is switched off is stored as this.
constexpr int32_t kNoLimit = -1;

struct Margin
{
    int EditId;
    const char* CaptionId;
    // A pointer to member, so that one loop can read and write the right field of the options
    // record.
    int32_t Options::*Stored;
};
const std::array<Margin, 4> kMargins = {{
    {Id::TopMarginId, "MSG_PY_EMPTY_PAGE_TOP_MARGIN", &Options::TopMargin},
    {Id::BottomMarginId, "MSG_PY_EMPTY_PAGE_BOTTOM_MARGIN", &Options::BottomMargin},
    {Id::LeftMarginId, "MSG_PY_EMPTY_PAGE_LEFT_MARGIN", &Options::LeftMargin},
    {Id::RightMarginId, "MSG_PY_EMPTY_PAGE_RIGHT_MARGIN", &Options::RightMargin},
}};

struct Limit
{
    int CheckId;
    int EditId;
    const char* CaptionId;
    int32_t Options::*Stored;
};
// The order here is also the order of the rows, and the size has to match the arrays of the page.
const std::array<Limit, 4> kLimits = {{
    {Id::BlackSquaresCheckId, Id::BlackSquaresId, "MSG_PY_EMPTY_PAGE_MAX_BLACK_SQUARES",
     &Options::MaxBlackSquaresCount},
    {Id::TextObjectsCheckId, Id::TextObjectsId, "MSG_PY_EMPTY_PAGE_MAX_TEXT_OBJECTS", &Options::MaxTextObjectsCount},
    {Id::BarcodesCheckId, Id::BarcodesId, "MSG_PY_EMPTY_PAGE_MAX_BARCODES", &Options::MaxBarcodesCount},
    {Id::BlacknessCheckId, Id::BlacknessId, "MSG_PY_EMPTY_PAGE_MAX_BLACKNESS", &Options::MaxBlacknessPercentage},
}};

QString Text(const char* id)
{
    return Messages::Text(QString::fromLatin1(id));
}

// The dialog shows the margins in its own units and each limit as a switch and a value; the record
// takes them back only when the dialog is accepted.
class CEmptyPageSettingsPage : public CPropertyPage
{
public:
    explicit CEmptyPageSettingsPage(Options& options)
        : CPropertyPage(Text("MSG_PY_EMPTY_PAGE_SETTINGS")), m_options(options),
          m_byHand(new QCheckBox(Text("MSG_PY_EMPTY_PAGE_MARGINS_BY_HAND"), this))
    {
        m_marginsByHand = !options.AutodetectKernelRect;
        for (size_t i = 0; i < kMargins.size(); ++i)
            m_margins[i] = ShownEmptyPageMargin(options.*kMargins[i].Stored);
        for (size_t i = 0; i < kLimits.size(); ++i) {
            const int32_t stored = options.*kLimits[i].Stored;
            // A limit of 0 is a real limit: stored 0 gives a checked box with 0, stored -1 an
            // unchecked box whose edit also starts at 0.
            m_limitOn[i] = stored != kNoLimit;
            m_limits[i] = m_limitOn[i] ? stored : 0;
        }

        SetControlId(m_byHand, Id::MarginsByHandId);
        auto* marginBox = new QGroupBox(Text("MSG_PY_EMPTY_PAGE_AREA"), this);
        auto* margins = new QFormLayout(marginBox);
        margins->addRow(m_byHand);
        for (size_t i = 0; i < kMargins.size(); ++i) {
            m_marginEdits[i] = new QLineEdit(marginBox);
            SetControlId(m_marginEdits[i], kMargins[i].EditId);
            m_marginLabels[i] = new QLabel(Text(kMargins[i].CaptionId), marginBox);
            // A label takes the identifier just below its edit's, so that number must stay free in
            // the dialog.
            SetControlId(m_marginLabels[i], kMargins[i].EditId - 1);
            margins->addRow(m_marginLabels[i], m_marginEdits[i]);
        }
        auto* limitBox = new QGroupBox(Text("MSG_PY_EMPTY_PAGE_LIMITS"), this);
        auto* limits = new QGridLayout(limitBox);
        for (size_t i = 0; i < kLimits.size(); ++i) {
            m_limitChecks[i] = new QCheckBox(Text(kLimits[i].CaptionId), limitBox);
            m_limitEdits[i] = new QLineEdit(limitBox);
            SetControlId(m_limitChecks[i], kLimits[i].CheckId);
            SetControlId(m_limitEdits[i], kLimits[i].EditId);
            limits->addWidget(m_limitChecks[i], int(i), 0);
            limits->addWidget(m_limitEdits[i], int(i), 1);
            connect(m_limitChecks[i], &QCheckBox::toggled, this, [this] { UpdateControls(); });
        }
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(marginBox);
        layout->addWidget(limitBox);
        connect(m_byHand, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    }

    void DoDataExchange(CDataExchange& exchange) override
    {
        const bool load = exchange.GetStatus() == CDataExchange::LoadControls;
        exchange.Check(Id::MarginsByHandId, m_marginsByHand);
        // Loading fills the edits even when they are disabled. Otherwise margins are exchanged
        // only while the box is checked, so leftover text in a disabled edit cannot fail the range
        // check.
        if (load || m_byHand->isChecked()) {
            for (size_t i = 0; i < kMargins.size(); ++i)
                exchange.IntValue(kMargins[i].EditId, m_margins[i], 0, kMaximumMargin);
        }
        for (size_t i = 0; i < kLimits.size(); ++i) {
            exchange.Check(kLimits[i].CheckId, m_limitOn[i]);
            // The same rule for each limit; an unchecked one keeps its former value in m_limits,
            // which saving ignores.
            if (load || m_limitChecks[i]->isChecked())
                exchange.IntValue(kLimits[i].EditId, m_limits[i], 0, kMaximumLimit);
        }
        // Up to this point only the page's copies have changed, so a failed validation leaves the
        // record as it was.
        if (exchange.GetStatus() != CDataExchange::SaveControls)
            return;
        m_options.AutodetectKernelRect = !m_marginsByHand;
        // Margins go back as 0 when the area is detected automatically, whatever the edits show.
        for (size_t i = 0; i < kMargins.size(); ++i)
            m_options.*kMargins[i].Stored = m_marginsByHand ? StoredEmptyPageMargin(m_margins[i]) : 0;
        // A limit of 5 that is switched off is stored as -1, so the next opening shows 0 and not
        // 5.
        for (size_t i = 0; i < kLimits.size(); ++i)
            m_options.*kLimits[i].Stored = m_limitOn[i] ? m_limits[i] : kNoLimit;
    }

    // Reads the boxes and not m_marginsByHand or m_limitOn, which change only in an exchange and
    // lag behind a click.
    void UpdateControls() override
    {
        for (size_t i = 0; i < kMargins.size(); ++i) {
            m_marginEdits[i]->setEnabled(m_byHand->isChecked());
            m_marginLabels[i]->setEnabled(m_byHand->isChecked());
        }
        for (size_t i = 0; i < kLimits.size(); ++i)
            m_limitEdits[i]->setEnabled(m_limitChecks[i]->isChecked());
    }

private:
    // The caller's record, written on saving; it has to outlive the page.
    Options& m_options;
    bool m_marginsByHand;
    std::array<int32_t, 4> m_margins{};
    std::array<bool, 4> m_limitOn{};
    std::array<int32_t, 4> m_limits{};
    QCheckBox* m_byHand;
    std::array<QLineEdit*, 4> m_marginEdits{};
    std::array<QLabel*, 4> m_marginLabels{};
    std::array<QCheckBox*, 4> m_limitChecks{};
    std::array<QLineEdit*, 4> m_limitEdits{};
};
} // namespace

CEmptyPageSettingsDialog::CEmptyPageSettingsDialog(CEmptyPageDetectionOptions& options, QWidget* parent)
    : CPageDialog(new CEmptyPageSettingsPage(options), parent)
{
}
