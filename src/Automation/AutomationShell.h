#pragma once

#include "Platform/Objects/UnicodeString.h"

// What the automation object needs of the main window.
class IAutomationShell
{
public:
    virtual ~IAutomationShell() = default;

    // Shows the main window with its stored show command and brings it to the front.
    virtual void BringToFront() = 0;
    // The main window's scan entry: starts a scan with the named scanner into the current batch, or the
    // choice of a source when the name is not the batch type's source. It returns without waiting for the
    // operator (what needs a window runs later); true also when a modal window or a running scan leaves
    // nothing to do. False without a main window; failures raise.
    virtual bool ScanWithScanner(const CUnicodeString& scannerName) = 0;
    // Tells the operator why a scan request failed, once its caller has been answered (the caller is
    // told too). Nothing waits for the operator here.
    virtual void ReportScanFailure(const CUnicodeString& text) = 0;
};
