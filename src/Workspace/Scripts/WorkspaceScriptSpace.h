#pragma once

#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"
#include "Workspace/BatchTypes/BatchTypeScript.h"

#include <QHash>

class IScript;
class IScriptSpace;

// The space "Main" in which the workspace runs its event and toolbar scripts, kept with its engines, its global
// module and its compiled scripts from one run to the next. It is built anew when the global module or a script it
// compiled comes with another text or language, so edited scripts take effect in a fresh space.
class CWorkspaceScriptSpace
{
public:
    CWorkspaceScriptSpace();
    ~CWorkspaceScriptSpace();
    CWorkspaceScriptSpace(const CWorkspaceScriptSpace&) = delete;
    CWorkspaceScriptSpace& operator=(const CWorkspaceScriptSpace&) = delete;

    // The script of the space for the batch type's script, compiled on its first run, with the global module added
    // to the space under the name "GlobalModule" (whose code runs here the first time). An empty global module adds
    // nothing, so that no engine starts for its language.
    CPtr<IScript> Prepare(const CBatchTypeScript& script, const CBatchTypeScript& globalModule);

private:
    struct CCompiled
    {
        int32_t language;
        CUnicodeString text;
        CPtr<IScript> script;
    };

    CPtr<IScriptSpace> m_space;
    int32_t m_moduleLanguage = 0;
    CUnicodeString m_moduleText;
    // By the scripts' names.
    QHash<CUnicodeString, CCompiled> m_scripts;
};
