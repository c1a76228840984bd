/*
 * Edits the script list of a batch type together with the toolbar, whose buttons know their
 * scripts by name alone. The script at index 0 is never changed here: the edits assert indexes
 * from 1. BindScriptEvent takes an event from its earlier holder before giving it to another
 * script, and InsertScript relies on it for a new one.
 */
#include "Workspace/BatchTypes/ScriptListEdits.h"

#include "Platform/Objects/Exceptions.h"

#include <algorithm>

namespace
{
constexpr qsizetype kNameLimit = 256;
} // namespace

bool IsAcceptableScriptName(const CBatchTypeScripts& scripts, const CUnicodeString& name, int32_t ownIndex)
{
    const CUnicodeString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.size() >= kNameLimit || trimmed == ScriptToolbarSeparator)
        return false;
    const int32_t holder = scripts.IndexOfName(trimmed);
    return holder < 0 || holder == ownIndex;
}

int32_t BindScriptEvent(CBatchTypeScripts& scripts, int32_t index, int32_t event)
{
    PY_ASSERT(index >= 1 && index < scripts.GetSize());
    int32_t loser = -1;
    // None can belong to many scripts, so it is taken from nobody.
    if (event != ScriptEvent::None) {
        for (int32_t i = 1; i < scripts.GetSize() && loser < 0; ++i) {
            if (i != index && scripts[i].Event == event)
                loser = i;
        }
        if (loser >= 0)
            scripts[loser].Event = ScriptEvent::None;
    }
    scripts[index].Event = event;
    return loser;
}

bool RenameScript(CBatchTypeScripts& scripts, CScriptToolbar& toolbar, int32_t index, const CUnicodeString& typed)
{
    PY_ASSERT(index >= 1 && index < scripts.GetSize());
    const CUnicodeString name = typed.trimmed();
    // The old name is copied first, since the button can be found only by it.
    const CUnicodeString old = scripts[index].Name;
    if (name == old)
        return true;
    if (!IsAcceptableScriptName(scripts, name, index))
        return false;
    scripts[index].Name = name;
    const int32_t button = toolbar.IndexOfScript(old);
    if (button >= 0)
        toolbar.Buttons[button].Script = name;
    return true;
}

void InsertScript(CBatchTypeScripts& scripts, int32_t index, const CUnicodeString& name, int32_t event)
{
    // An index equal to the size appends. The name is not checked here; IsAcceptableScriptName is
    // the test for it.
    PY_ASSERT(index >= 1 && index <= scripts.GetSize());
    CBatchTypeScript script;
    script.Name = name.trimmed();
    scripts.InsertAt(script, index);
    // Binding comes after the insert because it needs the script at its final index.
    BindScriptEvent(scripts, index, event);
}

void DeleteScripts(CBatchTypeScripts& scripts, CScriptToolbar& toolbar, std::vector<int32_t> indexes)
{
    std::sort(indexes.begin(), indexes.end());
    // Highest index first, so the lower ones stay valid; the button is looked up while the script
    // still has its name to give.
    for (auto i = indexes.rbegin(); i != indexes.rend(); ++i) {
        PY_ASSERT(*i >= 1 && *i < scripts.GetSize());
        const int32_t button = toolbar.IndexOfScript(scripts[*i].Name);
        if (button >= 0)
            toolbar.Buttons.DeleteAt(button);
        scripts.DeleteAt(*i);
    }
}
