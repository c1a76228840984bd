#pragma once

#include <functional>
#include <memory>
#include <vector>

class CScanSupport;
class IScanSupportShell;
class IWarningSink;

// The one place that wires the workstation: it sets the process-wide services and registers the classes
// that the program makes by name, in the order of the start-up, and clears them again in the reverse
// order at exit. Nothing else in the program sets a service; a service asked for but not set is an
// internal error.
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

    // The start-up's services: the export task files, the image library with its page analysis, the
    // scanner manager and the scan support over it (with the main window's side, which may be null), the
    // property classes, the data-capture server client. Called once.
    void Start(IScanSupportShell* scanSupportShell);

private:
    void OnExit(std::function<void()> step);

    std::vector<std::function<void()>> m_exitSteps;
    std::unique_ptr<CScanSupport> m_scanSupport;
};
