#pragma once

#include "Platform/Objects/HashTable.h"
#include "Services/Options/ExportOptions.h"

#include <cstdint>

class CBatch;

// What the background export process reported for one task of a batch.
class CExportTaskResult
{
public:
    bool Success = false;
    // The destination the task used (ExportDestination) and its options.
    int32_t DestinationType = ExportDestination::Folder;
    CExportOptions ExportOptions;
    CUnicodeString ResultPath;
    CUnicodeString ItemToRemove;
    CUnicodeString Time;
    CUnicodeString Notes;
    // After a failure: the items of the batch that were exported, counted in pre-order from 1.
    CHashTable<int32_t> ExportedItemIndices;
};

// The export subsystem's reader of task results ("<task>r.xml" in the application-data folder), through
// which a batch read at start-up learns how the tasks it handed over ended.
class IExportResultReader
{
public:
    virtual ~IExportResultReader() = default;

    // False when the task has no result yet, or its file could not be read (the reader then deals with
    // the file). True with the result filled; the reader removes the file once it has been read.
    virtual bool LoadExportTaskResult(int32_t taskId, const CBatch& batch, CExportTaskResult& result) = 0;
};

// Set by the program at start-up; asking for the reader when none is set is an internal error.
void SetExportResultReader(IExportResultReader* reader);
IExportResultReader& GetExportResultReader();
