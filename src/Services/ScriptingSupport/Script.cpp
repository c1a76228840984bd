/*
 * Keeps one script's text and language and turns them into a procedure that can be called again
 * and again. Run and Compile both go through CompileProcedure, which does its work only while
 * m_procedure is empty; a changed text or language empties it, so the next use compiles anew.
 */
#include "Services/ScriptingSupport/Script.h"

#include "Platform/Objects/Exceptions.h"
#include "Services/ScriptingSupport/ActiveScriptSite.h"
#include "Services/ScriptingSupport/ScriptSpace.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"

using namespace Qt::StringLiterals;

CScript::CScript(const CPtr<CScriptSpace>& space, const CUnicodeString& name)
    : m_language(u"JavaScript"_s), m_spaceName(space ? space->GetName() : CUnicodeString()), m_name(name),
      m_space(space)
{
}

CScript::~CScript() = default;

void CScript::SetLanguage(const CUnicodeString& language)
{
    if (language == m_language)
        return;
    m_language = language;
    m_procedure.Release();
}

void CScript::SetText(const CUnicodeString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_procedure.Release();
}

void CScript::CompileProcedure()
{
    if (m_procedure)
        return;
    if (!m_space)
        m_space = GetScriptSpace(m_spaceName);
    // The name is chosen once and kept when the text changes, so recompiling takes no new number
    // from the space.
    if (m_procedureName.isEmpty())
        m_procedureName = m_name.isEmpty() ? m_space->NextProcedureName() : m_name;
    m_procedure = m_space->CompileProcedure(m_language, m_text, m_procedureName);
}

void CScript::Run(const CPtr<IDispatch>& object, const CUnicodeString& prefixName)
{
    if (m_text.isEmpty())
        return;
    // The prefix scope needs the site, so the space is fetched ahead of compiling.
    if (!m_space)
        m_space = GetScriptSpace(m_spaceName);
    // Each run's errors carry its own name, also when runs of the space nest.
    CErrorPrefixScope prefix(m_space->Site(), prefixName.isEmpty() ? CUnicodeString() : prefixName + u':');
    CompileProcedure();
    // Set after compiling and read anew for each run, so a changed time-out counts from the next
    // run.
    m_space->Site().SetDeadline(m_space->GetTimeout());
    CVariant argument(object);
    m_procedure->Invoke(DISPID_VALUE, DISPATCH_METHOD, std::span<CVariant>(&argument, 1));
}

bool CScript::Compile(QStringList& errors)
{
    try {
        CompileProcedure();
        return true;
    } catch (const CException& e) {
        errors.append(e.GetMessage());
        return false;
    }
}
