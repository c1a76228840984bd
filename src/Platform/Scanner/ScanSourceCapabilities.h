#pragma once

#include "Platform/Scanner/Imbrel.h"

namespace Imbrel
{
// What a device offers, read once from its options.
struct CCapabilityValues
{
    QList<int32_t> Resolutions;
    QList<int32_t> ColourModes;
    QList<int32_t> BrightnessModes;
    QList<int32_t> PaperSizes;
    bool Feeder = false;
    bool Flatbed = false;
    bool Duplex = false;
    CArea MaxArea;
};

class CScanSourceCapabilities : public IScanSourceCapabilities
{
public:
    explicit CScanSourceCapabilities(CCapabilityValues values) : m_values(std::move(values)) {}

    QList<int32_t> GetResolutions() const override { return m_values.Resolutions; }
    QList<int32_t> GetColourModes() const override { return m_values.ColourModes; }
    QList<int32_t> GetCompressions(int32_t colourMode) const override;
    // Pages are stored as the device delivers them: no rotation.
    QList<int32_t> GetRotations() const override { return {0}; }
    QList<int32_t> GetBrightnessModes() const override { return m_values.BrightnessModes; }
    QList<int32_t> GetPaperSizes() const override { return m_values.PaperSizes; }
    bool HasFeeder() const override { return m_values.Feeder; }
    bool HasFlatbed() const override { return m_values.Flatbed; }
    bool HasDuplex() const override { return m_values.Duplex; }
    CArea GetMaxArea() const override { return m_values.MaxArea; }
    // A preview scans the glass; a feeder would use up a sheet.
    bool SupportsPreview() const override { return m_values.Flatbed; }
    bool CanScanWithoutWindow() const override { return true; }

    const CCapabilityValues& Values() const { return m_values; }

private:
    CCapabilityValues m_values;
};

// The compressions the page files offer for a colour mode: CCITT for black and white, JPEG for grey and
// colour; none for the device's default mode, whose pages may come in either form.
QList<int32_t> CompressionsOfColourMode(int32_t colourMode);
} // namespace Imbrel
