#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

class CBatch;

// The export commands of the main window that scripts use: the batch type's default destination, or one
// destination.
enum class ExportCommand : int32_t
{
    Default,
    CaptureServer,
    Halvern,
    Folder,
    Ftp,
    Script,
};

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

    // What scripts start through the main window. Without one nothing is scanned or exported and the
    // window cannot close.
    // False once the main window is gone (a script waiting lets the operator close it) or the application ends.
    virtual bool IsMainWindowAlive() const { return true; }
    // Runs what the main window does when its event loop goes idle (command states, toolbars).
    virtual void RunIdleProcessing() {}
    // Whether the main window may close: its closing checks and the closing event script answer, and nothing
    // else changes (the window stays, what runs goes on, the script objects stay open).
    virtual bool MayCloseMainWindow() { return false; }
    // Ends the application when control returns to its event loop; a scan or an export that runs is cancelled.
    virtual void QuitApplication() {}
    virtual bool IsScanning() const { return false; }
    // Scans into the workspace with the current batch type, as the operator's scan command does.
    virtual void ScanWithCurrentBatchType() {}
    // Whether the main window would export the batch with the command now.
    virtual bool CanExportBatch(const CBatch& /*batch*/, ExportCommand /*command*/) const { return false; }
    // Exports the batch as the command does; skipOptions: the destination's options dialog is not shown.
    virtual void ExportBatch(CBatch& /*batch*/, ExportCommand /*command*/, bool /*skipOptions*/) {}
};

void SetApplicationShell(IApplicationShell* shell);
// Asking when none is set is an internal error.
IApplicationShell& GetApplicationShell();
// Whether the application object has set itself as the shell (not so in tests of parts alone).
bool HasApplicationShell();
