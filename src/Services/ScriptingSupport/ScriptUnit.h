#pragma once

#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"
#include "Platform/Scripting/Dispatch.h"

class CActiveScriptSite;
class ILanguageEngine;

// A module of global code (a batch type's global module) in its own engine; a space offers its global
// functions to its scripts as a named object.
class IScriptUnit : public virtual IObject
{
public:
    virtual CUnicodeString GetName() const = 0;
    virtual void SetName(const CUnicodeString& name) = 0;
    // "VBScript" or "JavaScript".
    virtual void SetLanguage(const CUnicodeString& language) = 0;
    virtual CUnicodeString GetLanguage() const = 0;
    virtual void SetText(const CUnicodeString& text) = 0;
    virtual CUnicodeString GetText() const = 0;
    // Checks the code in a fresh engine without running it; on failure appends the error text to the
    // list and gives false.
    virtual bool Compile(QStringList& errors) = 0;
    // The module's global object, running the code first when it has not run yet. That code runs without
    // a time-out unless the unit is silent.
    virtual CPtr<IDispatch> GetDispatch() = 0;
    // Runs without user interface and within the export scripts' time-out (the global module of an export).
    // Set before the first GetDispatch.
    virtual void SetSilent() = 0;
};

class CScriptUnit : public IScriptUnit
{
public:
    explicit CScriptUnit(const CUnicodeString& name = {});
    ~CScriptUnit() override;

    CUnicodeString GetName() const override { return m_name; }
    void SetName(const CUnicodeString& name) override;
    void SetLanguage(const CUnicodeString& language) override;
    CUnicodeString GetLanguage() const override { return m_language; }
    void SetText(const CUnicodeString& text) override;
    CUnicodeString GetText() const override { return m_text; }
    bool Compile(QStringList& errors) override;
    CPtr<IDispatch> GetDispatch() override;
    void SetSilent() override { m_noUserInterface = true; }

private:
    CUnicodeString m_name;
    CUnicodeString m_language;
    CUnicodeString m_text;
    bool m_noUserInterface = false;
    CPtr<CActiveScriptSite> m_site;
    CPtr<ILanguageEngine> m_engine;
    CPtr<IDispatch> m_module;
};
