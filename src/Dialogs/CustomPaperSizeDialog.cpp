/*
 * Keeps a paper size in thousandths of an inch and shows it as two text edits in the chosen unit.
 * ShowSize writes m_size into the edits and ReadSize parses them back, so a change of unit goes
 * through the stored size. The constructor settles the unit from the setting or the locale,
 * SwitchUnit redraws the size in the other unit, and accept checks both sides before it takes the
 * size and stores the unit. AskCustomPaperSize wraps this in one modal call.
 */
#include "Dialogs/CustomPaperSizeDialog.h"

#include "Dialogs/ScanDialogControls.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/SetupBase.h"
#include "Platform/Objects/Warning.h"
#include "ScanSupport/ScanDialogRules.h"
#include "ScanSupport/ScanWrapper.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{
CSetupBase MeasureUnitsSetting()
{
    return CSetupBase(u"ScanDialog"_s, u"MeasureUnits"_s);
}

CUnicodeString UnitName(int32_t unit)
{
    return Messages::Text(unit == MeasureUnit::Millimetres ? u"MSG_PY_SCAN_DIALOG_MM"_s
                                                           : u"MSG_PY_SCAN_DIALOG_INCHES"_s);
}
} // namespace

CCustomPaperSizeDialog::CCustomPaperSizeDialog(QSize size, QSize maximum, QWidget* parent)
    : QDialog(parent), m_size(size), m_maximum(maximum)
{
    setWindowTitle(Messages::Text(u"MSG_PY_SCAN_DIALOG_CUSTOM"_s).remove(u"..."_s));
    // Text that is no number turns into 0 here. A value that names neither unit is replaced by the
    // system locale's and stored at once, so it stays even if the dialog is cancelled.
    int32_t unit = MeasureUnitsSetting().GetString().toInt();
    if (unit != MeasureUnit::Millimetres && unit != MeasureUnit::Inches) {
        unit = QLocale::system().measurementSystem() == QLocale::MetricSystem ? MeasureUnit::Millimetres
                                                                              : MeasureUnit::Inches;
        MeasureUnitsSetting().SetString(QString::number(unit));
    }
    m_unit = unit;
    m_decimalPoint = QLocale::system().decimalPoint().left(3);

    m_millimetres = new QRadioButton(UnitName(MeasureUnit::Millimetres), this);
    m_inches = new QRadioButton(UnitName(MeasureUnit::Inches), this);
    auto* units = new QButtonGroup(this);
    units->addButton(m_millimetres, MeasureUnit::Millimetres);
    units->addButton(m_inches, MeasureUnit::Inches);
    (m_unit == MeasureUnit::Millimetres ? m_millimetres : m_inches)->setChecked(true);
    // idClicked comes only from clicks, so the setChecked call in SwitchUnit does not lead back
    // here.
    connect(units, &QButtonGroup::idClicked, this, [this](int id) { SwitchUnit(id); });

    m_width = new CSpecialEdit(this);
    m_height = new CSpecialEdit(this);
    for (CSpecialEdit* edit : {m_width, m_height}) {
        edit->SetAllowedChars(u"0123456789"_s + m_decimalPoint, Messages::Text(u"MSG_PY_SCAN_DIALOG_ONLY_NUMBER"_s),
                              Messages::Text(u"MSG_PY_SCAN_DIALOG_UNACCEPTABLE_CHAR"_s));
        // setText does not emit textEdited, so the flag marks typing by the operator and not the
        // text ShowSize fills in.
        connect(edit, &QLineEdit::textEdited, this, [this] { m_edited = true; });
    }
    auto* form = new QFormLayout;
    form->addRow(Messages::Text(u"MSG_PY_SCAN_DIALOG_WIDTH_LABEL"_s), m_width);
    form->addRow(Messages::Text(u"MSG_PY_SCAN_DIALOG_HEIGHT_LABEL"_s), m_height);
    auto* unitRow = new QHBoxLayout;
    unitRow->addWidget(m_millimetres);
    unitRow->addWidget(m_inches);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(unitRow);
    layout->addWidget(buttons);
    ShowSize();
}

void CCustomPaperSizeDialog::ShowSize()
{
    m_width->setText(ShowCustomSize(m_size.width(), m_maximum.width(), m_unit, m_decimalPoint));
    m_height->setText(ShowCustomSize(m_size.height(), m_maximum.height(), m_unit, m_decimalPoint));
}

bool CCustomPaperSizeDialog::ReadSize()
{
    // Both sides are parsed into locals first, so a bad height cannot leave a new width in m_size.
    int32_t width = 0;
    int32_t height = 0;
    if (!ReadCustomSize(m_width->text(), m_unit, m_decimalPoint, width) ||
        !ReadCustomSize(m_height->text(), m_unit, m_decimalPoint, height))
        return false;
    m_size = QSize(width, height);
    return true;
}

// Untouched text is not read back, so rounding in the shown text cannot build up over repeated
// switches.
void CCustomPaperSizeDialog::SwitchUnit(int32_t unit)
{
    // Text that does not read as a number leaves the size as it was.
    if (m_edited)
        ReadSize();
    // From here on the edits are read in the new unit, so ReadSize has to come first.
    m_unit = unit;
    (m_unit == MeasureUnit::Millimetres ? m_millimetres : m_inches)->setChecked(true);
    ShowSize();
    m_edited = false;
}

void CCustomPaperSizeDialog::accept()
{
    struct Side
    {
        CSpecialEdit* edit;
        int32_t maximum;
        const char16_t* message;
    };
    const Side sides[] = {{m_width, m_maximum.width(), u"MSG_PY_SCAN_DIALOG_WIDTH_RESTRICTIONS"},
                          {m_height, m_maximum.height(), u"MSG_PY_SCAN_DIALOG_HEIGHT_RESTRICTIONS"}};
    // The first bad side gets the warning, the focus and the selection, and the dialog stays open.
    for (const Side& side : sides) {
        int32_t value = 0;
        // The maximum itself is allowed: with a maximum of 8500, 8500 passes while 0 and 8501 are
        // refused.
        if (!ReadCustomSize(side.edit->text(), m_unit, m_decimalPoint, value) || value <= 0 || value > side.maximum) {
            const QString maximum = FormatMeasure(side.maximum, m_unit == MeasureUnit::Millimetres);
            Warning(Messages::Format(QString::fromUtf16(side.message), {maximum, UnitName(m_unit)}));
            side.edit->setFocus();
            side.edit->selectAll();
            return;
        }
    }
    ReadSize();
    MeasureUnitsSetting().SetString(QString::number(m_unit));
    QDialog::accept();
}

std::optional<QSize> AskCustomPaperSize(QSize current, QSize maximum, QWidget* parent)
{
    CCustomPaperSizeDialog dialog(current, maximum, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.GetSize();
}
