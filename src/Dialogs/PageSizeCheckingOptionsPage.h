#pragma once

#include "Platform/Window/PropertySheet.h"

class CPageSizeCheckingOptions;
class QCheckBox;

// The bounds of resolution, height and width that every page of a batch of the type is tested against.
class CPageSizeCheckingOptionsPage : public CPropertyPage
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        CheckResolutionId = 1227,
        MinResolutionId = 1228,
        MaxResolutionId = 1229,
        CheckHeightId = 1230,
        MinHeightId = 1231,
        MaxHeightId = 1232,
        CheckWidthId = 1233,
        MinWidthId = 1234,
        MaxWidthId = 1235,
    };

    CPageSizeCheckingOptionsPage(CPageSizeCheckingOptions& options, QWidget* parent = nullptr);

    void DoDataExchange(CDataExchange& exchange) override;
    void UpdateControls() override;

private:
    CPageSizeCheckingOptions& m_options;
    QCheckBox* m_checkResolution;
    QCheckBox* m_checkHeight;
    QCheckBox* m_checkWidth;
};
