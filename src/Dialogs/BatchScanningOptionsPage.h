#pragma once

#include "Platform/Window/PropertySheet.h"

class CScanSourceControls;
class CScanSourceOptions;
class CScanSupport;
class IBatchTypesHost;
class QCheckBox;

// The scan source of a batch type: whether it has one and which, over the scan-source controls. The type's
// profile is edited as a copy, which it takes when the sheet is confirmed.
class CBatchScanningOptionsPage : public CPropertyPage
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        UseSourceId = 1006,
    };

    CBatchScanningOptionsPage(CScanSourceOptions& options, CScanSupport& scanSupport, IBatchTypesHost& host,
                              QWidget* parent = nullptr);

    CScanSourceControls* GetSourceControls() const { return m_controls; }
    // The scan source as the page would store it now.
    CScanSourceOptions GetChosenSource() const;

    void DoDataExchange(CDataExchange& exchange) override;
    void UpdateControls() override;

private:
    CScanSourceOptions& m_options;
    QCheckBox* m_useSource;
    CScanSourceControls* m_controls;
};
