/*
 * Ties class names to functions that make the scanner objects, so that the object factory can
 * create them by name.
 */
#include "Platform/Scanner/ScannerClasses.h"

#include "Platform/Objects/ObjectFactory.h"
#include "Platform/Scanner/SaneManager.h"
#include "Platform/Scanner/ScanSettings.h"

namespace Imbrel
{
void RegisterScannerClasses(TPageHook pageHook)
{
    // The lambda holds its own copy of the hook, which therefore outlasts this call and is handed
    // to each manager made later.
    RegisterCreateObjectFunction(QStringLiteral("Imbrl.Imbrel"),
                                 [pageHook] { return CPtr<IObject>(MakeObject<CSaneManager>(pageHook)); });
    RegisterCreateObjectFunction(QStringLiteral("Imbrl.ScanSettings"),
                                 [] { return CPtr<IObject>(MakeObject<CScanSettings>()); });
    RegisterCreateObjectFunction(QStringLiteral("Imbrl.ScanSourceSettings"),
                                 [] { return CPtr<IObject>(MakeObject<CScanSourceSettings>()); });
    RegisterCreateObjectFunction(QStringLiteral("Imbrl.ServerSettings"),
                                 [] { return CPtr<IObject>(MakeObject<CServerSettings>()); });
}
} // namespace Imbrel
