#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>
#include <optional>

// The windows that scripts open (MsgBox, InputBox), shown by the program's window; the headless core
// has none until the program installs them.
class IScriptDialogs
{
public:
    virtual ~IScriptDialogs() = default;
    // Shows a message with the buttons and icon of the code (0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore,
    // 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel, plus 16/32/48/64 for the icon) and gives the button that
    // closed it (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No).
    virtual int32_t MessageBox(const CUnicodeString& text, int32_t buttons, const CUnicodeString& title) = 0;
    // Asks for a text; nullopt when the operator cancelled.
    virtual std::optional<CUnicodeString> InputBox(const CUnicodeString& prompt, const CUnicodeString& title,
                                                   const CUnicodeString& defaultText) = 0;
};

// Installs the windows (null removes them); the caller keeps them alive while installed.
void SetScriptDialogs(IScriptDialogs* dialogs);
IScriptDialogs* GetScriptDialogs();
