#pragma once

#include "Platform/Scanner/PageHook.h"

namespace Imbrel
{
// Registers the classes of the scanner manager with the object factory: "Imbrl.Imbrel",
// "Imbrl.ScanSettings", "Imbrl.ScanSourceSettings" and "Imbrl.ServerSettings". The page hook, when one is
// given, runs in every scan of the managers made from then on.
void RegisterScannerClasses(TPageHook pageHook = {});
} // namespace Imbrel
