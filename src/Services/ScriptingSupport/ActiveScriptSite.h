#pragma once

#include "Platform/Scripting/LanguageEngine.h"

class CScriptSpace;

// The site that the engines of a script space (or of a unit) report to: it finds the space's named
// objects, writes script errors as "prefix description (line n, pos m)" (only the line where the engine
// gives no position in the line) and holds the deadline of the next run.
class CActiveScriptSite : public IScriptEngineSite
{
public:
    // Without a space the site knows no named objects.
    CActiveScriptSite(CScriptSpace* space, bool noUserInterface);

    // The deadline of the next run: now plus the milliseconds; 0 means none. The runs of this site share it:
    // a run nested in another gives the outer one its time again from the nested run's start, and a nested run
    // stopped at the deadline gives it its time again from its end.
    void SetDeadline(int32_t milliseconds);
    void SetErrorPrefix(const CUnicodeString& prefix) { m_prefix = prefix; }
    const CUnicodeString& GetErrorPrefix() const { return m_prefix; }
    bool HasUserInterface() const override { return !m_noUserInterface; }
    // The space is going: the site no longer asks it.
    void DetachSpace() { m_space = nullptr; }

    CPtr<IDispatch> GetNamedItem(const CUnicodeString& name) override;
    void OnScriptError(const CScriptEngineError& error) override;
    void OnScriptTimeout() override;
    ScriptDeadline TakeDeadline() override;

private:
    CScriptSpace* m_space;
    ScriptDeadline m_deadline;
    CUnicodeString m_prefix;
    bool m_noUserInterface;
};

// Sets a site's error prefix for a scope and restores the one before at its end.
class CErrorPrefixScope
{
public:
    CErrorPrefixScope(CActiveScriptSite& site, const CUnicodeString& prefix)
        : m_site(site), m_previous(site.GetErrorPrefix())
    {
        site.SetErrorPrefix(prefix);
    }
    ~CErrorPrefixScope() { m_site.SetErrorPrefix(m_previous); }
    CErrorPrefixScope(const CErrorPrefixScope&) = delete;
    CErrorPrefixScope& operator=(const CErrorPrefixScope&) = delete;

private:
    CActiveScriptSite& m_site;
    CUnicodeString m_previous;
};
