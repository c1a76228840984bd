#pragma once

#include "Services/Log/LogWarningSink.h"

#include <functional>
#include <memory>
#include <vector>

class CScanSupport;
class IScanSupportShell;
class IWarningSink;

// The one place that wires the workstation: it sets the process-wide services and registers the classes
// that the program makes by name, each when the start-up (CTarnApp) comes to it, and clears them again in
// the reverse order at exit. Nothing else in the program sets a service; a service asked for but not set
// is an internal error.
class CApplicationServices
{
public:
    // Warnings go to the sink from here on, until the object is gone: an error that escapes the
    // application's main routine is still shown through it.
    explicit CApplicationServices(IWarningSink& warningSink);
    CApplicationServices(const CApplicationServices&) = delete;
    CApplicationServices& operator=(const CApplicationServices&) = delete;
    // Clears whatever the start-up set, the last first.
    ~CApplicationServices();

    // The start-up's services, each once, in this order. The script host that runs the batch types' scripts.
    void StartScriptHost();
    // The data-capture server client, before anything is logged or exported.
    void StartCaptureServerClient();
    // The export task files come before the workspace opens: it reads what became of the export tasks its
    // batches handed over. The saving of pages from scripts is registered with them.
    void StartExportTaskFiles();
    // The image library, its codecs prepared once, with the form and barcode analysis of the pages.
    void StartImageLibrary();
    // The scanner manager, then the scan support over it, with the main window's side (which may be null).
    void StartScanSupport(IScanSupportShell* scanSupportShell);
    // The property classes that components exchange.
    void StartPropertyClasses();
    // All of the above in their order, for a program without a main window.
    void Start(IScanSupportShell* scanSupportShell);

    // At exit the scan support goes before the main window it reports to; nothing when it is gone.
    void StopScanSupport();
    // From now on warnings are written to the log instead of being shown (an end that nobody watches).
    void SendWarningsToLog();

private:
    void OnExit(std::function<void()> step);

    std::vector<std::function<void()>> m_exitSteps;
    std::unique_ptr<CScanSupport> m_scanSupport;
    CLogWarningSink m_logWarnings;
    bool m_warningsToLog = false;
};
