#pragma once

#include <QTime>

#include <cstdint>

// The daily window in which the helper sends tasks to the data-capture server, from a start to an end
// time of day in local time. The end lies after midnight when it is earlier than the start; equal times
// mean no window: such tasks may run at any time.
class CExportTimeWindow
{
public:
    CExportTimeWindow() = default;
    CExportTimeWindow(QTime start, QTime end);
    // The settings "QVExportTaskStartTime" and "QVExportTaskEndTime" of section "Shell".
    static CExportTimeWindow FromSettings();

    bool IsSet() const { return m_startMs != m_endMs; }
    // 0 when a task may run at the time of day now, else the milliseconds until the window opens.
    int64_t MillisecondsUntilOpen(QTime now) const;

private:
    int32_t m_startMs = 0;
    int32_t m_endMs = 0;
};
