#pragma once

#include "Services/Options/ExportOptions.h"
#include "Services/Text/XmlSerialize.h"

#include <cstdint>

// A batch's record of one export task that exported only part of the batch: what the export reported and
// the task's own copy of the export options. Copied as a whole.
class CExportTask
{
public:
    int32_t TaskID = -1;
    CUnicodeString ResultPath;
    CUnicodeString ItemToRemove;
    CUnicodeString Time;
    // The export's notes.
    CUnicodeString Reason;
    // The destination the task used (ExportDestination); only its record of the options is stored.
    int32_t LastExportType = ExportDestination::Folder;
    CExportOptions ExportOptions;

    // The record inside its "PartlyExportTask" element.
    void Serialize(CXmlElement element, bool reading);
};
