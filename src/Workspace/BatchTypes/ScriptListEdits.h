#pragma once

#include "Workspace/BatchTypes/BatchTypeScript.h"
#include "Workspace/BatchTypes/ScriptToolbar.h"

#include <vector>

// The edits of a batch type's script list; the toolbar buttons follow the scripts they run by name.

// A script name: not empty once trimmed, shorter than 256 characters, not the separator text and no other
// script's name (the script at ownIndex keeps its own).
bool IsAcceptableScriptName(const CBatchTypeScripts& scripts, const CUnicodeString& name, int32_t ownIndex = -1);
// The script at the index takes the event; another script that had it loses it (its index is returned,
// -1 when there was none).
int32_t BindScriptEvent(CBatchTypeScripts& scripts, int32_t index, int32_t event);
// Renames the script (trimmed) and the first button that ran it by its old name; false when the name is
// refused (nothing changes).
bool RenameScript(CBatchTypeScripts& scripts, CScriptToolbar& toolbar, int32_t index, const CUnicodeString& typed);
// Inserts a new script at the index with its name and event (taken from another script that had it).
void InsertScript(CBatchTypeScripts& scripts, int32_t index, const CUnicodeString& name, int32_t event);
// Deletes the scripts of the indexes (from 1, any order), each with the first button that ran it.
void DeleteScripts(CBatchTypeScripts& scripts, CScriptToolbar& toolbar, std::vector<int32_t> indexes);
