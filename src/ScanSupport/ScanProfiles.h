#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

namespace Imbrel
{
class IScanSourceSettings;
}

// Scanner settings kept outside the batch-types file. A batch type's scanning profile ("<ScanID>.prf" in
// the profiles folder, BatchTypeFiles.h) and the per-source settings files in "ScanningOptions" hold the
// same thing: one archive with the serialized source-settings object and nothing else.

// "ScanningOptions" in the application-data folder.
CUnicodeString GetScanningOptionsFolder();
// The per-source settings file of a device: its name with \ / : * ? " < > | made underscores, and the
// extension of its kind ("Isis", "Twain", "Wia"). Any other ScanSourceType is an internal error.
CUnicodeString GetSourceSettingsPath(const CUnicodeString& sourceName, int32_t sourceType);

// Reads the settings file into the settings. A file that cannot be opened or read leaves the settings as
// they were, is written to the log as a warning, and gives false.
bool ReadScanSourceSettings(const CUnicodeString& path, Imbrel::IScanSourceSettings& settings);
// Writes the settings as the whole content of the file, through a temporary file beside it, so that a
// failure keeps the previous file. The folder is made when missing. Failures raise.
void WriteScanSourceSettings(const CUnicodeString& path, Imbrel::IScanSourceSettings& settings);
