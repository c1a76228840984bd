/*
 * Finds the script a toolbar button runs and the one a list preselects, both by name.
 */
#include "Shell/ScriptCommandRules.h"

#include "Shell/CommandTexts.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypeScript.h"

int32_t FindScriptOfButton(const CBatchType& type, int32_t command)
{
    const CUnicodeString name = GetScriptButtonScript(type.ScriptToolbar, command);
    return name.isEmpty() ? -1 : type.Scripts.IndexOfName(name);
}

int32_t PreselectScript(const CBatchTypeScripts& scripts, const CUnicodeString& lastScript)
{
    const int32_t index = scripts.IndexOfName(lastScript);
    // Indexes start at 1, so any result below that means no match.
    return index > 0 ? index : 1;
}
