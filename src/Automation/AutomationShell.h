#pragma once

#include "Platform/Objects/UnicodeString.h"

// What the automation object needs of the main window.
class IAutomationShell
{
public:
    virtual ~IAutomationShell() = default;

    // Shows the main window with its stored show command and brings it to the front.
    virtual void BringToFront() = 0;
    // The main window's scan entry: scans with the named scanner into the current batch. False when it
    // scanned nothing (a modal window open, the window busy, no such scanner, a failure, which it has shown).
    virtual bool ScanWithScanner(const CUnicodeString& scannerName) = 0;
};
