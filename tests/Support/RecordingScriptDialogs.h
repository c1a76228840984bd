#pragma once

#include "Platform/Scripting/ScriptDialogs.h"

#include <QStringList>

// Records the windows that scripts open while it is installed, and closes each with OK (an InputBox with
// Cancel).
class RecordingScriptDialogs : public IScriptDialogs
{
public:
    RecordingScriptDialogs() { SetScriptDialogs(this); }
    ~RecordingScriptDialogs() override { SetScriptDialogs(nullptr); }

    int32_t MessageBox(const CUnicodeString& text, int32_t, const CUnicodeString&) override
    {
        shown << text;
        return 1;
    }
    std::optional<CUnicodeString> InputBox(const CUnicodeString& prompt, const CUnicodeString&,
                                           const CUnicodeString&) override
    {
        shown << prompt;
        return std::nullopt;
    }

    QStringList shown;
};
