#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QDate>

#include <cstdint>

// The log grows without end; at start-up a log longer than this is cut down to the lines of the last days.
inline constexpr int64_t LogTrimThreshold = 20 * 1024 * 1024;

// Whether a log line survives the trim on the given day: it starts with its date "YYYY?MM?DD" (digits at
// 0-3, 5-6 and 8-9), and that date is at most one day before today (today, yesterday, or later).
bool IsLogLineKept(QStringView line, const QDate& today);

// Trims the log file when it is longer than the threshold: the lines that are kept stay in their order,
// after the byte-order mark; when none is kept the file becomes empty; when all are kept it is left alone.
// The file is replaced as a whole. Failures leave the file as it was and are not reported.
void TrimLogFile(const CUnicodeString& path, const QDate& today, int64_t threshold = LogTrimThreshold);
