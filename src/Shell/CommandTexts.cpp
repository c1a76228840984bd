/*
 * Turns command numbers into the words the user sees, and tidies the command list of a popup. Menu
 * text, tooltip and box title form a chain in which each step trims the result of the one before,
 * so a command without a menu text has an empty tooltip and title too. The two script-button texts
 * both start from the button's script, and an empty script makes them empty as well.
 */
#include "Shell/CommandTexts.h"

#include "Platform/Objects/Messages.h"
#include "Shell/CommandTable.h"
#include "Workspace/BatchTypes/ScriptToolbar.h"

using namespace Qt::StringLiterals;

CUnicodeString GetCommandText(int32_t id)
{
    const CUnicodeString key = u"CMD_PY_%1"_s.arg(id);
    return Messages::Has(key) ? Messages::Text(key) : CUnicodeString();
}

CUnicodeString GetCommandTip(int32_t id)
{
    CUnicodeString text = GetCommandText(id);
    text.remove(u'&');
    return text;
}

CUnicodeString GetCommandTitle(int32_t id)
{
    CUnicodeString text = GetCommandTip(id);
    if (text.endsWith(u"..."_s))
        text.chop(3);
    return text;
}

CUnicodeString GetCommandStatusText(int32_t id)
{
    const CUnicodeString key = u"STATUS_PY_%1"_s.arg(id);
    return Messages::Has(key) ? Messages::Text(key) : CUnicodeString();
}

void CleanPopupCommands(CArray<int32_t>& commands)
{
    // Going backwards keeps the indexes still to be visited valid after a deletion, and lets a
    // separator see its final neighbour. If 5 is hidden, {3, 0, 5, 0, 7} becomes {3, 0, 0, 7} and
    // then {3, 0, 7}.
    for (int32_t i = commands.GetSize() - 1; i >= 0; --i) {
        if (IsHiddenCommand(commands[i]))
            commands.DeleteAt(i);
        else if (commands[i] == 0 && i + 1 < commands.GetSize() && commands[i + 1] == 0)
            commands.DeleteAt(i);
    }
}

CUnicodeString GetScriptButtonScript(const CScriptToolbar& toolbar, int32_t id)
{
    if (!IsScriptButtonCommand(id))
        return {};
    const int32_t index = toolbar.GetScriptButtonIndex(id - Command::FirstScriptButton);
    return index < 0 ? CUnicodeString() : toolbar.Buttons[index].Script;
}

CUnicodeString GetScriptButtonStatusText(const CScriptToolbar& toolbar, int32_t id)
{
    const CUnicodeString script = GetScriptButtonScript(toolbar, id);
    return script.isEmpty() ? CUnicodeString() : Messages::Format(u"MSG_PY_RUN_SCRIPT_PROMPT"_s, {script});
}

CUnicodeString GetScriptButtonTip(const CScriptToolbar& toolbar, int32_t id, const CUnicodeString& shortcut)
{
    const CUnicodeString script = GetScriptButtonScript(toolbar, id);
    if (script.isEmpty() || shortcut.isEmpty())
        return script;
    return script + u" ("_s + shortcut + u')';
}
