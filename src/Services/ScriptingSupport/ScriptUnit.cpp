/*
 * Runs one text of global code in its own script engine and hands out the resulting global object,
 * which GetDispatch builds on demand and keeps. The setters drop what depends on the changed
 * value: name and text drop the module, the language drops engine and site as well. Compile works
 * on a throw-away site and engine, so the kept ones stay as they are.
 */
#include "Services/ScriptingSupport/ScriptUnit.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/LanguageEngine.h"
#include "Services/ScriptingSupport/ActiveScriptSite.h"
#include "Services/Settings/Setup.h"

using namespace Qt::StringLiterals;

CScriptUnit::CScriptUnit(const CUnicodeString& name) : m_name(name), m_language(u"JavaScript"_s)
{
}

CScriptUnit::~CScriptUnit()
{
    // The unit lets go of the module before the engine that made it; its hold on the site ends
    // last, with the members.
    m_module.Release();
    m_engine.Release();
}

void CScriptUnit::SetName(const CUnicodeString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    m_module.Release();
}

void CScriptUnit::SetText(const CUnicodeString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_module.Release();
}

void CScriptUnit::SetLanguage(const CUnicodeString& language)
{
    if (language == m_language)
        return;
    m_language = language;
    m_module.Release();
    m_engine.Release();
    m_site.Release();
}

CPtr<IDispatch> CScriptUnit::GetDispatch()
{
    if (m_module)
        return m_module;
    // Engine and site are made together, and the silent flag is read here, so setting it later
    // does not reach this site.
    if (!m_engine) {
        m_site = MakeObject<CActiveScriptSite>(nullptr, m_noUserInterface);
        m_site->SetErrorPrefix(u"GlobalModule:"_s);
        m_engine = CreateLanguageEngine(m_language, CPtr<IScriptEngineSite>(m_site.Get()), false);
    }
    // The module's own code of an export runs within the export scripts' time-out; that of a batch type has
    // none (the event scripts' time-out is theirs alone). Calls from scripts run within the calling script's.
    m_site->SetDeadline(m_noUserInterface ? CSetup<int32_t>(u"Shell/Script"_s, u"ExportScriptTimeout"_s, 0).Get() : 0);
    m_module = m_engine->ParseScriptText(m_text);
    return m_module;
}

bool CScriptUnit::Compile(QStringList& errors)
{
    try {
        const CPtr<CActiveScriptSite> site = MakeObject<CActiveScriptSite>(nullptr, m_noUserInterface);
        const CPtr<ILanguageEngine> engine =
            CreateLanguageEngine(m_language, CPtr<IScriptEngineSite>(site.Get()), true);
        engine->ParseScriptText(m_text);
        return true;
    } catch (const CException& e) {
        // Only a CException counts as a failed check; other exceptions pass to the caller.
        errors.append(e.GetMessage());
        return false;
    }
}
