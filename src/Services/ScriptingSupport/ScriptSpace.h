#pragma once

#include "Platform/Scripting/Dispatch.h"
#include "Platform/Scripting/LanguageEngine.h"

#include <QHash>

#include <utility>

class IScript;
class CActiveScriptSite;

// A named context in which scripts are compiled and run: one engine per language, one site, a time-out
// and the objects that its scripts see under global names.
class IScriptSpace : public virtual IObject
{
public:
    virtual CUnicodeString GetName() const = 0;
    // A new script of this space; the name may be empty.
    virtual CPtr<IScript> CreateScript(const CUnicodeString& name) = 0;
    // Makes the object visible to every script of the space under the name; a name in use is refused
    // with a check error.
    virtual void AddNamedObject(const CUnicodeString& name, const CPtr<IDispatch>& object) = 0;
    // The time-out of the following runs in milliseconds; 0 means none.
    virtual void SetTimeout(int32_t milliseconds) = 0;
    // The object added under the name, or null.
    virtual CPtr<IDispatch> GetNamedObject(const CUnicodeString& name) const = 0;
};

class CScriptSpace : public IScriptSpace
{
public:
    CScriptSpace(const CUnicodeString& name, bool noUserInterface);
    ~CScriptSpace() override;
    CScriptSpace(const CScriptSpace&) = delete;
    CScriptSpace& operator=(const CScriptSpace&) = delete;

    CUnicodeString GetName() const override { return m_name; }
    CPtr<IScript> CreateScript(const CUnicodeString& name) override;
    void AddNamedObject(const CUnicodeString& name, const CPtr<IDispatch>& object) override;
    void SetTimeout(int32_t milliseconds) override { m_timeout = milliseconds; }
    CPtr<IDispatch> GetNamedObject(const CUnicodeString& name) const override;

    int32_t GetTimeout() const { return m_timeout; }
    // The site of the space's engines, made with the first of them.
    CActiveScriptSite& Site();
    // The name of the next procedure without a name of its own: the space's name (or "Script") and a number.
    CUnicodeString NextProcedureName();
    // Compiles the text as a procedure in the engine of the language, made on first use.
    CPtr<IDispatch> CompileProcedure(const CUnicodeString& language, const CUnicodeString& text,
                                     const CUnicodeString& procedureName);

    // The live space of a name, or null.
    static CScriptSpace* Find(const CUnicodeString& name);

protected:
    int32_t m_timeout;

private:
    CUnicodeString m_name;
    bool m_noUserInterface;
    CPtr<CActiveScriptSite> m_site;
    QHash<CUnicodeString, CPtr<ILanguageEngine>> m_engines;
    QList<std::pair<CUnicodeString, CPtr<IDispatch>>> m_namedObjects;
    int32_t m_procedureCounter = 0;
};

// The space "Export": its own time-out, and no user interface.
class CExportScriptSpace : public CScriptSpace
{
public:
    CExportScriptSpace();
};
