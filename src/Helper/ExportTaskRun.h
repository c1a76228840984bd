#pragma once

#include "Export/BatchExporter.h"
#include "Workspace/ExportTasks/ExportResultReader.h"

#include <cstdint>
#include <memory>

class CBatch;
class CWorkspace;
class IWorkspaceCallback;

// One export task in the helper: the batch read from the task file into a workspace of its own (the
// workstation's workspace file is never touched), exported with no operator, and the result file. The
// task file stays until the result file is written, and only then goes.
class CExportTaskRun
{
public:
    // Reads the task file; "ERR_PY_EXPORT_TASK_UNREADABLE" when it is missing or cannot be read.
    explicit CExportTaskRun(int32_t taskId);
    CExportTaskRun(const CExportTaskRun&) = delete;
    CExportTaskRun& operator=(const CExportTaskRun&) = delete;
    ~CExportTaskRun();

    int32_t GetTaskId() const { return m_taskId; }
    int32_t GetDestinationType() const { return m_task.DestinationType; }

    // Exports the batch and writes the result; a failed or cancelled export is a result too. Only a result
    // file that cannot be written raises, and then the task file stays.
    void Run(IWorkspaceCallback& callback, TMessagePump pump);
    // Stops the running export at its next step. The cancelled task exported only what it reports.
    void Cancel();
    // Ends a task that never ran: the result says the export failed without a reason and keeps what
    // earlier attempts exported.
    void WriteCancelledResult();

private:
    void WriteResult(const CExportTaskResult& result);

    const int32_t m_taskId;
    std::unique_ptr<CWorkspace> m_workspace;
    CBatch* m_batch = nullptr;
    CExportTaskResult m_task;
    std::unique_ptr<CBatchExporter> m_exporter;
    bool m_cancelled = false;
};
