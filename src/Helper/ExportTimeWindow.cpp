/*
 * Reduces both ends of the window to milliseconds since midnight and works out from them how long
 * a task must still wait.
 */
#include "Helper/ExportTimeWindow.h"

#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"

#include <QDate>

namespace
{
constexpr int64_t DayMs = 24 * 60 * 60 * 1000;

// Only the time of day of a stored time counts; the date part is whatever the options dialog kept.
int32_t ReadTimeOfDay(QLatin1String valueName)
{
    // Midnight for both ends when nothing is stored, which makes them equal and so sets no window.
    const CTime defaultTime = CTime::FromDateTime(QDateTime(QDate(1980, 1, 1), QTime(0, 0)));
    const CTime stored = CSetup<CTime>(QStringLiteral("Shell"), valueName, defaultTime).Get();
    return stored.ToDateTime().toLocalTime().time().msecsSinceStartOfDay();
}

int32_t ToMs(QTime time)
{
    return time.isValid() ? time.msecsSinceStartOfDay() : 0;
}
} // namespace

CExportTimeWindow::CExportTimeWindow(QTime start, QTime end) : m_startMs(ToMs(start)), m_endMs(ToMs(end))
{
}

CExportTimeWindow CExportTimeWindow::FromSettings()
{
    CExportTimeWindow window;
    window.m_startMs = ReadTimeOfDay(SettingExportTaskStartTime);
    window.m_endMs = ReadTimeOfDay(SettingExportTaskEndTime);
    return window;
}

int64_t CExportTimeWindow::MillisecondsUntilOpen(QTime now) const
{
    if (!IsSet())
        return 0;
    const int64_t at = ToMs(now);
    // A window from 22:00 to 06:00 takes the second form: 23:00 and 05:00 are open, 06:00 is not.
    const bool open = m_startMs < m_endMs ? (at >= m_startMs && at < m_endMs) : (at >= m_startMs || at < m_endMs);
    if (open)
        return 0;
    // Adding a day keeps the difference positive: for 08:00 to 18:00, at 20:00 it is 8 - 20 + 24 =
    // 12 hours.
    return (m_startMs - at + DayMs) % DayMs;
}
