#include "Helper/ExportTaskRun.h"

#include "Export/ExportTaskFiles.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Time.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

using namespace Qt::StringLiterals;

CExportTaskRun::CExportTaskRun(int32_t taskId) : m_taskId(taskId), m_workspace(std::make_unique<CWorkspace>(nullptr))
{
    // Task 0 is the workstation's closing marker, never a task.
    if (taskId <= 0)
        GenerateCheck(u"ERR_PY_EXPORT_TASK_UNREADABLE"_s, QString::number(taskId));
    // The batch reads under the built-in type; the task file carries everything the export needs.
    m_workspace->BatchTypes.Types.InsertAt(new CBatchType, 0);
    m_batch = new CBatch(m_workspace->AllocateBatchItemID(), {}, {}, {}, ItemPriority::Normal, -1, false, {});
    m_workspace->AppendChild(m_batch);
    m_workspace->RegisterBatch(m_batch);
    // Held as the workstation holds a batch under export, so that reading keeps every item where the
    // workstation has it: the item numbers of the reports are the workstation's.
    m_batch->BusyFlag.Lock();
    if (LoadExportTask(true, taskId, *m_batch, m_task) != TExportTaskFileState::Loaded)
        GenerateCheck(u"ERR_PY_EXPORT_TASK_UNREADABLE"_s, GetTaskFilePath(taskId, true));
}

CExportTaskRun::~CExportTaskRun()
{
    m_exporter.reset();
    if (m_batch->BusyFlag.IsLocked())
        m_batch->BusyFlag.Unlock();
}

void CExportTaskRun::Run(IWorkspaceCallback& callback, TMessagePump pump)
{
    PY_ASSERT(!m_exporter);
    const CTime start = CTime::GetCurrentTime();
    CExportTaskResult result;
    result.DestinationType = m_task.DestinationType;
    result.ExportOptions = m_task.ExportOptions;
    result.ResultPath = m_task.ResultPath;
    result.ItemToRemove = m_task.ItemToRemove;
    m_task.ExportedItemIndices.CopyTo(result.ExportedItemIndices);

    m_exporter = std::make_unique<CBatchExporter>(m_batch, &callback, m_taskId);
    m_exporter->SetMessagePump(std::move(pump));
    if (m_cancelled)
        m_exporter->Cancel();
    result.Success = m_exporter->Export(result.DestinationType, result.ExportOptions, result.ResultPath,
                                        result.ExportedItemIndices, result.ItemToRemove);
    // A cancelled task failed without a reason; it can be exported again from what it reports.
    if (!result.Success && !m_cancelled)
        result.Notes = m_exporter->GetLastFailureText();
    result.Time = start.Format(u"%c"_s);
    m_exporter.reset();
    WriteResult(result);
}

void CExportTaskRun::Cancel()
{
    m_cancelled = true;
    if (m_exporter)
        m_exporter->Cancel();
}

void CExportTaskRun::WriteCancelledResult()
{
    PY_ASSERT(!m_exporter);
    CExportTaskResult result = m_task;
    result.Success = false;
    result.Notes.clear();
    WriteResult(result);
}

void CExportTaskRun::WriteResult(const CExportTaskResult& result)
{
    SaveExportTask(false, m_taskId, *m_batch, result);
    DeleteExportTaskFile(m_taskId, true);
}
