#pragma once

#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"

class IScript;

// Class names under which the script host registers its objects with the object factory. Until a host
// with its language engines is registered, none of them can be made and no script runs.
namespace ScriptHostClass
{
inline const CUnicodeString ScriptingEnvironment = QStringLiteral("ScriptingSupport.ScriptingEnvironment");
inline const CUnicodeString ScriptUnit = QStringLiteral("ScriptingSupport.ScriptUnit");
inline const CUnicodeString Script = QStringLiteral("ScriptingSupport.Script");
} // namespace ScriptHostClass

// A named space in which scripts run and share the objects added to it under names.
class IScriptSpace : public virtual IObject
{
public:
    // Whether an object was added under the name.
    virtual bool HasNamedItem(const CUnicodeString& name) const = 0;
    // A new script belonging to the space; the name may be empty.
    virtual CPtr<IScript> CreateScript(const CUnicodeString& name) = 0;
    // Makes the object reachable from the space's scripts under the name; a name already taken is
    // refused with a check error.
    virtual void AddNamedItem(const CUnicodeString& name, const CPtr<IObject>& object) = 0;
};

// The script host's environment; every request makes a new object, the spaces belong to the host.
class IScriptingEnvironment : public virtual IObject
{
public:
    // The space of the name, made when it does not exist yet.
    virtual CPtr<IScriptSpace> GetScriptSpace(const CUnicodeString& name, int32_t options) = 0;
};
