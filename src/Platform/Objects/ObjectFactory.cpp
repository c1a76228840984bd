/*
 * Keeps one table of create functions by class name, with its reads and changes made under a
 * single mutex. DoCreateObject looks the function up under that lock but runs it afterwards.
 */
#include "Platform/Objects/ObjectFactory.h"

#include <QHash>
#include <QMutex>

namespace
{
struct CRegistry
{
    QMutex mutex;
    QHash<QString, CreateObjectFunction> functions;
};

CRegistry& Registry()
{
    // Built on the first call, so the table exists whenever registration happens.
    static CRegistry registry;
    return registry;
}
} // namespace

void RegisterCreateObjectFunction(const CUnicodeString& className, CreateObjectFunction function)
{
    PY_ASSERT(!className.isEmpty() && function);
    QMutexLocker lock(&Registry().mutex);
    Registry().functions.insert(className, std::move(function));
}

void UnregisterCreateObjectFunction(const CUnicodeString& className)
{
    QMutexLocker lock(&Registry().mutex);
    Registry().functions.remove(className);
}

void UnregisterAllCreateObjectFunctions()
{
    QMutexLocker lock(&Registry().mutex);
    Registry().functions.clear();
}

bool IsObjectClassRegistered(const CUnicodeString& className)
{
    QMutexLocker lock(&Registry().mutex);
    return Registry().functions.contains(className);
}

CPtr<IObject> DoCreateObject(const CUnicodeString& className)
{
    // The copy lets the lock go before the call: a create function may use the registry itself,
    // and this non-recursive mutex would deadlock if still held.
    CreateObjectFunction function;
    {
        QMutexLocker lock(&Registry().mutex);
        function = Registry().functions.value(className);
    }
    if (!function)
        GenerateCheck(QStringLiteral("ERR_CLASS_NOT_REGISTERED"), className);
    CPtr<IObject> object = function();
    PY_ASSERT(object);
    return object;
}
