/*
 * Answers export errors from a fixed stock of retries and passes item results on to a function.
 * AskOnError takes a retry first, then waits, and only then tells the exporter to try again.
 */
#include "Helper/BackgroundExportCallback.h"

#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"

#include <algorithm>

// Negative values count as 0, and the seconds are widened to 64 bits before the multiplication so
// that it cannot overflow.
CFailedSendRetries::CFailedSendRetries(int32_t count, int32_t delaySeconds)
    : m_left(std::max(count, 0)), m_delayMs(std::max<int64_t>(delaySeconds, 0) * 1000)
{
}

CFailedSendRetries CFailedSendRetries::FromSettings()
{
    const QString section = QStringLiteral("Shell");
    return CFailedSendRetries(CSetup<int32_t>(section, SettingFailedNetSendTaskRepeatCount, 5).Get(),
                              CSetup<int32_t>(section, SettingFailedNetSendTaskRepeatDelay, 3).Get());
}

bool CFailedSendRetries::TakeRetry(bool networkError)
{
    // The stock is never refilled: with a count of 2, the third network failure aborts, even if
    // sends succeeded in between.
    if (!networkError || m_left <= 0)
        return false;
    --m_left;
    return true;
}

CBackgroundExportCallback::CBackgroundExportCallback(CFailedSendRetries retries, TItemReport itemReport, TWait wait)
    : m_retries(retries), m_itemReport(std::move(itemReport)), m_wait(std::move(wait))
{
}

int32_t CBackgroundExportCallback::AskOnError(CUnicodeString, bool networkError)
{
    if (!m_retries.TakeRetry(networkError))
        return AbortRetryIgnore::Abort;
    if (m_wait)
        m_wait(m_retries.GetDelayMs());
    return AbortRetryIgnore::Retry;
}

void CBackgroundExportCallback::OnItemExportStateChanged(int32_t taskId, int32_t itemIndex, bool exported)
{
    if (m_itemReport)
        m_itemReport(taskId, itemIndex, exported);
}
