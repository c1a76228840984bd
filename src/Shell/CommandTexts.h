#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

class CScriptToolbar;

// The menu text of a command ("&New Batch"); its tooltip is the text without the mnemonic marks.
CUnicodeString GetCommandText(int32_t id);
CUnicodeString GetCommandTip(int32_t id);
// The title of the box the command opens: its tooltip without the closing "...".
CUnicodeString GetCommandTitle(int32_t id);
// The sentence the status bar shows while the command is pointed at in a menu or on a toolbar.
CUnicodeString GetCommandStatusText(int32_t id);

// A popup's commands (0 for a separator) as they are shown: hidden commands removed, and a separator
// removed where the item after it is also a separator, visiting from the last item to the first.
void CleanPopupCommands(CArray<int32_t>& commands);

// The script of a script-toolbar button command (40122 and up), counting only the buttons that are not
// separators; empty when the toolbar has fewer buttons.
CUnicodeString GetScriptButtonScript(const CScriptToolbar& toolbar, int32_t id);
// Its status-bar text ("MSG_PY_RUN_SCRIPT_PROMPT" with the script) and its tooltip (the script, with
// " (shortcut)" when it has a shortcut); empty for a button that is not there.
CUnicodeString GetScriptButtonStatusText(const CScriptToolbar& toolbar, int32_t id);
CUnicodeString GetScriptButtonTip(const CScriptToolbar& toolbar, int32_t id, const CUnicodeString& shortcut);
