#pragma once

namespace Imbrel
{
// Registers the classes of the scanner manager with the object factory: "Imbrl.Imbrel",
// "Imbrl.ScanSettings", "Imbrl.ScanSourceSettings" and "Imbrl.ServerSettings".
void RegisterScannerClasses();
} // namespace Imbrel
