#pragma once

#include "Workspace/WorkspaceItem.h"

#include <cstdint>

// The workstation events that run a batch type's event script, by the codes of the scripts' Event field.
namespace WorkspaceEvent
{
enum : int32_t {
    StationStarted = 1,
    StationClosing = 2,
    ScanCompleted = 3,
    PageAdded = 4,
    BatchCreated = 5,
    DocumentCreated = 6,
    BatchItemDeleting = 7,
    PageTransforming = 8,
    PageTransformed = 9,
    BatchExporting = 10,
    BatchExported = 11
};
}

// Runs the script that the batch type concerned has for an event; the script host implements it, tests
// fake it. Without a runner no event script runs.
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
// Null when none is set.
IEventScriptRunner* GetEventScriptRunner();
