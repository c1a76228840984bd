#pragma once

#include "Workspace/BatchTypes/BatchTypeScript.h"
#include "Workspace/Items/WorkspaceItem.h"

#include <cstdint>

// Stands in for the batch types' event scripts: while one is set, every event that would run a script is
// handed to it instead (CWorkspace::RunEventScript still skips events while undo replays or scripts are
// disabled, and reports failures as for a script). Tests of the operations that raise events set one.
class IEventScriptRunner
{
public:
    virtual ~IEventScriptRunner() = default;

    // True when no script ran or the script succeeded; message receives what the script said. silent: the
    // runner shows nothing, the workspace reports the failure to its caller.
    virtual bool RunEventScript(CWorkspace& workspace, int32_t event, const CUnicodeString& info,
                                const CWorkspaceItemArray& items, bool silent, CUnicodeString& message) = 0;
};

void SetEventScriptRunner(IEventScriptRunner* runner);
// Null when none is set: the batch types' scripts run through the script host.
IEventScriptRunner* GetEventScriptRunner();
