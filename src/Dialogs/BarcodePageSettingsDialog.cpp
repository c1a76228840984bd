/*
 * Lets the user choose the separator barcode's type and, if wanted, the value it must have. The
 * page loads its controls from the separation options, and writes back only in the save pass, so
 * validation leaves the options as they were. Whether the value must match is not stored on its
 * own: an empty value stands for "need not match".
 */
#include "Dialogs/BarcodePageSettingsDialog.h"

#include "Platform/Barcode/BarcodeTypes.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypes/SeparationOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

using namespace VexaBarcodes;

namespace
{
struct BarcodeTypeEntry
{
    const char* CaptionId;
    uint32_t Type;
};

// The list shows the entries in this order, but the type itself is kept as the item's data, so
// entries can be moved without changing what stored options mean. The last entry carries the whole
// default set instead of a single type.
const BarcodeTypeEntry kBarcodeTypes[] = {
    {"MSG_PY_CODABAR", BT_Codabar},
    {"MSG_PY_CHECK_CODABAR", BT_CheckCodabar},
    {"MSG_PY_CODE39", BT_Code39},
    {"MSG_PY_CODE39_WITHOUT_ASTERISK", BT_Code39WithoutAsterisk},
    {"MSG_PY_CHECK_CODE39", BT_CheckCode39},
    {"MSG_PY_CODE93", BT_Code93},
    {"MSG_PY_CODE128", BT_Code128},
    {"MSG_PY_EAN8", BT_EAN8},
    {"MSG_PY_EAN13", BT_EAN13},
    {"MSG_PY_IATA25", BT_IATA25},
    {"MSG_PY_INTERLEAVED25", BT_Interleaved25},
    {"MSG_PY_CHECK_INTERLEAVED25", BT_CheckInterleaved25},
    {"MSG_PY_PDF417", BT_PDF417},
    {"MSG_PY_UCC128", BT_UCC128},
    {"MSG_PY_UPCA", BT_UPCA},
    {"MSG_PY_UPCE", BT_UPCE},
    {"MSG_PY_INDUSTRIAL25", BT_Industrial25},
    {"MSG_PY_MATRIX25", BT_Matrix25},
    {"MSG_PY_POSTNET", BT_Postnet},
    {"MSG_PY_PATCH", BT_Patch},
    {"MSG_PY_AZTEC", BT_Aztec},
    {"MSG_PY_DATAMATRIX", BT_DataMatrix},
    {"MSG_PY_QRCODE", BT_QRCode},
    {"MSG_PY_AUTODETECT", DefaultBarcodeTypes},
};

class CBarcodePageSettingsPage : public CPropertyPage
{
public:
    explicit CBarcodePageSettingsPage(CSeparationOptions& options)
        : CPropertyPage(Messages::Text(QStringLiteral("MSG_PY_BARCODE_SEPARATOR_SETTINGS"))), m_options(options),
          m_types(new QComboBox(this)),
          m_mustMatch(new QCheckBox(Messages::Text(QStringLiteral("MSG_PY_BARCODE_VALUE_MUST_MATCH")), this)),
          m_value(new QLineEdit(this))
    {
        using Id = CBarcodePageSettingsDialog;
        SetControlId(m_types, Id::TypeId);
        SetControlId(m_mustMatch, Id::ValueMustMatchId);
        SetControlId(m_value, Id::ValueId);
        for (const BarcodeTypeEntry& entry : kBarcodeTypes)
            m_types->addItem(Messages::Text(QString::fromLatin1(entry.CaptionId)), int32_t(entry.Type));
        auto* layout = new QFormLayout(this);
        layout->addRow(Messages::Text(QStringLiteral("MSG_PY_BARCODE_TYPE_LABEL")), m_types);
        layout->addRow(m_mustMatch);
        layout->addRow(Messages::Text(QStringLiteral("MSG_PY_BARCODE_VALUE_LABEL")), m_value);
        // Fires also when loading ticks the box, but not when the box stays clear, as its state
        // has not changed then.
        connect(m_mustMatch, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    }

    void DoDataExchange(CDataExchange& exchange) override
    {
        using Id = CBarcodePageSettingsDialog;
        // A signed copy, because the list's item data is signed too; it goes back to unsigned on
        // saving with the same bits. The options' own field is not touched by the exchange.
        auto type = int32_t(m_options.BarcodeType);
        exchange.ItemValue(Id::TypeId, type);
        switch (exchange.GetStatus()) {
        case CDataExchange::LoadControls:
            // The tick is derived from the value: "A1" loads as ticked with the text "A1", an
            // empty value as clear.
            m_mustMatch->setChecked(!m_options.BarcodeValue.isEmpty());
            m_value->setText(m_options.BarcodeValue);
            break;
        case CDataExchange::ValidateControls:
            // The text is checked only while it counts. It goes into a local string that is then
            // dropped, since this pass must not change the options.
            if (m_mustMatch->isChecked()) {
                CUnicodeString typed;
                exchange.Text(Id::ValueId, typed, 1);
            }
            break;
        case CDataExchange::SaveControls:
            m_options.BarcodeType = uint32_t(type);
            // With the box clear, text left in the field is not saved: "A1" typed and then
            // unticked is stored as empty, and the next load shows a clear box.
            m_options.BarcodeValue = m_mustMatch->isChecked() ? m_value->text() : CUnicodeString();
            break;
        default:
            break;
        }
    }

    // Disabling keeps the text, so ticking the box again brings it back while the dialog is open.
    void UpdateControls() override { m_value->setEnabled(m_mustMatch->isChecked()); }

private:
    CSeparationOptions& m_options;
    QComboBox* m_types;
    QCheckBox* m_mustMatch;
    QLineEdit* m_value;
};
} // namespace

// The page keeps a reference to the options, so they must outlive the dialog.
CBarcodePageSettingsDialog::CBarcodePageSettingsDialog(CSeparationOptions& options, QWidget* parent)
    : CPageDialog(new CBarcodePageSettingsPage(options), parent)
{
}
