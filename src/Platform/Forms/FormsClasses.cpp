/*
 * Ties three class names to functions that create the objects, so that users of the object factory
 * can ask for them by name; registering creates none of them.
 */
#include "Platform/Forms/FormsClasses.h"

#include "Platform/Forms/EmptyPageDetectionParams.h"
#include "Platform/Forms/FormAnalyzer.h"
#include "Platform/Forms/PageBarcodeLocator.h"
#include "Platform/Forms/RestrictionRect.h"
#include "Platform/Objects/ObjectFactory.h"

namespace FormAnalyzer
{
void RegisterFormsClasses()
{
    // Each call builds a new locator for its analyzer, so two analyzers do not share one.
    RegisterCreateObjectFunction(QStringLiteral("FormAnalyzer"),
                                 [] { return CPtr<IObject>(CreateFormAnalyzer(CreatePageBarcodeLocator())); });
    RegisterCreateObjectFunction(QStringLiteral("EmptyPageDetectionParams"),
                                 [] { return CPtr<IObject>(CreateEmptyPageDetectionParams()); });
    RegisterCreateObjectFunction(QStringLiteral("VexaForms.RestrictionRect"),
                                 [] { return CPtr<IObject>(CreateRestrictionRect()); });
}
} // namespace FormAnalyzer
