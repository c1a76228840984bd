/*
 * Connects the names of the image classes with functions that create their objects. Each function
 * converts its result to a pointer to IObject, so that classes with different interfaces fit the
 * same registration. The name strings are what callers ask the factory for, so changing one here
 * breaks those who use it.
 */
#include "Platform/Image/ImageClasses.h"

#include "Platform/Image/CreateDocumentMode.h"
#include "Platform/Image/ExtensionsManager.h"
#include "Platform/Image/ImageModification.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Image/ImageTransformationServices.h"
#include "Platform/Image/PixMemory.h"
#include "Platform/Image/Region.h"
#include "Platform/Objects/ObjectFactory.h"

namespace Image
{
void RegisterImageClasses()
{
    // Runs before the registrations, so the pixel memory is set up before an object can be created
    // through these names.
    UsePageSizedPixMemory();
    RegisterCreateObjectFunction(QStringLiteral("Image.ImageServices"),
                                 [] { return CPtr<IObject>(CreateImageServices()); });
    RegisterCreateObjectFunction(QStringLiteral("Image.ImageTransformationServices"),
                                 [] { return CPtr<IObject>(CreateImageTransformationServices()); });
    RegisterCreateObjectFunction(QStringLiteral("Image.ImageModification"),
                                 [] { return CPtr<IObject>(CreateImageModification()); });
    RegisterCreateObjectFunction(QStringLiteral("Image.Region"), [] { return CPtr<IObject>(CreateRegion()); });
    RegisterCreateObjectFunction(QStringLiteral("Image.CreateDocumentMode"),
                                 [] { return CPtr<IObject>(CreateDocumentModeObject()); });
    RegisterCreateObjectFunction(QStringLiteral("Image.ExtensionsManager"),
                                 [] { return CPtr<IObject>(CreateExtensionsManager()); });
}
} // namespace Image
