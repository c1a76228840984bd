#pragma once

#include "Platform/Objects/Warning.h"
#include "Services/Log/Log.h"

// Writes each warning to the application log instead of showing it, for when nobody is there to read a box.
class CLogWarningSink : public IWarningSink
{
public:
    void ShowWarning(const CUnicodeString& text) override { WriteLogRecord(text, {}, true, true); }
    void ShowInformation(const CUnicodeString& text) override { WriteLogRecord(text, {}, true, false); }
};
