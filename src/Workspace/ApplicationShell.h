#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

class CBatch;

// What the workspace and its items need of the application object and the main window beyond the
// workspace callback. The program sets it at start-up.
class IApplicationShell
{
public:
    virtual ~IApplicationShell() = default;

    // The batch-types file is password-protected and not the default one: it is never written.
    virtual bool AreBatchTypesWriteLocked() const = 0;
    // The task of the export the main window runs in place for this batch, or -1.
    virtual int32_t GetInPlaceExportTaskId(const CBatch& batch) const = 0;
    // Shows the registration-parameter pane, switched to documents or batches.
    virtual void ShowRegParamsPanel(bool documents) = 0;
    // The current batch type changed: everything that shows batch types is refreshed.
    virtual void OnBatchTypesChanged() {}
    // The batch-types lock: while set, changing batch types asks for the list's password. Setting it shows
    // the locked state in the main window; clearing it also clears the write lock.
    virtual bool AreBatchTypesLocked() const { return false; }
    virtual void SetBatchTypesLocked(bool /*locked*/) {}
};

void SetApplicationShell(IApplicationShell* shell);
// Asking when none is set is an internal error.
IApplicationShell& GetApplicationShell();
// Whether the application object has set itself as the shell (not so in tests of parts alone).
bool HasApplicationShell();
