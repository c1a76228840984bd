#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

// What page processing (the image adder) tells the main window and asks of it. The main window forwards
// the progress and notes to its status bar and shows the question as a message box; tests fake it.
class IPageProcessCallback
{
public:
    virtual ~IPageProcessCallback() = default;

    // Pages or files done so far and still to come; their sum is at least 1.
    virtual void ShowProgress(int32_t done, int32_t remaining) = 0;
    // Replaces the progress by a text.
    virtual void ShowText(const CUnicodeString& text) = 0;
    virtual void Hide() = 0;
    // Leaves a note for the operator in the status bar after the work (the next work or a command's help
    // text replaces it).
    virtual void ShowNote(const CUnicodeString& text) = 0;
    // Shows the failure with Abort, Retry and Ignore; returns the answer (AbortRetryIgnore, Workspace/
    // WorkspaceCallback.h). Any other answer counts as Ignore.
    virtual int32_t AskOnError(const CUnicodeString& text) = 0;
    // Lets the user interface run between pages (message pump and idle pass): the operator may cancel the
    // scan there, and the scanner may queue further files.
    virtual void PumpMessages() = 0;
};
