#pragma once

#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"
#include "Platform/Scripting/Dispatch.h"

class CScriptSpace;

// One script text in one language, compiled on first use into a procedure of its space and run with one
// object as `this`.
class IScript : public virtual IObject
{
public:
    virtual CUnicodeString GetSpaceName() const = 0;
    // "VBScript" or "JavaScript".
    virtual void SetLanguage(const CUnicodeString& language) = 0;
    virtual CUnicodeString GetLanguage() const = 0;
    virtual void SetText(const CUnicodeString& text) = 0;
    virtual CUnicodeString GetText() const = 0;
    // Runs the script with the object as `this` and returns when it ends; an empty text does nothing.
    // The prefix name (followed by ":") starts the text of the run's errors. Compile and run errors and
    // the time-out raise an exception carrying the error text.
    virtual void Run(const CPtr<IDispatch>& object, const CUnicodeString& prefixName) = 0;
    // Compiles without running; on failure appends the error text to the list and gives false.
    virtual bool Compile(QStringList& errors) = 0;
};

class CScript : public IScript
{
public:
    // A script without a space (made by class name) takes its space when it first compiles.
    CScript(const CPtr<CScriptSpace>& space, const CUnicodeString& name);
    ~CScript() override;

    CUnicodeString GetSpaceName() const override { return m_spaceName; }
    void SetLanguage(const CUnicodeString& language) override;
    CUnicodeString GetLanguage() const override { return m_language; }
    void SetText(const CUnicodeString& text) override;
    CUnicodeString GetText() const override { return m_text; }
    void Run(const CPtr<IDispatch>& object, const CUnicodeString& prefixName) override;
    bool Compile(QStringList& errors) override;

    const CUnicodeString& GetProcedureName() const { return m_procedureName; }

private:
    void CompileProcedure();

    CUnicodeString m_language;
    CUnicodeString m_text;
    CUnicodeString m_spaceName;
    CUnicodeString m_name;
    CPtr<CScriptSpace> m_space;
    CPtr<IDispatch> m_procedure;
    CUnicodeString m_procedureName;
};
