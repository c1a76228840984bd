#pragma once

#include "Platform/Forms/PageBarcodeLocator.h"

namespace FormAnalyzer
{
// Registers the classes of the empty-page test with the object factory: "FormAnalyzer",
// "EmptyPageDetectionParams" and "VexaForms.RestrictionRect". Every analyzer made by name counts
// barcodes with the locator (null: no barcode search).
void RegisterFormsClasses(CPtr<IPageBarcodeLocator> barcodes);
} // namespace FormAnalyzer
