/*
 * Declares a property page that edits image clean-up options in place, with the control
 * identifiers that its data exchange uses.
 */
#pragma once

#include "Platform/Window/PropertySheet.h"

class CImageProcessingOptions;
class QCheckBox;
class QComboBox;

// The clean-up of every scanned or imported page of a batch type.
class CImageProcessingOptionsPage : public CPropertyPage
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        DespeckleId = 1021,
        DeskewId = 1023,
        DeskewBySeparatorsId = 1027,
        DeskewBySquaresId = 1028,
        RotateId = 1024,
        RotationId = 1025,
        ConvertToBWId = 1026,
    };

    CImageProcessingOptionsPage(CImageProcessingOptions& options, QWidget* parent = nullptr);

    void DoDataExchange(CDataExchange& exchange) override;
    void UpdateControls() override;

private:
    // Refers to the caller's object, which must outlive the page.
    CImageProcessingOptions& m_options;
    // Only controls that UpdateControls or the exchange conditions use are kept here; the
    // despeckle and convert boxes are reached through their identifiers.
    QCheckBox* m_deskew;
    QCheckBox* m_rotate;
    QCheckBox* m_bySeparators;
    QCheckBox* m_bySquares;
    QComboBox* m_rotation;
};
