#pragma once

namespace VexaBarcodes
{
// Registers the classes of the barcode search with the object factory: "BarcodePageAnalyzer",
// "VexaBarcodeParameters" and "VexaForms.GlobalFormAnalyzerParams".
void RegisterBarcodeClasses();
} // namespace VexaBarcodes
