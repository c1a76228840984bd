/*
 * Builds a property page over a set of image clean-up options and moves their values between the
 * controls and the options object. The page works on the caller's object directly, so a save pass
 * writes straight into it. Toggling Deskew or Rotate runs UpdateControls, which switches the
 * dependent controls on or off, and the same two boxes decide in DoDataExchange whether the
 * dependent values are stored.
 */
#include "Dialogs/ImageProcessingOptionsPage.h"

#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypes/ImageProcessingOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>

CImageProcessingOptionsPage::CImageProcessingOptionsPage(CImageProcessingOptions& options, QWidget* parent)
    : CPropertyPage(tr("Image Processing"), parent), m_options(options), m_deskew(new QCheckBox(tr("Deskew"), this)),
      m_rotate(new QCheckBox(tr("Rotate"), this)), m_bySeparators(new QCheckBox(tr("By separator lines"), this)),
      m_bySquares(new QCheckBox(tr("By squares"), this)), m_rotation(new QComboBox(this))
{
    auto* despeckle = new QCheckBox(tr("Despeckle"), this);
    auto* convert = new QCheckBox(tr("Convert to black and white"), this);
    SetControlId(despeckle, DespeckleId);
    SetControlId(m_deskew, DeskewId);
    SetControlId(m_bySeparators, DeskewBySeparatorsId);
    SetControlId(m_bySquares, DeskewBySquaresId);
    SetControlId(m_rotate, RotateId);
    SetControlId(m_rotation, RotationId);
    SetControlId(convert, ConvertToBWId);
    m_rotation->addItem(Messages::Text(QStringLiteral("MSG_PY_PROCESSING_ROTATE_CLOCKWISE")), ImageRotation::Clockwise);
    m_rotation->addItem(Messages::Text(QStringLiteral("MSG_PY_PROCESSING_ROTATE_COUNTER_CLOCKWISE")),
                        ImageRotation::CounterClockwise);
    m_rotation->addItem(Messages::Text(QStringLiteral("MSG_PY_PROCESSING_ROTATE_UPSIDEDOWN")),
                        ImageRotation::UpsideDown);

    auto* layout = new QGridLayout(this);
    layout->addWidget(despeckle, 0, 0, 1, 2);
    layout->addWidget(m_deskew, 1, 0, 1, 2);
    // The two deskew methods start in column 1 while Deskew spans both columns, which makes them
    // look indented beneath it.
    layout->addWidget(m_bySeparators, 2, 1);
    layout->addWidget(m_bySquares, 3, 1);
    layout->addWidget(m_rotate, 4, 0);
    layout->addWidget(m_rotation, 4, 1);
    layout->addWidget(convert, 5, 0, 1, 2);
    // Column 0 also holds the Rotate box, so 24 is only the lower bound of that indent.
    layout->setColumnMinimumWidth(0, 24);
    // The empty row 6 takes the spare height and keeps the controls together at the top.
    layout->setRowStretch(6, 1);

    connect(m_deskew, &QCheckBox::toggled, this, &CImageProcessingOptionsPage::UpdateControls);
    connect(m_rotate, &QCheckBox::toggled, this, &CImageProcessingOptionsPage::UpdateControls);
}

void CImageProcessingOptionsPage::DoDataExchange(CDataExchange& exchange)
{
    // Values whose controls are switched off keep what is stored.
    const bool load = exchange.GetStatus() == CDataExchange::LoadControls;
    exchange.Check(DespeckleId, m_options.Despeckle);
    exchange.Check(DeskewId, m_options.Deskew);
    exchange.Check(RotateId, m_options.RotateImages);
    exchange.Check(ConvertToBWId, m_options.ConvertToBW);
    // Loading bypasses the condition, because the stored methods must reach their boxes even when
    // Deskew is off. On a save with Deskew cleared, both method flags stay as they were, so a
    // later tick of Deskew finds the earlier choice again.
    if (load || m_deskew->isChecked()) {
        exchange.Check(DeskewBySeparatorsId, m_options.DeskewBySeparators);
        exchange.Check(DeskewBySquaresId, m_options.DeskewBySquares);
    }
    if (load || m_rotate->isChecked())
        exchange.ItemValue(RotationId, m_options.ImageRotationType);
}

// Changes only the enabled state; a box that is switched off keeps its tick, and the list keeps
// its entry.
void CImageProcessingOptionsPage::UpdateControls()
{
    m_bySeparators->setEnabled(m_deskew->isChecked());
    m_bySquares->setEnabled(m_deskew->isChecked());
    m_rotation->setEnabled(m_rotate->isChecked());
}
