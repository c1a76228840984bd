#pragma once

#include "Platform/Window/PropertySheet.h"

class CEmptyPageDetectionOptions;

// What makes a page empty: the area looked at (found by itself or inside margins given by hand) and the
// most black squares, text objects, barcodes and blackness an empty page may have. OK writes the record.
class CEmptyPageSettingsDialog : public CPageDialog
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        MarginsByHandId = 1247,
        TopMarginId = 1249,
        BottomMarginId = 1251,
        LeftMarginId = 1253,
        RightMarginId = 1255,
        BlackSquaresCheckId = 1256,
        BlackSquaresId = 1257,
        TextObjectsCheckId = 1258,
        TextObjectsId = 1259,
        BarcodesCheckId = 1260,
        BarcodesId = 1261,
        BlacknessCheckId = 1262,
        BlacknessId = 1263,
    };

    explicit CEmptyPageSettingsDialog(CEmptyPageDetectionOptions& options, QWidget* parent = nullptr);
};
