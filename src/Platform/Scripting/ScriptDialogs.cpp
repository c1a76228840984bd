/*
 * Keeps one process-wide pointer to the dialogs, null until installed and not owned here.
 */
#include "Platform/Scripting/ScriptDialogs.h"

namespace
{
IScriptDialogs* g_dialogs = nullptr;
} // namespace

void SetScriptDialogs(IScriptDialogs* dialogs)
{
    g_dialogs = dialogs;
}

IScriptDialogs* GetScriptDialogs()
{
    return g_dialogs;
}
