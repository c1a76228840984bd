#pragma once

#include "Platform/Objects/Time.h"
#include "Platform/Objects/UnicodeString.h"

// The application log: "log.txt" in the log folder, UTF-16 little-endian with a byte-order mark, one line
// per record ("2012.03.07 14:05:09 text" in local time). When a log server is set up ("Shell"/"LogServer"),
// each record is also sent to it; records that cannot be sent wait in the queue and go, in order, with a
// later record. After a failed delivery, records are only queued for six minutes.
//
// details: not written to the file; its last three "|"-separated fields are the record's numbers.
// quiet: no warning for file trouble and none for delivery trouble.
// error: marks the record as a failure for the log server.
// Never raises.
void WriteLogRecord(CUnicodeString text, CUnicodeString details, bool quiet, bool error);

// A path in the log folder.
CUnicodeString GetLogFolderFilePath(const CUnicodeString& fileName);

// The clock of the log (the system's by default; null restores it), so that the pause after a failed
// delivery can be tested.
using TLogClock = CTime (*)();
void SetLogClock(TLogClock clock);
