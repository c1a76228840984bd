#pragma once

#include "Platform/Scanner/ScanSettings.h"
#include "ScanSupport/ScanProfiles.h"
#include "Workspace/BatchTypes/ScanSourceOptions.h"

// The scanner's own settings file for the test device: a one-inch grey square at 50 dpi from the flatbed,
// which a batch type without a scanning profile of its own scans with.
inline void WriteSmallScanSettings(const QString& deviceName)
{
    using namespace Imbrel;
    CScanSourceSettings settings;
    settings.SetResolution(50);
    settings.SetColourMode(CM_Grey);
    settings.SetPaperSizeCode(PS_Custom);
    settings.SetArea({0, 0, 1000, 1000});
    settings.SetPaperSource(PSRC_Flatbed);
    WriteScanSourceSettings(GetSourceSettingsPath(deviceName, ScanSourceType::Twain), settings);
}
