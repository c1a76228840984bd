/*
 * Finds or makes script spaces by name and registers the creators of the host's classes with the
 * object factory. RegisterScriptingSupportClasses must run before the "Export" space is first
 * made, since GetScriptSpace gets that one from the factory and not by a direct call.
 */
#include "Services/ScriptingSupport/ScriptingEnvironment.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Services/ScriptingSupport/Script.h"
#include "Services/ScriptingSupport/ScriptUnit.h"

using namespace Qt::StringLiterals;

namespace
{
// One flag for the process, not one per environment object: a change through one object is seen by
// the others.
bool g_debuggingEnabled = true;
} // namespace

CPtr<CScriptSpace> GetScriptSpace(const CUnicodeString& name)
{
    if (CScriptSpace* space = CScriptSpace::Find(name))
        return CPtr<CScriptSpace>(space);
    // Reached only when no space of this name is alive, so the holders of a live "Export" space
    // keep sharing it.
    if (name == u"Export"_s)
        return CheckedCast<CScriptSpace>(DoCreateObject(ScriptHostClass::ExportScriptModule));
    return MakeObject<CScriptSpace>(name, false);
}

CPtr<IScriptSpace> CScriptingEnvironment::GetSpace(const CUnicodeString& name)
{
    return GetScriptSpace(name);
}

CPtr<IScriptSpace> CScriptingEnvironment::FindSpace(const CUnicodeString& name)
{
    // The empty name never reaches the lookup, so an anonymous space cannot be had this way.
    return name.isEmpty() ? CPtr<IScriptSpace>() : CPtr<IScriptSpace>(CScriptSpace::Find(name));
}

QStringList CScriptingEnvironment::GetLanguages()
{
    return AvailableScriptLanguages();
}

bool CScriptingEnvironment::IsDebuggingEnabled() const
{
    return g_debuggingEnabled;
}

void CScriptingEnvironment::SetDebuggingEnabled(bool enabled)
{
    g_debuggingEnabled = enabled;
}

void RegisterScriptingSupportClasses()
{
    RegisterCreateObjectFunction(ScriptHostClass::ScriptingEnvironment,
                                 [] { return CPtr<IObject>(new CScriptingEnvironment); });
    RegisterCreateObjectFunction(ScriptHostClass::Script, [] { return CPtr<IObject>(new CScript({}, {})); });
    RegisterCreateObjectFunction(ScriptHostClass::ScriptUnit, [] { return CPtr<IObject>(new CScriptUnit); });
    RegisterCreateObjectFunction(ScriptHostClass::ExportScriptModule,
                                 [] { return CPtr<IObject>(new CExportScriptSpace); });
}
