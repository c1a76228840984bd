/*
 * Gives scripts a shared context, entered by name in a registry. An engine is built when a
 * procedure in its language is first compiled, and the engines share one site. Named objects and
 * engines may come in either order: a new object is announced to the existing engines, and a new
 * engine is told of the existing objects.
 */
#include "Services/ScriptingSupport/ScriptSpace.h"

#include "Platform/Objects/Exceptions.h"
#include "Services/ScriptingSupport/ActiveScriptSite.h"
#include "Services/ScriptingSupport/Script.h"
#include "Services/Settings/Setup.h"

#include <QMultiHash>

using namespace Qt::StringLiterals;

namespace
{
// The live spaces by name; the registry holds no references.
QMultiHash<CUnicodeString, CScriptSpace*>& Registry()
{
    static QMultiHash<CUnicodeString, CScriptSpace*> registry;
    return registry;
}

int32_t TimeoutSetting(const CUnicodeString& name)
{
    return CSetup<int32_t>(u"Shell/Script"_s, name, 0).Get();
}
} // namespace

CScriptSpace::CScriptSpace(const CUnicodeString& name, bool noUserInterface)
    : m_timeout(TimeoutSetting(u"DefaultScriptTimeout"_s)), m_name(name), m_noUserInterface(noUserInterface)
{
    Registry().insert(m_name, this);
}

CScriptSpace::~CScriptSpace()
{
    // Several spaces may share a name, so the entry is removed by name and pointer; the others
    // stay findable.
    Registry().remove(m_name, this);
    // Objects and engines go first. The site is then detached because it is reference-counted and
    // may outlive the space, whose pointer it was given.
    m_namedObjects.clear();
    m_engines.clear();
    if (m_site)
        m_site->DetachSpace();
}

CScriptSpace* CScriptSpace::Find(const CUnicodeString& name)
{
    // Of several live spaces with one name, the latest made is found.
    return Registry().value(name, nullptr);
}

CPtr<IScript> CScriptSpace::CreateScript(const CUnicodeString& name)
{
    return MakeObject<CScript>(CPtr<CScriptSpace>(this), name);
}

void CScriptSpace::AddNamedObject(const CUnicodeString& name, const CPtr<IDispatch>& object)
{
    if (GetNamedObject(name))
        GenerateCheck(u"ERR_PY_SCRIPT_CANNOT_ADD_NAMED_OBJECT_BECAUSE_SPACE_HAS_OBJECT_WITH_NAME"_s, name);
    PY_ASSERT(object);
    m_namedObjects.append({name, object});
    // Engines made later learn the name in CompileProcedure.
    for (const CPtr<ILanguageEngine>& engine : std::as_const(m_engines))
        engine->AddNamedItem(name);
}

CPtr<IDispatch> CScriptSpace::GetNamedObject(const CUnicodeString& name) const
{
    for (const auto& [objectName, object] : m_namedObjects) {
        if (objectName == name)
            return object;
    }
    return {};
}

CActiveScriptSite& CScriptSpace::Site()
{
    if (!m_site)
        m_site = MakeObject<CActiveScriptSite>(this, m_noUserInterface);
    return *m_site;
}

CUnicodeString CScriptSpace::NextProcedureName()
{
    // Counting starts at 1: the space "Export" gives Export1, then Export2.
    ++m_procedureCounter;
    return (m_name.isEmpty() ? u"Script"_s : m_name) + QString::number(m_procedureCounter);
}

CPtr<IDispatch> CScriptSpace::CompileProcedure(const CUnicodeString& language, const CUnicodeString& text,
                                               const CUnicodeString& procedureName)
{
    CPtr<ILanguageEngine> engine = m_engines.value(language);
    if (!engine) {
        engine = CreateLanguageEngine(language, CPtr<IScriptEngineSite>(&Site()), false);
        for (const auto& named : std::as_const(m_namedObjects))
            engine->AddNamedItem(named.first);
        // Stored once it knows the named objects but before the text is parsed, so the engine is
        // kept when the parsing fails.
        m_engines.insert(language, engine);
    }
    const CPtr<IDispatch> procedure = engine->ParseProcedure(procedureName, text);
    PY_ASSERT(procedure);
    return procedure;
}

CExportScriptSpace::CExportScriptSpace() : CScriptSpace(u"Export"_s, true)
{
    // Replaces the value that the base constructor has just read from DefaultScriptTimeout.
    m_timeout = TimeoutSetting(u"ExportScriptTimeout"_s);
}
