#pragma once

#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"
#include "Services/ScriptingSupport/ScriptSpace.h"

// Class names under which the script host registers its objects with the object factory.
namespace ScriptHostClass
{
inline const CUnicodeString ScriptingEnvironment = QStringLiteral("ScriptingSupport.ScriptingEnvironment");
inline const CUnicodeString ScriptUnit = QStringLiteral("ScriptingSupport.ScriptUnit");
inline const CUnicodeString Script = QStringLiteral("ScriptingSupport.Script");
inline const CUnicodeString ExportScriptModule = QStringLiteral("ScriptingSupport.ExportScriptModule");
} // namespace ScriptHostClass

// The entry point of the script host: named script spaces, the installed languages and the switch for
// script debugging (no debugger is offered; the switch is kept for the settings that name it).
class IScriptingEnvironment : public virtual IObject
{
public:
    // The live space of the name, or a new one ("Export" is the export scripts' space; an empty name
    // gives the anonymous space). A space lives while anybody holds it.
    virtual CPtr<IScriptSpace> GetSpace(const CUnicodeString& name) = 0;
    // The live space of the name, or null; null for an empty name.
    virtual CPtr<IScriptSpace> FindSpace(const CUnicodeString& name) = 0;
    virtual QStringList GetLanguages() = 0;
    virtual bool IsDebuggingEnabled() const = 0;
    virtual void SetDebuggingEnabled(bool enabled) = 0;
};

class CScriptingEnvironment : public IScriptingEnvironment
{
public:
    CPtr<IScriptSpace> GetSpace(const CUnicodeString& name) override;
    CPtr<IScriptSpace> FindSpace(const CUnicodeString& name) override;
    QStringList GetLanguages() override;
    bool IsDebuggingEnabled() const override;
    void SetDebuggingEnabled(bool enabled) override;
};

// GetSpace as the host's own classes use it.
CPtr<CScriptSpace> GetScriptSpace(const CUnicodeString& name);

// Registers the class names of ScriptHostClass with the object factory.
void RegisterScriptingSupportClasses();
