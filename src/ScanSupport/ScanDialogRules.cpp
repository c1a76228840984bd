/*
 * Holds the scan dialog's decisions as functions of their arguments, with no state kept between
 * calls. Sizes are held in thousandths of an inch; ShowCustomSize and ReadCustomSize convert them
 * to and from typed text through the same GetUnitFactor, so the two must stay inverse up to
 * rounding.
 */
#include "ScanSupport/ScanDialogRules.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "ScanSupport/ScanWrapper.h"

#include <cmath>

using namespace Imbrel;
using namespace Qt::StringLiterals;

namespace
{
constexpr int32_t kStandardResolutions[] = {200, 300, 600};
constexpr double kResolutionTolerance = 0.3;

// Shown values of a unit: tenths of a millimetre, hundredths of an inch.
double Precision(int32_t unit)
{
    return unit == MeasureUnit::Inches ? 100 : 10;
}
} // namespace

QList<int32_t> MergeStandardResolutions(const QList<int32_t>& sourceResolutions)
{
    QList<int32_t> result;
    for (const int32_t standard : kStandardResolutions) {
        if (sourceResolutions.contains(standard)) {
            result.append(standard);
            continue;
        }
        const int32_t nearest = FindNearestValue(sourceResolutions, standard, kResolutionTolerance);
        // One source value can be nearest to two standards: a source with only 240 dpi gives 240
        // for 200, and the test keeps it from being added again for 300.
        if (nearest > 0 && !result.contains(nearest))
            result.append(nearest);
    }
    return result;
}

CScanDialogEnabling DecideScanDialogEnabling(const CScanDialogState& state)
{
    const bool idle = !state.Scanning;
    CScanDialogEnabling enabling;
    // One value is enough to enable the resolution and colour lists, while the lists below need
    // two, a real choice.
    enabling.Resolution = idle && state.ResolutionCount >= 1;
    enabling.ColourMode = idle && state.ColourModeCount >= 1;
    enabling.BrightnessMode = idle;
    enabling.Compression = idle && state.CompressionCount >= 2;
    enabling.Rotation = idle && state.RotationCount >= 2;
    enabling.PaperSize = idle && state.PaperSizeCount >= 2;
    enabling.Preview = state.PaperSizeCount >= 2;
    enabling.BrightnessValueShown = state.BrightnessMode == BM_Manual;
    enabling.BrightnessValue = idle && enabling.BrightnessValueShown;
    // While a scan runs the button stays enabled until a stop is requested, even in settings-only
    // mode, which disables it only when idle.
    enabling.ScanButton = !state.StopRequested && !(idle && state.SettingsOnly);
    enabling.IdleButtons = idle;
    enabling.UseFeeder = idle && state.HasFeeder && state.HasFlatbed;
    enabling.Duplex = idle && state.HasDuplex && state.UseFeeder;
    enabling.UncheckDuplex = !state.UseFeeder;
    enabling.Pause = idle && !state.UseFeeder;
    enabling.PauseValue = enabling.Pause && state.PauseChecked;
    return enabling;
}

CUnicodeString FormatImageSize(const CArea& area, int32_t dpi)
{
    // The product is formed in 64 bits and the fraction dropped: 8268 thousandths at 300 dpi give
    // 2480 pixels, not 2480.4.
    const int64_t width = int64_t(area.Width()) * dpi / 1000;
    const int64_t height = int64_t(area.Height()) * dpi / 1000;
    return QString::number(width) + u" x "_s + QString::number(height) + u" "_s +
           Messages::Text(u"MSG_PY_SCAN_DIALOG_PIXEL"_s) + u" @ "_s + QString::number(dpi) +
           Messages::Text(u"MSG_PY_SCAN_DIALOG_DPI"_s);
}

double GetUnitFactor(int32_t unit)
{
    switch (unit) {
    case MeasureUnit::Millimetres:
        return 25.4;
    case MeasureUnit::Inches:
        return 1;
    default:
        PY_INTERNAL_ERROR();
    }
}

CUnicodeString ShowCustomSize(int32_t thousandths, int32_t maximum, int32_t unit, const QString& decimalPoint)
{
    const double factor = GetUnitFactor(unit);
    const double precision = Precision(unit);
    const double value = thousandths * factor / 1000;
    double shown = std::round(value * precision) / precision;
    // Rounding up may pass the maximum, so the value is then rounded down. With 8268 as both size
    // and maximum, 8.268 inches rounds to 8.27, which reads back as 8270, so 8.26 is shown.
    if (shown * 1000 / factor > maximum)
        shown = std::floor(value * precision) / precision;
    QString text = QString::asprintf(unit == MeasureUnit::Inches ? "%.2f" : "%.1f", shown);
    text.replace(u'.', decimalPoint);
    return text;
}

bool ReadCustomSize(const QString& text, int32_t unit, const QString& decimalPoint, int32_t& thousandths)
{
    QString number = text.trimmed();
    if (number.isEmpty())
        number = u"0"_s;
    if (!decimalPoint.isEmpty() && decimalPoint != u"."_s) {
        // With another decimal sign, a typed point is refused rather than read as a decimal: with
        // a comma, "21,5" is read and "21.5" is not.
        if (number.contains(u'.'))
            return false;
        number.replace(decimalPoint, u"."_s);
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::abs(value) > 1e9)
        return false;
    // Fractions of a thousandth are cut off: 210 mm is 8267.7 thousandths and gives 8267.
    const double size = std::trunc(value * 1000 / GetUnitFactor(unit));
    thousandths = size < 0 ? 0 : int32_t(size);
    return true;
}
