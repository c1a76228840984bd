#pragma once

namespace FormAnalyzer
{
// Registers the classes of the empty-page test with the object factory: "FormAnalyzer" (counting
// barcodes with the barcode layer's search), "EmptyPageDetectionParams" and "VexaForms.RestrictionRect".
void RegisterFormsClasses();
} // namespace FormAnalyzer
