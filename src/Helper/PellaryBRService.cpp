/*
 * Queues export tasks that arrive as remote calls and runs them one at a time from a single-shot
 * timer on the event loop. AddTask appends an entry and arms the timer; RunNext takes out the
 * first entry that may run now and hands it to RunEntry. An export lets the event loop run between
 * its steps, so AddTask, CancelTask and the timer can come in while it is under way. m_running
 * marks that state, and the code that touches the queue has to allow for such nested calls.
 */
#include "Helper/PellaryBRService.h"

#include "Helper/BackgroundExportCallback.h"
#include "Helper/ExportTaskRun.h"
#include "Platform/Ipc/ServerConnection.h"
#include "Platform/Objects/Archive.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/MemoryFile.h"
#include "Platform/Objects/Warning.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Process/RegisteredMessages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <limits>

namespace
{
// The helper's remote object; the service does the work, the object only marks a workstation's session.
class CPellaryBRObject : public IObject
{
};

int32_t ReadTaskId(TarnNet::CServerCall& call)
{
    // Both remote methods carry a single 32-bit task id as their arguments, so one reader serves
    // them.
    CArchive archive(call.arguments, CArchive::Load);
    return archive.ReadInt32();
}

// Lets the event loop run for the time given: calls are answered, timers fire.
void RunEventsFor(int64_t milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    // The events are processed at least once, even for a time of 0. One pass gets at most 50 ms:
    // with 120 ms left it may take 50, with 20 ms left it may take 20.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents,
                                        int(std::clamp<int64_t>(deadline.remainingTime(), 0, 50)));
        // processEvents returns at once when nothing is pending; without the sleep the wait would
        // keep a processor core busy.
        if (!deadline.hasExpired())
            QThread::msleep(1);
    } while (!deadline.hasExpired());
}
} // namespace

CPellaryBRService::CPellaryBRService(int stepDelayMs) : m_stepDelayMs(stepDelayMs)
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { RunNext(); });

    const CUnicodeString className = QString::fromUtf16(PellaryBR::ClassName);
    m_server.RegisterClass(className,
                           [](TarnNet::CServerCall&) { return CPtr<IObject>(MakeObject<CPellaryBRObject>()); });
    m_server.RegisterMethod(className, QString::fromUtf16(PellaryBR::AddTaskSignature),
                            [this](TarnNet::CServerCall& call) { AddTask(ReadTaskId(call), &call.connection); });
    m_server.RegisterMethod(className, QString::fromUtf16(PellaryBR::CancelTaskSignature),
                            [this](TarnNet::CServerCall& call) { CancelTask(ReadTaskId(call)); });
    // CheckIdle looks at the connections as well as the queue, so it has to be asked again when a
    // connection changes, not only when a task ends.
    m_server.SetConnectionHandlers({}, [this](TarnNet::CServerConnection&) { CheckIdle(); });
}

CPellaryBRService::~CPellaryBRService()
{
    // Timer and server both call back into this object, and m_server, declared first, would be
    // destroyed last, after the queue and the idle handler. Both are stopped here while all
    // members still exist.
    m_timer.stop();
    m_server.Close();
}

bool CPellaryBRService::Listen(const CUnicodeString& endpoint)
{
    return m_server.Listen(endpoint);
}

void CPellaryBRService::AddTask(int32_t taskId, TarnNet::CServerConnection* owner)
{
    if (IsKnown(taskId))
        return;
    CEntry entry;
    // The run is built before the queue is touched, so a task file that cannot be read leaves no
    // entry behind.
    entry.run = std::make_unique<CExportTaskRun>(taskId);
    entry.owner = owner;
    m_queue.push_back(std::move(entry));
    Schedule(0);
}

void CPellaryBRService::CancelTask(int32_t taskId)
{
    // A running task is only told to stop; its final report comes from RunEntry once Run has
    // returned.
    if (m_running && m_running->run->GetTaskId() == taskId) {
        m_running->run->Cancel();
        return;
    }
    const auto found = std::find_if(m_queue.begin(), m_queue.end(),
                                    [taskId](const CEntry& entry) { return entry.run->GetTaskId() == taskId; });
    if (found == m_queue.end())
        return;
    // The entry leaves the queue before its result is written, so the timer cannot start it any
    // more.
    CEntry entry = std::move(*found);
    m_queue.erase(found);
    try {
        entry.run->WriteCancelledResult();
    } catch (const CException& e) {
        Warning(e);
    }
    Report(entry, {WM_QUORV_PELLARY_EXPORT_BATCH_PROCESSED, taskId, 0});
    CheckIdle();
}

bool CPellaryBRService::IsKnown(int32_t taskId) const
{
    if (m_running && m_running->run->GetTaskId() == taskId)
        return true;
    return std::any_of(m_queue.begin(), m_queue.end(),
                       [taskId](const CEntry& entry) { return entry.run->GetTaskId() == taskId; });
}

void CPellaryBRService::Schedule(int64_t delayMs)
{
    // QTimer takes an int, so a longer wait is capped. Waking too early does no harm, because
    // RunNext works out the wait again.
    const int delay = int(std::min<int64_t>(delayMs, std::numeric_limits<int>::max()));
    // Only an earlier time replaces a pending one: with 5000 ms left, Schedule(0) restarts the
    // timer and Schedule(9000) leaves it alone.
    if (!m_timer.isActive() || m_timer.remainingTime() > delay)
        m_timer.start(delay);
}

void CPellaryBRService::RunNext()
{
    // A task runs from the event loop; the pumping of its export must not start the next one inside it.
    if (m_running)
        return;
    // One window and one time of day serve the whole pass, so all queued tasks are judged alike.
    const CExportTimeWindow window = CExportTimeWindow::FromSettings();
    const QTime now = QTime::currentTime();
    // -1 means that no task has been found waiting for the window.
    int64_t wait = -1;
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        const int64_t untilOpen =
            it->run->GetDestinationType() == ExportDestination::QV ? window.MillisecondsUntilOpen(now) : 0;
        if (untilOpen > 0) {
            wait = wait < 0 ? untilOpen : std::min(wait, untilOpen);
            continue;
        }
        // The entry moves into a local variable, so calls that change the queue during the export
        // cannot move or destroy what m_running points to. The iterator is invalid after the
        // erase, which is why the pass ends here instead of going on.
        CEntry entry = std::move(*it);
        m_queue.erase(it);
        RunEntry(entry);
        // Replaces a timer shot that was dropped at the top because it fired inside the export.
        // With an empty queue the new pass merely reaches CheckIdle, which RunEntry does not call.
        Schedule(0);
        return;
    }
    if (wait > 0)
        Schedule(wait);
    CheckIdle();
}

void CPellaryBRService::RunEntry(CEntry& entry)
{
    m_running = &entry;
    const int32_t taskId = entry.run->GetTaskId();
    CBackgroundExportCallback callback(
        CFailedSendRetries::FromSettings(),
        [this, &entry](int32_t task, int32_t itemNumber, bool exported) {
            // An item for which no notice parameter can be made is passed over without a notice.
            if (const std::optional<int32_t> lParam = PellaryBR::MakeItemNoticeParam(itemNumber, exported))
                Report(entry, {WM_QUORV_PELLARY_EXPORT_ITEM_PROCESSED, task, *lParam});
        },
        RunEventsFor);
    bool written = false;
    try {
        entry.run->Run(callback, [this] { PumpStep(); });
        written = true;
    } catch (const CException& e) {
        Warning(e);
    }
    // From here on CancelTask no longer finds this task and leaves it alone.
    m_running = nullptr;
    // Without a result file the report would tell the workstation nothing; its task file stays.
    if (written)
        Report(entry, {WM_QUORV_PELLARY_EXPORT_BATCH_PROCESSED, taskId, 0});
}

void CPellaryBRService::Report(const CEntry& entry, const PellaryBR::CNotice& notice)
{
    const CUnicodeString name = PellaryBR::GetNoticeName(notice.message);
    const QByteArray arguments = PellaryBR::EncodeNoticeArguments(notice);
    // The owner is tested at each notice, so a connection lost in the middle of an export sends
    // the remaining notices to all connections.
    if (entry.owner && !entry.owner->IsClosed())
        entry.owner->Notify(name, arguments);
    else
        m_server.NotifyAll(name, arguments);
}

void CPellaryBRService::PumpStep()
{
    if (m_stepDelayMs > 0)
        RunEventsFor(m_stepDelayMs);
    else
        QCoreApplication::processEvents();
}

void CPellaryBRService::CheckIdle()
{
    // A task that waits for its time window keeps the helper running, and so does a connection
    // without tasks.
    if (m_running || !m_queue.empty() || !m_server.GetConnections().isEmpty())
        return;
    if (m_idle)
        m_idle();
}
