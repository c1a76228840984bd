/*
 * Runs export tasks for batches, either in place in this process or through task files handed to a
 * background process. The export commands pick the batch type that owns the options, put the
 * batch's values into its destination record for the run and call RunExportTask, which runs the
 * exporting script, writes the log and then chooses RunInPlace or RunInBackground. An export in
 * place records its outcome at its end, whereas a handed-over task stays listed on the batch until
 * ApplyExportTaskResult reads the result file. m_taskRunning is set for a whole task, scripts
 * included, and m_exporter exists just while an export in place works. Resume requests that arrive
 * meanwhile wait in m_resumeQueue, and exported batches that cannot be deleted yet wait in
 * m_pendingDeletions.
 */
#include "Export/ExportEngine.h"

#include "Export/ExportItemNumbers.h"
#include "Export/ExportTaskFiles.h"
#include "Export/FolderDestinationSender.h"
#include "Export/QVExportChecks.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Time.h"
#include "Platform/Objects/Warning.h"
#include "Services/Log/Log.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Server/RescanTaskRules.h"
#include "Services/Server/ServerProjectPath.h"
#include "Services/Server/ServerSession.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Items/WorkspaceItemPtrArray.h"
#include "Workspace/Scripts/EventScriptRunner.h"
#include "Workspace/Workspace.h"

#include <QScopeGuard>
#include <QSet>

#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace
{
// Decides in RunExportTask whether a task is handed over or exported in place, for new and resumed
// tasks alike.
bool IsRunBackgroundTasksOn()
{
    return CSetup<bool>(u"Shell/Frames"_s, u"RunBackgroundTasks"_s, true).Get();
}

bool IsDeleteBatchAfterExportOn()
{
    return CSetup<bool>(u"Shell/Batch"_s, u"DeleteBatchAfterExport"_s, false).Get();
}

CUnicodeString FormatExportTime(const CTime& time)
{
    return time.IsZero() ? CUnicodeString() : time.Format(u"%c"_s);
}

// The text the export events get: the destination's name and the task.
CUnicodeString MakeEventInfo(int32_t type, int32_t taskId)
{
    return GetExportDestinationTypeName(type) + u' ' + QString::number(taskId);
}

// Returns a reference into the options of the chosen destination. The data-capture server has no
// case here because ExportBatchToQV reads the flag from its own record, so passing QV ends in the
// internal error.
bool& ShowBeforeExport(CExportOptions& options, int32_t type)
{
    switch (type) {
    case ExportDestination::Folder:
        return options.ToFolder.ShowBeforeExport;
    case ExportDestination::FTP:
        return options.ToFTP.ShowBeforeExport;
    case ExportDestination::HV:
        return options.ToHalvern.ShowBeforeExport;
    case ExportDestination::Script:
        return options.ByScript.ShowBeforeExport;
    default:
        PY_INTERNAL_ERROR();
    }
}

// What a destination record receives from the batch for one run, and loses again afterwards.
class CFilledRecord
{
public:
    // The guard writes straight into the batch type's options, so they must outlive it. The name
    // and UID come from the batch's own type, while the options may belong to the fallback type
    // that GetOwnerBatchType picked.
    CFilledRecord(CExportOptions& options, int32_t type, const CBatch& batch, const CBatchType& batchType)
        : m_options(options), m_type(type)
    {
        // The HV destination gets neither registration values nor type fields. RunExportTask makes
        // the same exception before it calls GetRegistrationValues, and the destructor must skip
        // exactly what was skipped here.
        if (type == ExportDestination::HV)
            return;
        m_options.GetRegistrationValues(type) = batch.RegistrationParameters;
        SetTypeFields(batchType.Name, batchType.UID);
    }
    CFilledRecord(const CFilledRecord&) = delete;
    CFilledRecord& operator=(const CFilledRecord&) = delete;
    // Clears the fields instead of restoring earlier contents, so nothing of one batch stays in
    // options that other batches share. It also runs when the export raises.
    ~CFilledRecord()
    {
        if (m_type == ExportDestination::HV)
            return;
        m_options.GetRegistrationValues(m_type).FreeBuffer();
        SetTypeFields({}, {});
    }

private:
    void SetTypeFields(const CUnicodeString& name, const CUnicodeString& uid)
    {
        switch (m_type) {
        case ExportDestination::Folder:
            m_options.ToFolder.BatchTypeName = name;
            break;
        case ExportDestination::FTP:
            m_options.ToFTP.BatchTypeName = name;
            break;
        case ExportDestination::Script:
            m_options.ByScript.BatchTypeName = name;
            m_options.ByScript.BatchTypeUID = uid;
            break;
        default:
            break;
        }
    }

    CExportOptions& m_options;
    int32_t m_type;
};

// The registration values that the "OnBatchExporting" script changed or added on the batch go into the
// destination record; an empty value never replaces the value of a required parameter there.
void CarryChangedRegistrationValues(const CRegistrationParams& before, const CRegistrationParams& after,
                                    CRegistrationParams& record)
{
    // Example: before holds A=1 and B=2, and the script leaves A=1, B=3 and adds C=4. A is
    // skipped, so a different A in the record survives, B is overwritten with 3 and C is appended.
    // The loop walks only the values present afterwards, so a value the script deleted stays in
    // the record.
    for (const CRegistrationParam& value : after) {
        const int32_t old = IndexOfRegistrationParam(before, value.Name);
        if (old >= 0 && before[old].Value == value.Value)
            continue;
        const int32_t index = IndexOfRegistrationParam(record, value.Name);
        if (index < 0)
            record.Add(value);
        else if (!(value.Value.isEmpty() && record[index].IsRequired))
            record[index].Value = value.Value;
    }
}

// Puts back the record that RunExportTask took off the batch, under the same task id. For a new
// task the optional is empty and nothing happens.
void RestorePartlyExportTask(CBatch* batch, const std::optional<CExportTask>& task)
{
    if (task) {
        batch->AddPartlyExportTask(task->TaskID, task->ResultPath, task->ItemToRemove, task->Time, task->Reason,
                                   task->LastExportType, task->ExportOptions);
    }
}

// Sets a flag for the life of the guard and puts the old value back.
class CFlagGuard
{
public:
    // Guards can nest because each keeps the value it found. ResumeExportTask turns false into
    // true, the guard in RunExportTask then finds true and puts true back, and only the outer
    // guard returns the flag to false.
    explicit CFlagGuard(bool& flag) : m_flag(flag), m_old(std::exchange(flag, true)) {}
    CFlagGuard(const CFlagGuard&) = delete;
    CFlagGuard& operator=(const CFlagGuard&) = delete;
    ~CFlagGuard() { m_flag = m_old; }

private:
    bool& m_flag;
    bool m_old;
};
} // namespace

// The range check needs Folder to stay the lowest and Script the highest destination value.
// MakeEventInfo builds on the result, so an FTP task with id 12 gives its scripts "FTP 12".
CUnicodeString GetExportDestinationTypeName(int32_t type)
{
    if (type < ExportDestination::Folder || type > ExportDestination::Script)
        return {};
    return GetEnumName(type, ExportTypeNames);
}

// The default factory stays in use until SetSenderFactory replaces it. RunInPlace hands the
// current factory to each new exporter, so a replacement takes effect with the next export in
// place.
CExportEngine::CExportEngine(CWorkspace& workspace, IWorkspaceCallback* callback, IExportEngineHost& host,
                             IExportEventScripts* scripts)
    : m_workspace(workspace), m_callback(callback), m_host(host), m_scripts(scripts),
      m_senderFactory(CreateDestinationSender)
{
}

CExportEngine::~CExportEngine() = default;

// A batch type that does not use its own export options hands the choice to a fallback type, which
// must exist. Changes made through the returned reference, such as ExportType or Modified,
// therefore affect the other batches that share that type.
CBatchType& CExportEngine::GetOwnerBatchType(const CBatch& batch) const
{
    CBatchType* type = m_workspace.BatchTypes.FindByUID(batch.GetTypeUID(false));
    PY_ASSERT(type);
    if (!type->UseTypeExportOptions) {
        type = m_workspace.BatchTypes.FindByUID({});
        PY_ASSERT(type);
    }
    return *type;
}

void CExportEngine::ExportBatch(CBatch* batch, int32_t type, bool silent)
{
    PY_ASSERT(batch);
    // The data-capture server has its own export command.
    PY_ASSERT(type != ExportDestination::QV);
    CBatchType* ownType = m_workspace.BatchTypes.FindByUID(batch->GetTypeUID(false));
    PY_ASSERT(ownType);
    CBatchType& owner = GetOwnerBatchType(*batch);
    {
        // The batch is held only while the dialog may be open. This inner block ends before the
        // run, where RunExportTask and RunInPlace take holds of their own.
        CWorkspaceItemPtrArray held(batch);
        if (!silent && ShowBeforeExport(owner.ExportOptions, type)) {
            if (!m_host.ShowExportOptionsDialog(type, owner.ExportOptions, *batch)) {
                m_host.DeselectBatch(*batch);
                return;
            }
            owner.Modified = true;
        }
        m_host.DeselectBatch(*batch);
    }
    {
        // The guard's block encloses the whole run. A background task gets its options in
        // RunInBackground before this block ends, so clearing the record afterwards does not
        // affect it.
        CFilledRecord filled(owner.ExportOptions, type, *batch, *ownType);
        RunExportTask(batch, type, owner.ExportOptions, -1);
    }
    // The last destination is remembered on the owning type. ApplyExportTaskResult and
    // RemoveDroppedTaskLeftovers fall back to it for tasks that have no entry in m_handedTasks.
    if (owner.ExportType != type) {
        owner.ExportType = type;
        owner.Modified = true;
    }
}

bool CExportEngine::ExportBatchToQV(CBatch* batch, bool silent)
{
    PY_ASSERT(batch);
    PY_ASSERT(batch->QVTaskID == -1);
    CBatchType& owner = GetOwnerBatchType(*batch);
    CQVExportOptions& record = owner.ExportOptions.ToQantivo;
    const CUnicodeString typeUID = batch->GetTypeUID(false);
    const bool hasTypeUID = !typeUID.isEmpty();

    // The record ends with the values it had: with those entered when the batch has no batch type (then
    // only their names when the options carry none of their own), else its own again. Whatever ends the
    // export, the batch's values never stay in the record of its batch type.
    CRegistrationParams kept = record.RegistrationValues;
    bool entered = false;
    // Captures by reference, so it acts on the final values of kept and entered, both of which can
    // change further down. It runs on each way out, including the cancelled dialogs and exceptions
    // from the server.
    const QScopeGuard restore([&] {
        record.RegistrationValues = kept;
        if (!hasTypeUID && !record.SpecifyRegistrationParameters) {
            for (CRegistrationParam& value : record.RegistrationValues)
                value.Value.clear();
        }
        if (entered) {
            record.BatchName.clear();
            record.BatchDescription.clear();
        }
    });
    // Without a batch type and with registration parameters specified in the options, the record's
    // own values are the starting point. Otherwise the batch's values replace them before the
    // dialog or the server parameters are built from the record.
    if (hasTypeUID || !record.SpecifyRegistrationParameters)
        record.RegistrationValues = batch->RegistrationParameters;

    CRegistrationParams values;
    {
        CWorkspaceItemPtrArray held(batch);
        if (!silent && record.ShowBeforeExport) {
            if (!m_host.ShowExportOptionsDialog(ExportDestination::QV, owner.ExportOptions, *batch)) {
                m_host.DeselectBatch(*batch);
                return true;
            }
            entered = true;
            CheckLogServerMatches(GetServerRootFromUrl(record.LocalProjectPath), batch->GetName());
            owner.Modified = true;
            values = record.RegistrationValues;
        } else {
            const CUnicodeString root = GetServerRootFromUrl(record.LocalProjectPath);
            if (root.isEmpty()) {
                Warning(Messages::Text(u"MSG_PY_INVALID_SERVER"_s));
                return false;
            }
            const CProjectPathParts parts = SplitProjectPath(record.LocalProjectPath);
            CheckLogServerMatches(root, batch->GetName());
            {
                CServerSession* session = GetServerSession(root, parts.UserName, parts.Password);
                PY_ASSERT(session);
                // Set up before OpenProject, so the session's current work is released even when
                // opening the project or reading the batch type raises. The block also ends before
                // the operator is asked for values, so the session is not kept busy by an open
                // dialog.
                const QScopeGuard release([session] { session->ReleaseCurrentWork(); });
                session->OpenProject(parts.RelativeProjectPath);
                if (record.BatchTypeID != 0)
                    values =
                        MakeServerBatchTypeParams(session->GetBatchType(record.BatchTypeID), record.RegistrationValues);
            }
            if (!EnterServerRegistrationValues(values)) {
                m_host.DeselectBatch(*batch);
                return true;
            }
            entered = true;
        }
        // From here on the guard writes back the entered values for a batch without a type, even
        // if the operator then declines the size warning. For a batch with a type, kept still
        // holds the record's original values.
        if (!hasTypeUID)
            kept = values;
        if (!ConfirmServerPageSizes(*batch, record.ImageSavingOptions))
            return false;
        m_host.DeselectBatch(*batch);
    }

    // Entered values win over the batch's values of the same name. If values holds Name and the
    // batch holds Name and Date, only Date is appended and the entered Name stays.
    QSet<CUnicodeString> names;
    for (const CRegistrationParam& value : values)
        names.insert(value.Name);
    for (const CRegistrationParam& value : batch->RegistrationParameters) {
        if (!names.contains(value.Name))
            values.Add(value);
    }
    if (hasTypeUID) {
        CRegistrationParam uid;
        uid.Name = u"Pellary_BatchTypeUID"_s;
        uid.Value = typeUID;
        values.Add(uid);
    }
    // The combined list goes into the shared record only for the run; the guard at the top
    // replaces it when the method returns.
    record.RegistrationValues = values;
    RunExportTask(batch, ExportDestination::QV, owner.ExportOptions, -1);
    if (owner.ExportType != ExportDestination::QV) {
        owner.ExportType = ExportDestination::QV;
        owner.Modified = true;
    }
    return true;
}

// The operator edits a copy, so a cancel leaves the caller's values untouched. No dialog opens
// when the required values are already filled.
bool CExportEngine::EnterServerRegistrationValues(CRegistrationParams& values)
{
    CUndoGroupGuard group(m_workspace.UndoStack);
    if (AreRequiredRegValuesFilled(values))
        return true;
    CRegistrationParams edited = values;
    if (!m_host.EditServerRegistrationValues(edited))
        return false;
    // The write-back pairs entries by index, so the dialog may change values but must neither add
    // nor remove any. Only entries that differ are assigned.
    PY_ASSERT(edited.GetSize() == values.GetSize());
    for (int32_t i = 0; i < values.GetSize(); ++i) {
        if (!values[i].IsEqual(edited[i]))
            values[i] = edited[i];
    }
    return true;
}

bool CExportEngine::ConfirmServerPageSizes(const CBatch& batch, const CImageSavingOptions& options)
{
    if (CSetup<bool>(SettingsSectionShell, SettingSkipExportWarnings, false).Get())
        return true;
    // The size is an estimate for the image as it would be saved with these options. The question
    // comes up again for each page above the limit, and the first Cancel ends the walk.
    for (CPage* page = batch.GetFirstPage(); page; page = batch.GetNextPage(page)) {
        if (EstimateSavedPageSize(page, options) > MaxServerPageImageSize &&
            !m_host.AskOkCancel(Messages::Text(u"MSG_PY_SEND_TO_QV_IMAGE_SIZE_WARNING"_s)))
            return false;
    }
    return true;
}

void CExportEngine::RunExportTask(CBatch* batch, int32_t type, CExportOptions& options, int32_t taskId)
{
    PY_ASSERT(batch);
    PY_ASSERT(!m_exporter);
    CFlagGuard busy(m_taskRunning);

    CUnicodeString resultPath;
    CUnicodeString itemToRemove;
    CUnicodeString reason;
    const bool resumed = taskId != -1;
    // The record is a reference to data on the batch and is removed further down, so everything
    // the run needs is copied out here. The type passed in is overwritten as well, which is why
    // ResumeExportTask can pass Folder for a task of another destination.
    if (resumed) {
        const CExportTask& record = batch->GetPartlyExportTask(taskId);
        type = record.LastExportType;
        resultPath = record.ResultPath;
        itemToRemove = record.ItemToRemove;
        reason = record.Reason;
        CExportOptions::CopyTo(record.ExportOptions, options);
    } else {
        taskId = m_workspace.AllocateTaskID();
    }

    const CUnicodeString info = MakeEventInfo(type, taskId);
    {
        CWorkspaceItemPtrArray held(batch);
        const CRegistrationParams before = batch->RegistrationParameters;
        // When the script stops the export, a resumed task still has its partly-export record
        // because that is removed only later, so it can be resumed again. A new task has by then
        // only used up its id.
        if (!RunExportEvent(ScriptEvent::OnBatchExporting, info, *batch, resultPath, reason))
            return;
        if (type != ExportDestination::HV)
            CarryChangedRegistrationValues(before, batch->RegistrationParameters, options.GetRegistrationValues(type));
    }

    // The set tells the run which items this task has already exported. It is read while a resumed
    // task's record is still on the batch, before the removal just below.
    CHashTable<int32_t> exportedSet = GetExportedItemNumbers(*batch, taskId);
    std::optional<CExportTask> resumedRecord;
    if (resumed)
        resumedRecord = batch->RemovePartlyExportTask(taskId);

    WriteLogRecord(Messages::Format(resumed ? u"MSG_PY_LOG_RESUME_BATCH"_s : u"MSG_PY_LOG_SEND_BATCH"_s,
                                    {batch->GetName(), GetExportDestinationCaption(resultPath, &options, type)}),
                   resultPath, false, false);

    if (IsRunBackgroundTasksOn()) {
        bool handedOver = false;
        // Covers errors that RunInBackground does not handle itself, such as a task file that
        // cannot be written. The record goes back first and the error then reaches the caller.
        try {
            handedOver = RunInBackground(batch, type, options, taskId, resultPath, exportedSet, itemToRemove);
        } catch (...) {
            RestorePartlyExportTask(batch, resumedRecord);
            throw;
        }
        // A resumed task that did not leave stays resumable.
        if (!handedOver)
            RestorePartlyExportTask(batch, resumedRecord);
    } else {
        RunInPlace(batch, type, options, taskId, resultPath, exportedSet, itemToRemove);
    }
    PostQueuedResumes();
}

bool CExportEngine::RunInBackground(CBatch* batch, int32_t type, const CExportOptions& options, int32_t taskId,
                                    const CUnicodeString& resultPath, const CHashTable<int32_t>& exportedSet,
                                    const CUnicodeString& itemToRemove)
{
    CExportTaskResult task;
    task.DestinationType = type;
    task.ExportOptions = options;
    task.ResultPath = resultPath;
    task.ItemToRemove = itemToRemove;
    task.ExportedItemIndices = exportedSet;
    // Written before the host hears of the task, since the background process works from the file.
    // If the host then refuses the task, the same file is deleted again; the flag true selects the
    // handed-over file, false the result file.
    SaveExportTask(true, taskId, *batch, task);
    try {
        m_host.AddBackgroundTask(taskId);
    } catch (const CException& failure) {
        Warning(failure);
        DeleteExportTaskFile(taskId, true);
        return false;
    }
    // The background process reports through the event loop, which runs only after this returns, so the
    // batch is marked as being exported before any result of the task can be applied.
    batch->SetExportStage(ExportStage::Process);
    batch->AddExportTask(taskId);
    // Keeps the destination and options of the hand-over. They are needed when the result file
    // cannot be read or when the task is dropped and its partial folders must be found.
    m_handedTasks.SetAt(taskId, task);
    return true;
}

void CExportEngine::RunInPlace(CBatch* batch, int32_t type, const CExportOptions& options, int32_t taskId,
                               CUnicodeString& resultPath, CHashTable<int32_t>& exportedSet,
                               CUnicodeString& itemToRemove)
{
    batch->SetExportStage(ExportStage::Process);
    const CTime start = CTime::GetCurrentTime();
    // Read now because a successful export may delete the batch, and the host is still told about
    // the rescan task at the end.
    const int32_t qvTaskId = batch->QVTaskID;
    // Each export reports its own failure, never one of an earlier export.
    m_lastExportError.clear();

    m_exporter = std::make_unique<CBatchExporter>(batch, m_callback, taskId);
    m_exporter->SetSenderFactory(m_senderFactory);
    // While messages are pumped, other engine methods can be entered. CancelExport then reaches
    // this exporter, and ResumeExportTask queues its request because m_taskRunning is set.
    m_exporter->SetMessagePump([this] { m_host.PumpMessages(); });
    bool success = false;
    try {
        // Held, so that nothing run by the pumping can remove the batch under the exporter.
        CWorkspaceItemPtrArray held(batch);
        // The path, the item set and the item to remove are passed as references that the exporter
        // can update. On failure their state after the call goes into the partly-export record and
        // the marks, so a resume continues from there.
        success = m_exporter->Export(type, options, resultPath, exportedSet, itemToRemove);
    } catch (...) {
        // The exporter must go before the error leaves, because the next RunExportTask asserts
        // that there is none.
        m_exporter.reset();
        throw;
    }
    // A cancel has set its own text meanwhile.
    if (m_lastExportError.isEmpty())
        m_lastExportError = m_exporter->GetLastFailureText();

    const CUnicodeString info = MakeEventInfo(type, taskId);
    const CUnicodeString name = batch->GetName();
    bool eventRan = false;
    if (success) {
        WriteLogRecord(Messages::Format(u"MSG_PY_LOG_SUCCESS_EXPORT"_s,
                                        {name, GetExportDestinationCaption(resultPath, &options, type),
                                         QString::number(batch->GetPageCount())}),
                       resultPath, false, false);
        // An empty set clears this task's marks, since a completed task has nothing left to
        // resume.
        SetExportedItemMarks(*batch, taskId, CHashTable<int32_t>());
        batch->SetExportStage(ExportStage::Complete);
        batch->ExportResult = resultPath;
        batch->ExportTime = FormatExportTime(start);
        // The exporter refers to the batch, so it is released before the batch may be deleted. It
        // also makes FindBatchByExportTaskId stop returning this batch for the task.
        m_exporter.reset();
        eventRan = DeleteExportedBatch(batch, info, resultPath, m_lastExportError);
    } else {
        // A failure without any text leaves nothing to resume: the batch returns to the stage
        // before export and gets no record. With a text, a cancel included, it becomes partly
        // exported and keeps the options for the resume.
        const bool hasError = !m_lastExportError.isEmpty();
        batch->SetExportStage(hasError ? ExportStage::PartlyExported : ExportStage::Before);
        if (hasError) {
            batch->AddPartlyExportTask(taskId, resultPath, itemToRemove, FormatExportTime(start), m_lastExportError,
                                       type, options);
            SetExportedItemMarks(*batch, taskId, exportedSet);
        }
        const CUnicodeString caption = GetExportDestinationCaption(resultPath, &options, type);
        if (m_lastExportError == Messages::Text(u"MSG_PY_CANCELED"_s))
            WriteLogRecord(Messages::Format(u"MSG_PY_LOG_CANCEL_EXPORT"_s, {name, caption}), resultPath, false, false);
        else
            WriteLogRecord(Messages::Format(u"MSG_PY_LOG_FAIL_EXPORT"_s, {name, caption, m_lastExportError}),
                           resultPath, false, true);
        m_exporter.reset();
    }
    // When DeleteExportedBatch returned true, the event has already run and the batch may no
    // longer exist. Nothing after this point may use the batch in that case.
    if (!eventRan)
        RunExportedEvent(info, *batch, resultPath, m_lastExportError);
    if (qvTaskId != -1)
        m_host.OnTaskBatchExported(qvTaskId, success);
}

bool CExportEngine::DeleteExportedBatch(CBatch* batch, const CUnicodeString& info, const CUnicodeString& resultPath,
                                        const CUnicodeString& text)
{
    // The batch of a rescan task is deleted after its export whatever the setting says.
    if (!(IsDeleteBatchAfterExportOn() || batch->QVTaskID != -1))
        return false;
    if (!m_host.CanRemoveExportedBatch(*batch)) {
        // Held now (active, locked, in a drag or an undo group): it goes once it is free.
        if (m_pendingDeletions.Find(batch->GetId()) < 0)
            m_pendingDeletions.Add(batch->GetId());
        return false;
    }
    // The event script may itself remove the batch, so only the id is kept across the call and the
    // batch is looked up again. Callers must not use their pointer once this method returns true.
    const int32_t batchId = batch->GetId();
    RunExportedEvent(info, *batch, resultPath, text);
    if (CBatch* again = m_workspace.FindBatchByID(batchId)) {
        CUndoGroupGuard group(m_workspace.UndoStack);
        m_workspace.DeleteBatch(again, false);
    }
    return true;
}

void CExportEngine::DeletePendingExportedBatches()
{
    // Walks backwards because DeleteAt moves later entries down. With three ids, removing index 1
    // moves the last one to index 1, but it was already visited as index 2. Batches that are still
    // held stay in the list for the next pass.
    for (int32_t i = m_pendingDeletions.GetSize() - 1; i >= 0; --i) {
        CBatch* batch = m_workspace.FindBatchByID(m_pendingDeletions[i]);
        // A batch that was changed or exported again since is no longer the exported batch.
        if (!batch || batch->GetExportStage() != ExportStage::Complete) {
            m_pendingDeletions.DeleteAt(i);
            continue;
        }
        if (!m_host.CanRemoveExportedBatch(*batch))
            continue;
        m_pendingDeletions.DeleteAt(i);
        {
            CUndoGroupGuard group(m_workspace.UndoStack);
            m_workspace.DeleteBatch(batch, false);
        }
        m_workspace.Save();
    }
}

bool CExportEngine::RunExportEvent(int32_t event, const CUnicodeString& info, CBatch& batch, CUnicodeString& resultPath,
                                   const CUnicodeString& text)
{
    return !m_scripts || m_scripts->RunExportEvent(event, info, batch, resultPath, text);
}

// The path is taken by value, so whatever the script writes to it ends with this call and the path
// recorded on the batch stays as it was.
bool CExportEngine::RunExportedEvent(const CUnicodeString& info, CBatch& batch, CUnicodeString resultPath,
                                     const CUnicodeString& text)
{
    return RunExportEvent(ScriptEvent::OnBatchExported, info, batch, resultPath, text);
}

// The requests are posted, not run, because the caller's m_taskRunning is still set. Calling
// ResumeExportTask directly from here would append to the very queue this loop walks.
void CExportEngine::PostQueuedResumes()
{
    for (const int32_t taskId : m_resumeQueue)
        m_host.PostResumeRequest(taskId);
    m_resumeQueue.FreeBuffer();
}

void CExportEngine::ResumeExportTask(int32_t taskId)
{
    if (m_taskRunning) {
        m_resumeQueue.Add(taskId);
        return;
    }
    // Set before the lookup so that the whole resume counts as running, including the checks ahead
    // of RunExportTask. An id that no batch holds as a partly exported task is ignored.
    CFlagGuard busy(m_taskRunning);
    CBatch* batch = m_workspace.FindBatchByPartlyExportTask(taskId);
    if (!batch)
        return;
    if (batch->IsLocked())
        GenerateCheck(u"ERR_PY_EXPORT_LOCKED_BATCH"_s);
    if (batch->QVTaskID != -1) {
        SendTaskBatchToServer(batch, HasAppSettings() ? GetAppSettings().RescanTaskServer : CUnicodeString());
    } else {
        CExportOptions options;
        RunExportTask(batch, ExportDestination::Folder, options, taskId);
    }
    m_workspace.Save();
}

void CExportEngine::SendTaskBatchToServer(CBatch* batch, const CUnicodeString& rescanTaskServer)
{
    PY_ASSERT(batch && batch->QVTaskID != -1);
    // All refusals come before the batch is deselected, so a refused batch keeps its selection and
    // nothing about it has changed.
    for (const CWorkspaceItem* item = batch->First(); item; item = item->Next()) {
        if (item->GetType() != ItemType::Document)
            continue;
        const auto* document = static_cast<const CDocument*>(item);
        if (document->QVDocumentID != -1 && !document->IsRescanConfirmed())
            GenerateCheck(u"ERR_PY_BATCH_HAS_NOT_CONFIRMED_DOCUMENTS"_s);
    }
    if (batch->QVBatchID == -1)
        GenerateCheck(u"ERR_PY_TASK_NOT_SELECTED"_s);
    if (batch->IsLocked())
        GenerateCheck(u"ERR_PY_EXPORT_LOCKED_BATCH"_s);
    m_host.DeselectBatch(*batch);
    // The server address set here counts only for a new task. When the current task is partly
    // exported, RunExportTask replaces these options with those stored in its record.
    CExportOptions options;
    options.ToQantivo.LocalProjectPath = GetRescanServerRoot(rescanTaskServer);
    const int32_t current = batch->GetCurrentExportTaskId();
    RunExportTask(batch, ExportDestination::QV, options, batch->HasPartlyExportTask(current) ? current : -1);
}

void CExportEngine::ApplyExportTaskResult(int32_t taskId)
{
    CBatch* batch = FindBatchByExportTaskId(taskId);
    if (!batch) {
        // No batch waits for it: what the helper left of the task goes.
        if (taskId > 0)
            DeleteExportTaskFile(taskId, false);
        return;
    }
    CExportTaskResult result;
    // A missing file leaves the batch's task list and m_handedTasks as they are, so a later call
    // can still apply the result.
    switch (LoadExportTask(false, taskId, *batch, result)) {
    case TExportTaskFileState::Missing:
        return;
    case TExportTaskFileState::Unreadable: {
        // The task ends as a failure that the operator sees and can resume: from the beginning, with the
        // destination the task was handed over with (the batch type's when this run did not hand it over).
        result = MakeUnreadableExportResult(taskId);
        CExportTaskResult handed;
        if (m_handedTasks.Lookup(taskId, handed)) {
            result.DestinationType = handed.DestinationType;
            result.ExportOptions = handed.ExportOptions;
            result.ResultPath = handed.ResultPath;
            result.ItemToRemove = handed.ItemToRemove;
        } else {
            const CBatchType& owner = GetOwnerBatchType(*batch);
            result.DestinationType = owner.ExportType;
            result.ExportOptions = owner.ExportOptions;
        }
        break;
    }
    case TExportTaskFileState::Loaded:
        break;
    }
    // Deleted only after the unreadable case above has looked the entry up. The result file goes
    // last: if saving the workspace raises, the file is still there.
    m_handedTasks.Delete(taskId);
    ApplyResult(batch, taskId, result);
    m_workspace.Save();
    DeleteExportTaskFile(taskId, false);
}

void CExportEngine::DropBackgroundTasks()
{
    bool changed = false;
    for (CWorkspaceItem* child = m_workspace.First(); child; child = child->Next()) {
        auto* batch = static_cast<CBatch*>(child);
        if (batch->GetExportTasks().IsEmpty())
            continue;
        DropBatchTasks(*batch);
        changed = true;
    }
    // Also clears entries whose batch is no longer in the workspace, which the loop over the
    // batches cannot reach.
    m_handedTasks.FreeAll();
    if (changed)
        m_workspace.Save();
}

void CExportEngine::DropBatchTasks(CBatch& batch)
{
    // Takes the first task until the list is empty, because removing a task shortens the list. The
    // leftovers must be removed before the m_handedTasks entry, which tells where the task was
    // exporting to.
    while (!batch.GetExportTasks().IsEmpty()) {
        const int32_t taskId = batch.GetExportTasks()[0];
        RemoveDroppedTaskLeftovers(batch, taskId);
        batch.RemoveExportTask(taskId);
        m_handedTasks.Delete(taskId);
    }
    if (!m_exporter || m_exporter->GetBatch() != &batch)
        batch.SetExportStage(ExportStage::Before);
}

void CExportEngine::RemoveDroppedTaskLeftovers(const CBatch& batch, int32_t taskId)
{
    // A task handed over in an earlier session went with the destination of the batch's type.
    CExportTaskResult handed;
    if (!m_handedTasks.Lookup(taskId, handed)) {
        const CBatchType& owner = GetOwnerBatchType(batch);
        handed.DestinationType = owner.ExportType;
        handed.ExportOptions = owner.ExportOptions;
    }
    // Only folder exports with a path leave partial batch folders to remove. If a result file for
    // a dropped task turns up later, ApplyExportTaskResult finds no batch for it and deletes it.
    if (handed.DestinationType == ExportDestination::Folder && !handed.ExportOptions.ToFolder.Path.isEmpty())
        RemovePartialExportFolders(handed.ExportOptions.ToFolder.Path, taskId);
    DeleteExportTaskFile(taskId, true);
}

void CExportEngine::ApplyResult(CBatch* batch, int32_t taskId, const CExportTaskResult& result)
{
    const int32_t qvTaskId = batch->QVTaskID;
    // The task leaves the list before the outcome is recorded, so from here on the batch no longer
    // counts as waiting for it.
    if (batch->GetExportTasks().Has(taskId))
        batch->RemoveExportTask(taskId);
    if (result.Success) {
        SetExportedItemMarks(*batch, taskId, CHashTable<int32_t>());
        batch->ExportResult = result.ResultPath;
        batch->ExportTime = result.Time;
    } else {
        // The marks follow what the background process reports as exported. A record for resuming
        // is added only when the result carries a text; without one the batch just returns to the
        // stage before export.
        SetExportedItemMarks(*batch, taskId, result.ExportedItemIndices);
        if (!result.Notes.isEmpty())
            batch->AddPartlyExportTask(taskId, result.ResultPath, result.ItemToRemove, result.Time, result.Notes,
                                       result.DestinationType, result.ExportOptions);
    }

    const CUnicodeString info = MakeEventInfo(result.DestinationType, taskId);
    bool eventRan = false;
    // A batch that is being exported in place keeps the stage that export gives it.
    if (!m_exporter || m_exporter->GetBatch() != batch) {
        if (result.Success) {
            batch->SetExportStage(ExportStage::Complete);
            eventRan = DeleteExportedBatch(batch, info, result.ResultPath, result.Notes);
        } else {
            batch->SetExportStage(result.Notes.isEmpty() ? ExportStage::Before : ExportStage::PartlyExported);
        }
    }
    if (!eventRan)
        RunExportedEvent(info, *batch, result.ResultPath, result.Notes);
    if (qvTaskId != -1)
        m_host.OnTaskBatchExported(qvTaskId, result.Success);
}

CWorkspaceItem* CExportEngine::MarkItemExported(int32_t taskId, int32_t number, bool exported)
{
    CBatch* batch = FindBatchByExportTaskId(taskId);
    if (!batch)
        return nullptr;
    // Brings the reporting background task to the front of the batch's list. This is left out for
    // the task running in place, which RunInPlace does not enter in that list.
    if (GetInPlaceExportTaskId(*batch) != taskId)
        batch->MoveExportTaskToFront(taskId);
    // Item numbers start at 1 and index this array directly, so entry 0 is never returned. With an
    // array of size 4, the numbers 1 to 3 are accepted, while 0 and 4 give null.
    const CArray<CWorkspaceItem*> items = GetNumberedItems(*batch);
    if (number < 1 || number >= items.GetSize())
        return nullptr;
    items[number]->SetExportedByTask(taskId, exported);
    return items[number];
}

// The text set here stays in place when the exporter returns, because RunInPlace fills in the
// exporter's own failure only if none is set. If the export then ends without success, it is
// logged as cancelled and the batch becomes partly exported.
void CExportEngine::CancelExport(const CBatch* batch)
{
    if (!m_exporter || m_exporter->GetBatch() != batch)
        return;
    m_exporter->Cancel();
    m_lastExportError = Messages::Text(u"MSG_PY_CANCELED"_s);
}

// Sets no cancel text, unlike CancelExport, so RunInPlace takes whatever failure text the exporter
// gives.
void CExportEngine::CancelRunningExport()
{
    if (m_exporter)
        m_exporter->Cancel();
}

// The exporter is asked first because RunInPlace does not add its task to the batch's own list, so
// the loop alone would miss it.
CBatch* CExportEngine::FindBatchByExportTaskId(int32_t taskId) const
{
    if (m_exporter && m_exporter->GetTaskId() == taskId)
        return m_exporter->GetBatch();
    for (CWorkspaceItem* child = m_workspace.First(); child; child = child->Next()) {
        auto* batch = static_cast<CBatch*>(child);
        if (batch->GetExportTasks().Has(taskId))
            return batch;
    }
    return nullptr;
}

int32_t CExportEngine::GetInPlaceExportTaskId(const CBatch& batch) const
{
    return m_exporter && m_exporter->GetBatch() == &batch ? m_exporter->GetTaskId() : -1;
}
