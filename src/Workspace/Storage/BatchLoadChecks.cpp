/*
 * Puts a batch that was just loaded into a consistent state and brings its export tasks up to
 * date. CheckAfterLoad sets the order: page files of a previous version are copied, indices and
 * the batch name are put right, then tasks handed to the background export move from
 * PartlyExportTasks to m_exportTasks, where their results are looked up. The stage in
 * m_exportStage follows from these steps and decides the return value. ForgetBackgroundExport
 * stands apart: it drops the tasks of a batch in the Process stage.
 */
#include "Workspace/Items/Batch.h"

#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Services/Log/Log.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/ExportTasks/ExportResultReader.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Storage/PreviousVersion.h"
#include "Workspace/Workspace.h"

#include <QSet>

using namespace Qt::StringLiterals;

// Returns false only when the stage is Complete after the results were applied and either
// DeleteBatchAfterExport is on or QVTaskID is other than -1.
bool CBatch::CheckAfterLoad()
{
    UpdateTypeExists();
    if (GetWorkspace().PreviousVersionFound != PreviousVersion::None)
        CopyPreviousVersionPageFiles();
    UpdatePageIndices(true);
    RemoveEmptyDocuments(true, true);
    UpdatePageIndices(true);
    UpdateDocumentIndices();
    LogRepeatedDocumentNames();

    CUnicodeString message;
    if (m_name.isEmpty() || !CWorkspace::CheckItemName(m_name, true, message)) {
        m_name = GetWorkspace().MakeDefaultBatchName(GetTypeUID(false), RegistrationParameters, m_nameSchema);
        Modified = true;
    }

    // Handed tasks must be in m_exportTasks before results are applied; in the other order a
    // result already there would go unread in this load.
    TakeOverHandedTasks();
    ApplyExportResults();

    if (m_exportStage != ExportStage::Complete)
        return true;
    const CSetup<bool> deleteAfterExport(u"Shell/Batch"_s, u"DeleteBatchAfterExport"_s, false);
    return !deleteAfterExport.Get() && QVTaskID == -1;
}

void CBatch::LogRepeatedDocumentNames() const
{
    // Only a file read in can repeat a name; the documents keep their names, and an export gives each of
    // them a file of its own.
    QSet<CUnicodeString> seen;
    QStringList repeated;
    for (CDocument* document = GetFirstDocument(); document; document = GetNextDocument(document)) {
        const CUnicodeString name = document->GetName();
        if (seen.contains(name) && !repeated.contains(name))
            repeated << name;
        seen.insert(name);
    }
    if (!repeated.isEmpty()) {
        WriteLogRecord(Messages::Format(u"MSG_PY_LOG_DOCUMENT_NAMES_REPEATED"_s, {m_name, repeated.join(u", "_s)}), {},
                       true, false);
    }
}

void CBatch::CopyPreviousVersionPageFiles()
{
    const int32_t kind = GetWorkspace().PreviousVersionFound;
    for (CPage* page = GetFirstPage(); page; page = GetNextPage(page)) {
        const CUnicodeString processed = GetWorkspaceItemFilePath(page->Id, PageFileProcessed);
        const CUnicodeString source = page->RawId != -1 ? GetWorkspaceItemFilePath(page->RawId, PageFileRaw)
                                                        : GetWorkspaceItemFilePath(page->Id, PageFileImage);
        // The processed image is tried first, and the loop ends at the first file the old version
        // has: a page with Id 7 and RawId 3 gets processed file 7 if it exists there, otherwise
        // raw file 3.
        for (const CUnicodeString& path : {processed, source}) {
            const CUnicodeString old = GetPreviousVersionPath(path, kind);
            if (FileSystem::Exists(old)) {
                // The pages of one multi-page file share its raw image: it is copied once.
                if (path != source || page->RawId == -1 || !FileSystem::Exists(path)) {
                    FileSystem::CreateFolder(FileSystem::GetDrivePath(path));
                    CopyFileKeepWritable(path, old);
                }
                break;
            }
        }
    }
}

void CBatch::ForgetBackgroundExport()
{
    if (m_exportStage != ExportStage::Process)
        return;
    m_exportTasks.DeleteAt(0, m_exportTasks.GetSize());
    Modified = true;
    SetExportStage(PartlyExportTasks->IsEmpty() ? ExportStage::Before : ExportStage::PartlyExported);
}

void CBatch::TakeOverHandedTasks()
{
    // The closing marker is written at a clean shutdown together with the task files of the partly
    // exported tasks; a task file that is gone since was taken over by the background export process.
    if (!FileSystem::Exists(GetTaskFilePath(0, true)))
        return;
    // The index advances only past a task that is kept, as a deletion shifts the next one into its
    // place. With tasks 5, 8 and 9 and the file of 8 gone, 8 leaves index 1 and 9 is looked at
    // there next.
    for (int32_t i = 0; i < PartlyExportTasks->GetSize();) {
        const int32_t taskId = PartlyExportTasks.Get()[i].TaskID;
        const CUnicodeString taskFile = GetTaskFilePath(taskId, true);
        if (FileSystem::Exists(taskFile)) {
            RemoveFileIgnoreErrors(taskFile);
            ++i;
            continue;
        }
        // ApplyExportResults asserts this stage once m_exportTasks holds a task.
        m_exportStage = ExportStage::Process;
        m_exportTasks.Add(taskId);
        PartlyExportTasks.Change([i](CArray<CExportTask>& tasks) { tasks.DeleteAt(i); });
    }
}

void CBatch::ApplyExportResults()
{
    if (m_exportTasks.IsEmpty())
        return;
    PY_ASSERT(m_exportStage == ExportStage::Process);
    IExportResultReader& reader = GetExportResultReader();
    for (int32_t i = 0; i < m_exportTasks.GetSize();) {
        const int32_t taskId = m_exportTasks[i];
        CExportTaskResult result;
        // A task without a result stays in the list, to be asked about again by a later call.
        if (!reader.LoadExportTaskResult(taskId, *this, result)) {
            ++i;
            continue;
        }
        m_exportTasks.DeleteAt(i);
        Modified = true;
        if (result.Success) {
            SetExportStage(ExportStage::Complete);
            ExportResult = result.ResultPath;
            ExportTime = result.Time;
        } else if (!result.ResultPath.isEmpty()) {
            AddPartlyExportTask(taskId, result.ResultPath, result.ItemToRemove, result.Time, result.Notes,
                                result.DestinationType, result.ExportOptions);
            // Positions count from 1 in GetNextItem order, the batch itself not included: indices
            // 1 and 3 mark the first and third item below it, and the others are set to not
            // exported by this task.
            int32_t position = 1;
            for (CWorkspaceItem* item = GetNextItem(this); item; item = GetNextItem(item), ++position)
                item->SetExportedByTask(taskId, result.ExportedItemIndices.Has(position));
            SetExportStage(ExportStage::PartlyExported);
        } else {
            SetExportStage(ExportStage::Before);
        }
    }
}
