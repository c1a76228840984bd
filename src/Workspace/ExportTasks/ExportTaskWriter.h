#pragma once

#include "Platform/Objects/HashTable.h"
#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

class CBatch;
class CExportOptions;

// The export subsystem's writer of export task files, which hand a batch's export to the background
// export process. The workspace rewrites the files of its partly exported tasks at exit through it.
class IExportTaskWriter
{
public:
    virtual ~IExportTaskWriter() = default;

    // Writes the task file of the task (the task letter "i" in the application-data folder), replacing an
    // existing one. itemPositions: the items of the batch already exported, counted in pre-order from 1.
    // Failures raise.
    virtual void WriteExportTaskFile(int32_t taskId, int32_t destinationType, const CBatch& batch,
                                     const CExportOptions& options, const CUnicodeString& resultPath,
                                     const CUnicodeString& itemToRemove, const CHashTable<int32_t>& itemPositions) = 0;
};

// Set by the program at start-up; asking for the writer when none is set is an internal error.
void SetExportTaskWriter(IExportTaskWriter* writer);
IExportTaskWriter& GetExportTaskWriter();
