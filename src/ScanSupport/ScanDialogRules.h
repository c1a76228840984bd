#pragma once

#include "Platform/Objects/UnicodeString.h"
#include "Platform/Scanner/ScanSettings.h"

#include <QList>

#include <cstdint>

// The decisions of the scan dialog, free of widgets: which values its lists offer, which controls the
// operator may use, and how sizes read in the operator's units.

// The resolutions the dialog offers for the source's ascending list: for each of 200, 300 and 600 dpi the
// source's own value, else its value nearest within 30 % that is not offered yet. Empty when none fits.
QList<int32_t> MergeStandardResolutions(const QList<int32_t>& sourceResolutions);

// What the enabling of the scan dialog's controls depends on.
struct CScanDialogState
{
    bool Scanning = false;
    bool StopRequested = false;
    bool SettingsOnly = false;
    int ResolutionCount = 0;
    int ColourModeCount = 0;
    int CompressionCount = 0;
    int RotationCount = 0;
    int PaperSizeCount = 0;
    int32_t BrightnessMode = Imbrel::BM_Default;
    bool HasFeeder = false;
    bool HasFlatbed = false;
    bool HasDuplex = false;
    bool UseFeeder = false;
    bool PauseChecked = false;
};

struct CScanDialogEnabling
{
    bool Resolution = false;
    bool ColourMode = false;
    bool BrightnessMode = false;
    bool Compression = false;
    bool Rotation = false;
    bool PaperSize = false;
    bool Preview = false;
    // The track bar is shown and enabled alike: only in manual mode, and only while idle.
    bool BrightnessValueShown = false;
    bool BrightnessValue = false;
    bool ScanButton = false;
    // Defaults, preview scan and Close.
    bool IdleButtons = false;
    bool UseFeeder = false;
    bool Duplex = false;
    // A checked Duplex box is cleared once the feeder is not used.
    bool UncheckDuplex = false;
    bool Pause = false;
    bool PauseValue = false;

    friend bool operator==(const CScanDialogEnabling&, const CScanDialogEnabling&) = default;
};

CScanDialogEnabling DecideScanDialogEnabling(const CScanDialogState& state);

// "<w> x <h> pixels @ <dpi>dpi" of an area in thousandths of an inch.
CUnicodeString FormatImageSize(const Imbrel::CArea& area, int32_t dpi);

// The units of the custom paper size.
namespace MeasureUnit
{
enum : int32_t
{
    Millimetres = 1,
    Inches = 2
};
}

// Thousandths of an inch per unit, divided by 1000: 25.4 for millimetres, 1 for inches.
double GetUnitFactor(int32_t unit);
// A size in thousandths of an inch as the custom-size dialog shows it: one decimal in millimetres, two in
// inches, rounded to the nearest shown value unless that would read back above the maximum.
CUnicodeString ShowCustomSize(int32_t thousandths, int32_t maximum, int32_t unit, const QString& decimalPoint);
// The typed text in thousandths of an inch (an empty text is 0, a negative value 0); false when the text is
// not a number.
bool ReadCustomSize(const QString& text, int32_t unit, const QString& decimalPoint, int32_t& thousandths);
