#pragma once

#include "Platform/Objects/UnicodeString.h"

class CException;

// Where warnings go: the shell sets a sink that shows a message box; tests set one that records.
class IWarningSink
{
public:
    virtual ~IWarningSink() = default;
    virtual void ShowWarning(const CUnicodeString& text) = 0;
    // A message that reports no fault (the information icon); a sink without such a box shows a warning.
    virtual void ShowInformation(const CUnicodeString& text) { ShowWarning(text); }
};

// Sets the sink for the whole program and returns the previous one; null restores the default,
// which writes to the standard error output.
IWarningSink* SetWarningSink(IWarningSink* sink);

void Warning(const CException& exception);
void Warning(const CUnicodeString& text);
void Information(const CUnicodeString& text);
// True while the sink shows a warning or an information (a message box may be open over the window).
bool IsWarningShown();
