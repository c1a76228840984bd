#pragma once

#include "Platform/Window/PropertySheet.h"

class CSeparationOptions;

// The barcode that marks a separator page: its type and, when it must match, its value. OK writes both
// into the separation options.
class CBarcodePageSettingsDialog : public CPageDialog
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        TypeId = 1019,
        ValueMustMatchId = 1142,
        ValueId = 1020,
    };

    explicit CBarcodePageSettingsDialog(CSeparationOptions& options, QWidget* parent = nullptr);
};
