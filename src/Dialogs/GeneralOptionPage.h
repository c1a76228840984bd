#pragma once

#include "Dialogs/ColorButtonEx.h"
#include "Platform/Window/PropertySheet.h"

class CAppSettings;

// The general page of the options dialog: the eraser and crop-line colours of the page view, the station
// identifier and whether a batch is deleted after its export.
class CGeneralOptionPage : public CPropertyPage
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        EraserColorId = 1118,
        CropLineColorId = 1117,
        StationIdId = 1210,
        DeleteBatchId = 1127
    };

    // The station identifier is only edited while the batch types are not locked.
    CGeneralOptionPage(CAppSettings& settings, bool batchTypesLocked, QWidget* parent = nullptr,
                       CColorButtonEx::ColorChooser chooser = {});

    void DoDataExchange(CDataExchange& exchange) override;
    bool OnApply() override;

private:
    CAppSettings& m_settings;
    CColorButtonEx* m_eraserColor;
    CColorButtonEx* m_cropLineColor;
    CUnicodeString m_stationId;
};
