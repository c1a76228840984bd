#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/IntTextCheck.h"
#include "ScanSupport/ScanSupport.h"

class CScanSourceOptions;

// The decisions of the scan-source dialog, free of widgets.

// What a list of sources shows after a source's name: for the virtual scanner the words that say it
// imports from a folder; nothing for a scanner, whose name is its maker and model.
CUnicodeString GetScanSourceTypeSuffix(int32_t sourceType);

// The row the dialog selects first: with a requested scanner, the last real scanner of that name; else the
// last row of the options' type (and, for a real scanner, name). Row 0 (the virtual scanner) when none.
int32_t PreselectScanSource(const CArray<CScanSourceEntry>& sources, const CScanSourceOptions& options,
                            const CUnicodeString& requestedSource);

// The source that scanning with a named scanner takes when the batch type has none chosen: among the real
// scanners of that name or device name, the one of the highest source type (WIA before TWAIN before ISIS); -1 when none.
int32_t FindNamedScanSource(const CArray<CScanSourceEntry>& sources, const CUnicodeString& name);

// Whether the text names a folder the virtual scanner can read: not empty, a valid absolute name of an
// existing folder. The message and its parameters when it does not.
CIntTextCheck CheckFolderPath(const CUnicodeString& text);
