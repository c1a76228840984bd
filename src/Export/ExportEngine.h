#pragma once

#include "Export/BatchExporter.h"
#include "Platform/Objects/Array.h"
#include "Platform/Objects/HashTable.h"
#include "Platform/Objects/Map.h"
#include "Platform/Objects/UnicodeString.h"
#include "Services/Options/RegistrationParam.h"
#include "Workspace/ExportTasks/ExportResultReader.h"

#include <cstdint>
#include <memory>

class CBatch;
class CBatchType;
class CExportOptions;
class CImageSavingOptions;
class CWorkspace;
class CWorkspaceItem;
class IWorkspaceCallback;

// What the export engine needs of the main window beyond the workspace callback.
class IExportEngineHost
{
public:
    virtual ~IExportEngineHost() = default;

    // Whether an exported batch may be deleted now: unlocked, not the active batch, and held by no undo
    // replay, drag or busy view.
    virtual bool CanRemoveExportedBatch(CBatch& batch) = 0;
    // Hands the task, whose task file is written, to the background export process. Failures raise.
    virtual void AddBackgroundTask(int32_t taskId) = 0;
    // Has the resume of the partly exported task run later, once the running export has ended.
    virtual void PostResumeRequest(int32_t taskId) = 0;
    // The destination's option dialog over the options, with the batch's name in its title; false when
    // the operator cancels it.
    virtual bool ShowExportOptionsDialog(int32_t type, CExportOptions& options, CBatch& batch) = 0;
    virtual void DeselectBatch(CBatch& batch) = 0;
    // A warning question with OK and Cancel; true for OK.
    virtual bool AskOkCancel(const CUnicodeString& text) = 0;
    // The registration-values dialog over the values of a new server batch; false when the operator
    // cancels it (the values are then as they were).
    virtual bool EditServerRegistrationValues(CRegistrationParams& values) = 0;
    // Lets the user interface run between the steps of an export in place.
    virtual void PumpMessages() = 0;
    // An export of the batch of a rescan task ended, in place or in the background.
    virtual void OnTaskBatchExported(int32_t /*qvTaskId*/, bool /*success*/) {}
};

// Runs the batch type's export events ("OnBatchExporting", "OnBatchExported") with what the export hands
// them; the script host implements it.
class IExportEventScripts
{
public:
    virtual ~IExportEventScripts() = default;

    // event: ScriptEvent::OnBatchExporting or BatchExported. info: the destination's name and the task.
    // resultPath: the export's result path, which the exporting event's script may change. text: the
    // reason of a resumed task before, the last export error after the export. False when the script asks
    // to stop.
    virtual bool RunExportEvent(int32_t event, const CUnicodeString& info, CBatch& batch, CUnicodeString& resultPath,
                                const CUnicodeString& text) = 0;
};

// The export side of the main window, which owns it: runs export tasks of batches either in place with a
// CBatchExporter or through task files handed to the background export process, records their outcome
// on the batch (export stage, partly-export record, exported-item marks, result path and time), deletes
// exported batches when the settings ask for it, and applies the results of background tasks. Progress
// and questions reach the operator through the workspace callback.
class CExportEngine
{
public:
    // callback: the main window's, for the progress and questions of exports in place. scripts may be
    // null: no event script runs then.
    CExportEngine(CWorkspace& workspace, IWorkspaceCallback* callback, IExportEngineHost& host,
                  IExportEventScripts* scripts);
    CExportEngine(const CExportEngine&) = delete;
    CExportEngine& operator=(const CExportEngine&) = delete;
    ~CExportEngine();

    void SetSenderFactory(TDestinationSenderFactory factory) { m_senderFactory = std::move(factory); }

    // The export command of the folder, FTP, Halvern-server and script destinations: unless silent, the
    // destination's option dialog when its options ask for it; then a new export task with the options of
    // the batch's type, the batch's registration values and type name filled in for the run.
    void ExportBatch(CBatch* batch, int32_t type, bool silent);

    // The export command of the data-capture server for a batch of no rescan task: unless silent, the
    // server's option sheet when its options ask for it, else the values the server batch type needs,
    // asked for when a required one is empty; a warning before pages that may be too large for the
    // server; then a new export task with the registration values entered (and the batch's others). False
    // when the export run is to stop: the options hold no server address, or the operator declined the
    // size warning; a cancelled dialog goes on with the next batch.
    bool ExportBatchToQV(CBatch* batch, bool silent);

    // Runs a new task (taskId -1) or resumes the partly exported task of that id, whose record then
    // supplies the destination, result path, item to remove and options (copied into options, which must
    // not be the record's own: the record leaves the batch).
    // Failures of the export itself are recorded on the batch, not raised; a task file that cannot be
    // written raises.
    void RunExportTask(CBatch* batch, int32_t type, CExportOptions& options, int32_t taskId);

    // Sends the batch of a rescan task back to the server of the rescan tasks (the "RescanTaskServer"
    // address given, else the log server's), continuing the batch's partly exported task when it has one.
    // Refused while a document waits for its rescan ("ERR_PY_BATCH_HAS_NOT_CONFIRMED_DOCUMENTS"), without
    // the task's server batch ("ERR_PY_TASK_NOT_SELECTED") and for a locked batch.
    void SendTaskBatchToServer(CBatch* batch, const CUnicodeString& rescanTaskServer);

    // The resume request of a partly exported task: queued while an export runs, else the task is run
    // again and the workspace saved. A locked batch is refused ("ERR_PY_EXPORT_LOCKED_BATCH").
    void ResumeExportTask(int32_t taskId);

    // The background process finished the task: its result file is applied to the batch that handed it
    // over, the workspace saved and only then the file deleted. Nothing happens while the result file is
    // missing or no batch lists the task; a result file that cannot be read counts as a failed export
    // whose reason says so.
    void ApplyExportTaskResult(int32_t taskId);

    // Deletes the exported batches that the settings wanted deleted but that were held when their export
    // ended, as far as they may be removed now and are still exported; called on the idle pass.
    void DeletePendingExportedBatches();
    bool HasPendingDeletions() const { return !m_pendingDeletions.IsEmpty(); }

    // The background process was lost with every task it held: each batch gives up the tasks it handed
    // over and, unless it is being exported in place, returns to the stage before export; the workspace is
    // saved when a batch changed. What the tasks left is removed: their task files and the batch folders
    // they had not completed.
    void DropBackgroundTasks();
    // The background process cannot be reached for the batch's tasks: the batch gives them up as above
    // and, unless it is being exported in place, returns to the stage before export.
    void DropBatchTasks(CBatch& batch);

    // An item of a task was exported (or not): marks the item with that export item number on the batch
    // of the task and returns it; null when there is no such batch or item.
    CWorkspaceItem* MarkItemExported(int32_t taskId, int32_t number, bool exported);

    // The cancel command: stops the export running in place when it is of that batch.
    void CancelExport(const CBatch* batch);
    // The main window closes: stops the export running in place, whatever batch it is of.
    void CancelRunningExport();

    // The batch of the export running in place when it runs that task, else the first batch that handed
    // the task to the background process.
    CBatch* FindBatchByExportTaskId(int32_t taskId) const;
    // The task of the export running in place for the batch, or -1.
    int32_t GetInPlaceExportTaskId(const CBatch& batch) const;
    bool IsExportRunning() const { return m_exporter != nullptr; }
    // The failure that ended the last export in place, or the cancel text; empty when there was none.
    const CUnicodeString& GetLastExportError() const { return m_lastExportError; }

private:
    // The type whose export options and destination the batch's exports use.
    CBatchType& GetOwnerBatchType(const CBatch& batch) const;
    void RemoveDroppedTaskLeftovers(const CBatch& batch, int32_t taskId);
    // False when the background process could not take the task (shown as a warning).
    bool RunInBackground(CBatch* batch, int32_t type, const CExportOptions& options, int32_t taskId,
                         const CUnicodeString& resultPath, const CHashTable<int32_t>& exportedSet,
                         const CUnicodeString& itemToRemove);
    void RunInPlace(CBatch* batch, int32_t type, const CExportOptions& options, int32_t taskId,
                    CUnicodeString& resultPath, CHashTable<int32_t>& exportedSet, CUnicodeString& itemToRemove);
    void ApplyResult(CBatch* batch, int32_t taskId, const CExportTaskResult& result);
    // Deletes the exported batch when the settings ask for it and the main window allows it, after running
    // "OnBatchExported"; true when the event ran.
    bool DeleteExportedBatch(CBatch* batch, const CUnicodeString& info, const CUnicodeString& resultPath,
                             const CUnicodeString& text);
    // The export event through the scripts, when there are any; the exported event cannot change the path.
    bool RunExportEvent(int32_t event, const CUnicodeString& info, CBatch& batch, CUnicodeString& resultPath,
                        const CUnicodeString& text);
    bool RunExportedEvent(const CUnicodeString& info, CBatch& batch, CUnicodeString resultPath,
                          const CUnicodeString& text);
    void PostQueuedResumes();
    // Unless the values are complete, the operator fills them in a copy; false when cancelled.
    bool EnterServerRegistrationValues(CRegistrationParams& values);
    // Unless export warnings are skipped, asks about each page whose image may be too large for the
    // server; false when the operator declined.
    bool ConfirmServerPageSizes(const CBatch& batch, const CImageSavingOptions& options);

    CWorkspace& m_workspace;
    IWorkspaceCallback* m_callback;
    IExportEngineHost& m_host;
    IExportEventScripts* m_scripts;
    TDestinationSenderFactory m_senderFactory;
    std::unique_ptr<CBatchExporter> m_exporter;
    CUnicodeString m_lastExportError;
    // The tasks handed to the background process in this run, as they were handed over.
    CMap<int32_t, CExportTaskResult> m_handedTasks;
    bool m_taskRunning = false;
    CArray<int32_t> m_resumeQueue;
    // Ids of exported batches to delete once they may be removed.
    CArray<int32_t> m_pendingDeletions;
};

// The destination's name in texts: "Folder", "FTP", "QV", "HV", "Script"; empty for another value.
CUnicodeString GetExportDestinationTypeName(int32_t type);
