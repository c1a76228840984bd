#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

class CBatchType;
class CBatchTypeScripts;

// The index (from 1) of the script that the script-toolbar button command runs; -1 when the toolbar has no
// such button or the batch type no script of the button's name.
int32_t FindScriptOfButton(const CBatchType& type, int32_t command);

// The script that the run-script list selects first: the one named as the last chosen, else the first
// (index from 1; 1 also when the list is empty).
int32_t PreselectScript(const CBatchTypeScripts& scripts, const CUnicodeString& lastScript);
