#pragma once

#include "Platform/Objects/PointerArray.h"
#include "ScriptEditor/Model/ScriptHolder.h"

#include <cstdint>

class CBatchTypeScripts;
class CScriptExportOptions;

// The holders the script editor is opened with, each over a fresh script object made from the records,
// and the way back into the records after it closed.

// From the batch-type scripts: the chosen named script (index from 1), the batch type's global module,
// then every other named script read-only.
void MakeBatchTypeScriptHolders(const CBatchTypeScripts& scripts, int32_t chosen,
                                CPointerArray<CCommonScriptHolder>& holders);
// Writes what was saved into the chosen script and the global module; true when anything changed.
bool StoreBatchTypeScripts(const CPointerArray<CCommonScriptHolder>& holders, CBatchTypeScripts& scripts,
                           int32_t chosen);

// From the export-by-script options: the export script, then the export's global module.
void MakeExportScriptHolders(const CScriptExportOptions& options, CPointerArray<CCommonScriptHolder>& holders);
bool StoreExportScripts(const CPointerArray<CCommonScriptHolder>& holders, CScriptExportOptions& options);
