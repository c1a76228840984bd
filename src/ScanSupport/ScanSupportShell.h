#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>
#include <memory>

class IScanDialog;
namespace Imbrel
{
class IScanCallback;
class IScanSettings;
class IScanSource;
} // namespace Imbrel

// What the scan support needs of the main window. The shell implements it; tests fake it. Without a
// shell (no main window) nothing is posted and the own scan dialog cannot be opened.
class IScanSupportShell
{
public:
    virtual ~IScanSupportShell() = default;

    // Wakes the main window's message loop, whose idle pass then drains the scanned files
    // (CScanSupport::OnIdle). Nothing happens when the main window is gone.
    virtual void PostIdleWakeUp() = 0;
    // Runs the main window's idle processing once.
    virtual void RunIdle() = 0;
    // The window that owns a driver's window during a scan (0: none).
    virtual quintptr GetActiveWindow() = 0;
    // Shows or hides the wait cursor while a scan is being started.
    virtual void SetWaitCursor(bool wait) = 0;
    // Opens the workstation's modeless scan dialog over the main window, titled with the workstation's
    // title, for the source with the settings; the operator starts the scans there and their pages and end
    // reach the callback. The dialog belongs to the caller.
    virtual std::unique_ptr<IScanDialog> OpenScanDialog(int32_t profileId, Imbrel::IScanSource* source,
                                                        Imbrel::IScanSettings* settings, const CUnicodeString& folder,
                                                        Imbrel::IScanCallback* callback) = 0;
};
