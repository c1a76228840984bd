#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

class CBatchType;
class CBatchTypes;
class CScanSourceOptions;

// A batch type has chosen its scan source unless it names the virtual scanner without a folder.
bool HasScanSourceChosen(const CScanSourceOptions& source);

// The batch type whose scan source a scan uses: the type of the UID, or the unsorted type when that one
// has none chosen. An unknown UID is an internal error.
CBatchType& GetScanBatchType(const CBatchTypes& types, const CUnicodeString& typeUID);

// The scan support's mode of a scan command: 1 inserts before the selected item, 2 rescans the selected
// pages, 0 for the plain scans. Another command is an internal error.
int32_t GetScanModeOfCommand(int32_t command);
