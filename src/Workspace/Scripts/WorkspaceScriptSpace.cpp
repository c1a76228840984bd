/*
 * Keeps one script space alive between runs and hands out compiled scripts from it, cached by
 * name. Each request compares the texts and languages with those last used: a match reuses the
 * cached script, a difference drops the space with all its scripts and starts again. The global
 * module goes into the space before a script is created in it.
 */
#include "Workspace/Scripts/WorkspaceScriptSpace.h"

#include "Platform/Objects/ObjectFactory.h"
#include "Services/Options/ExportOptions.h"
#include "Services/ScriptingSupport/Script.h"
#include "Services/ScriptingSupport/ScriptUnit.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"

using namespace Qt::StringLiterals;

namespace
{
const CUnicodeString kMainSpace = u"Main"_s;
const CUnicodeString kGlobalModule = u"GlobalModule"_s;
} // namespace

CWorkspaceScriptSpace::CWorkspaceScriptSpace() = default;

CWorkspaceScriptSpace::~CWorkspaceScriptSpace() = default;

CPtr<IScript> CWorkspaceScriptSpace::Prepare(const CBatchTypeScript& script, const CBatchTypeScript& globalModule)
{
    auto compiled = m_scripts.find(script.Name);
    // A name not seen before is no change: it is compiled into the existing space.
    const bool scriptChanged =
        compiled != m_scripts.end() && (compiled->language != script.Language || compiled->text != script.Script);
    if (!m_space || scriptChanged || globalModule.Language != m_moduleLanguage || globalModule.Script != m_moduleText) {
        m_scripts.clear();
        m_space.Release();
        const CPtr<IScriptingEnvironment> environment =
            CreateObject<IScriptingEnvironment>(ScriptHostClass::ScriptingEnvironment);
        PY_ASSERT(environment);
        m_space = environment->GetSpace(kMainSpace);
        PY_ASSERT(m_space);
        m_moduleLanguage = globalModule.Language;
        m_moduleText = globalModule.Script;
        // Clearing the hash made the old iterator invalid; the end position sends the script to
        // compilation below.
        compiled = m_scripts.end();
    }

    // The space itself is asked whether it holds the module, so a reused space does not get it
    // twice.
    if (!globalModule.Script.isEmpty() && !m_space->GetNamedObject(kGlobalModule)) {
        const CPtr<IScriptUnit> unit = CreateObject<IScriptUnit>(ScriptHostClass::ScriptUnit);
        PY_ASSERT(unit);
        unit->SetLanguage(GetScriptLanguageName(globalModule.Language));
        unit->SetText(globalModule.Script);
        m_space->AddNamedObject(kGlobalModule, unit->GetDispatch());
    }

    if (compiled == m_scripts.end()) {
        const CPtr<IScript> run = m_space->CreateScript({});
        PY_ASSERT(run);
        run->SetLanguage(GetScriptLanguageName(script.Language));
        run->SetText(script.Script);
        compiled = m_scripts.insert(script.Name, {script.Language, script.Script, run});
    }
    return compiled->script;
}
