/*
 * Registers the barcode classes with the object factory under text names, so that they can be
 * created by name; this has to run before the first such request.
 */
#include "Platform/Barcode/BarcodeClasses.h"

#include "Platform/Barcode/BarcodeAnalyzer.h"
#include "Platform/Barcode/BarcodeParameters.h"
#include "Platform/Barcode/GlobalFormAnalyzerParams.h"
#include "Platform/Objects/ObjectFactory.h"

namespace VexaBarcodes
{
void RegisterBarcodeClasses()
{
    // The names are lookup keys and must match the callers' spelling exactly, including the prefix
    // that only the last one carries.
    RegisterCreateObjectFunction(QStringLiteral("BarcodePageAnalyzer"),
                                 [] { return CPtr<IObject>(CreateBarcodeAnalyzer()); });
    RegisterCreateObjectFunction(QStringLiteral("VexaBarcodeParameters"),
                                 [] { return CPtr<IObject>(CreateBarcodeParameters()); });
    RegisterCreateObjectFunction(QStringLiteral("VexaForms.GlobalFormAnalyzerParams"),
                                 [] { return CPtr<IObject>(FormAnalyzer::CreateGlobalFormAnalyzerParams()); });
}
} // namespace VexaBarcodes
