#pragma once

#include "BackgroundClient/PellaryBR.h"
#include "Helper/ExportTimeWindow.h"
#include "Platform/Ipc/Server.h"

#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

class CExportTaskRun;

namespace TarnNet
{
class CServerConnection;
}

// The helper's service: it serves the remote class "PellaryBR::PellaryBR" on the helper's endpoint and
// runs the export tasks handed to it one after the other, in the order they came, from the event loop, so
// that calls are answered while a task runs. A task for the data-capture server waits for the export time
// window while the tasks behind it go on. Each result is reported to the connection that handed the task
// over, or to every connection when that one has gone (the workstation may have started anew). The
// helper ends once it has no task and no connection.
class CPellaryBRService
{
public:
    // stepDelayMs: a pause after every step of an export; 0 for none.
    explicit CPellaryBRService(int stepDelayMs = 0);
    CPellaryBRService(const CPellaryBRService&) = delete;
    CPellaryBRService& operator=(const CPellaryBRService&) = delete;
    ~CPellaryBRService();

    // False when another helper serves the endpoint already.
    bool Listen(const CUnicodeString& endpoint);
    // Called when the helper may end: no task is left and no workstation is connected.
    void SetIdleHandler(std::function<void()> handler) { m_idle = std::move(handler); }

    // Reads the task file and queues the task; "ERR_PY_EXPORT_TASK_UNREADABLE" when it cannot be read.
    // A task already queued or running is not queued twice.
    void AddTask(int32_t taskId, TarnNet::CServerConnection* owner);
    // A queued task ends at once, a running one at its next step; both report. An unknown task is left
    // alone: it may have finished already.
    void CancelTask(int32_t taskId);

    // Calls the idle handler when nothing is left to do.
    void CheckIdle();

private:
    struct CEntry
    {
        std::unique_ptr<CExportTaskRun> run;
        CPtr<TarnNet::CServerConnection> owner;
    };

    void Schedule(int64_t delayMs);
    void RunNext();
    // Runs the entry that is taken out of the queue.
    void RunEntry(CEntry& entry);
    void Report(const CEntry& entry, const PellaryBR::CNotice& notice);
    void PumpStep();
    bool IsKnown(int32_t taskId) const;

    TarnNet::CServer m_server;
    std::deque<CEntry> m_queue;
    CEntry* m_running = nullptr;
    QTimer m_timer;
    std::function<void()> m_idle;
    const int m_stepDelayMs;
};
