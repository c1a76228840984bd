#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

class CArchive;

// A log record on its way to the log server.
struct CLogRecord
{
    CUnicodeString text;
    bool error = false;
    // The moment of logging as a UTC file time.
    uint64_t time = 0;
    int32_t number1 = 0;
    int32_t number2 = 0;
    int32_t number3 = 0;

    // Text, error byte, time (64 bits), the three numbers (32 bits each).
    void Store(CArchive& archive) const;
    // A damaged record raises "ERR_BAD_ARCHIVE".
    void Load(CArchive& archive);
    bool operator==(const CLogRecord&) const = default;
};

// The records that could not be delivered yet, oldest first, in "unstored.bin" in the log folder: records
// back to back, no header. None of these raises; trouble with the file only ends the operation.

// Appends every record of the file to the queue; reading stops silently at a damaged record.
void LoadLogQueue(CArray<CLogRecord>& queue);
// Replaces the file's content by the queue's records.
void SaveLogQueue(const CArray<CLogRecord>& queue);
// Adds one record at the end of the file.
void AppendToLogQueue(const CLogRecord& record);
