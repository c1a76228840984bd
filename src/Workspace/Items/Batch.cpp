/*
 * Holds a batch's state: its name, type and export progress, and how these are stored in XML.
 * Changes that matter to the file set Modified or go through a property's Change. Export runs in a
 * fixed order: the stage becomes Process, tasks are queued and removed, and only with an empty
 * queue can the stage move on. Tasks that ended partly are kept in a second list with their
 * results. A new batch name passes on to the documents named by a schema, within the same undo
 * group.
 */
#include "Workspace/Items/Batch.h"

#include "Platform/Objects/Exceptions.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/Edits/BatchEvents.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/ItemNames.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

using namespace Qt::StringLiterals;

// Serialize stores these names, so a renamed entry would no longer match the workspaces already
// written. The entry with a null name closes the table.
const CEnumItem ExportStageNames[] = {{ExportStage::Before, "Before"},
                                      {ExportStage::Process, "Process"},
                                      {ExportStage::PartlyExported, "PartlyExported"},
                                      {ExportStage::Complete, "Complete"},
                                      {0, nullptr}};

// The flag does not count: a second Lock without an Unlock between them breaks the assertion, so
// locks cannot be nested.
void CBatchFlag::Lock()
{
    PY_ASSERT(!m_set);
    m_set = true;
}

void CBatchFlag::Unlock()
{
    PY_ASSERT(m_set);
    m_set = false;
}

CBatch::CBatch(int32_t itemId, const CUnicodeString& typeUID, const CUnicodeString& name,
               const CUnicodeString& nameSchema, int32_t priority, int32_t qvTaskId, bool needRescanEntirely,
               const CUnicodeString& comment)
    : QVTaskID(*this, qvTaskId), NeedRescanEntirely(*this, needRescanEntirely), Comment(*this, comment),
      m_itemId(itemId), m_typeUID(typeUID), m_name(name), m_nameSchema(nameSchema), m_priority(priority)
{
}

CBatch::~CBatch() = default;

void CBatch::SetSelected(bool selected)
{
    // Setting the same value again must not mark the batch as modified.
    if (selected == m_selected)
        return;
    m_selected = selected;
    Modified = true;
}

// The child gets a fresh item identifier and otherwise blank values. A kind that is neither page
// nor document raises an error, as a batch can hold nothing else.
CWorkspaceItem* CBatch::CreateChild(int32_t kind)
{
    CWorkspace& workspace = GetWorkspace();
    switch (kind) {
    case ItemType::Page:
        return new CPage(workspace.AllocatePageItemID(), -1, 0, -1, 0, CPageSourceInfo(), -1, -1);
    case ItemType::Document:
        return new CDocument(workspace.AllocateDocumentItemID(), {}, {}, ItemPriority::Normal, {}, nullptr, -1, {}, {});
    default:
        GenerateCheck(u"ERR_PY_WORKSPACE_CORRUPTED"_s);
    }
}

bool CBatch::Serialize(CXmlElement element, bool reading, bool forExport)
{
    const bool local = !forExport;
    // When reading, each condition counts as met, since the value in memory says nothing about
    // what the element holds. When writing, it keeps default values out of the file.
    const auto due = [reading](bool condition) { return reading || condition; };

    // Values marked local belong to this workspace and are left out of an export; the name, the
    // priority, the QV identifiers and the rescan mark go into both.
    if (local && due(!m_typeUID.isEmpty()))
        XmlSerializeString(element, reading, m_typeUID, "TypeUID");
    XmlSerializeString(element, reading, m_name, "Name");
    if (local && due(!m_nameSchema.isEmpty()))
        XmlSerializeString(element, reading, m_nameSchema, "NameSchema");
    if (due(m_priority != ItemPriority::Normal))
        SerializeEnumValue(element, reading, m_priority, "Priority", PriorityNames);
    if (local && due(m_selected))
        SerializeSelectedMark(element, reading, m_selected);
    if (local && due(m_exportStage != ExportStage::Before))
        SerializeEnumValue(element, reading, m_exportStage, "ExportStage", ExportStageNames);
    if (local && due(!ExportResult->isEmpty()))
        XmlSerializeString(element, reading, ExportResult.Stored(), "ExportResult");
    if (local && due(!ExportTime->isEmpty()))
        XmlSerializeString(element, reading, ExportTime.Stored(), "ExportTime");
    if (local)
        SerializeRegistrationParams(RegistrationParameters.Stored(), element, reading, false, false);

    CArray<CExportTask>& partlyExportTasks = PartlyExportTasks.Stored();
    if (local && reading) {
        // Emptied before reading, so that tasks held earlier do not stay in front of those in the
        // file.
        partlyExportTasks.FreeBuffer();
        if (const CXmlElement list = GetOrCreateChildElement(element, true, "PartlyExportTasks")) {
            for (CXmlElement item : list.children("PartlyExportTask")) {
                CExportTask task;
                task.Serialize(item, true);
                partlyExportTasks.Add(std::move(task));
            }
        }
        m_exportTasks.FreeBuffer();
        if (const CXmlElement list = GetOrCreateChildElement(element, true, "ExportTasks")) {
            for (CXmlElement item : list.children("ExportTask")) {
                int32_t id = -1;
                XmlSerializeId(item, true, id, "ID");
                m_exportTasks.Add(id);
            }
        }
    } else if (local) {
        if (!partlyExportTasks.IsEmpty()) {
            const CXmlElement list = GetOrCreateChildElement(element, false, "PartlyExportTasks");
            for (CExportTask& task : partlyExportTasks)
                task.Serialize(GetOrCreateChildElement(list, false, "PartlyExportTask"), false);
        }
        if (!m_exportTasks.IsEmpty()) {
            const CXmlElement list = GetOrCreateChildElement(element, false, "ExportTasks");
            // The order is part of the state: the first task is the one GetCurrentExportTaskId
            // reports.
            for (int32_t id : m_exportTasks)
                XmlSerializeId(GetOrCreateChildElement(list, false, "ExportTask"), false, id, "ID");
        }
    }

    if (due(QVTaskID != -1))
        XmlSerializeId(element, reading, QVTaskID.Stored(), "QVTaskID");
    if (due(QVBatchID != -1))
        XmlSerializeId(element, reading, QVBatchID.Stored(), "QVBatchID");
    if (due(QVProjectID != -1))
        XmlSerializeId(element, reading, QVProjectID.Stored(), "QVProjectID");
    if (due(NeedRescanEntirely))
        SerializeBoolAttribute(element, reading, NeedRescanEntirely.Stored(), "NeedRescanEntirely");
    if (local && due(!Comment->isEmpty()))
        XmlSerializeString(element, reading, Comment.Stored(), "Comment");

    // Documents read with a bad name are named after the batch type, which must be known by then.
    if (reading)
        UpdateTypeExists();
    CWorkspaceItem::Serialize(element, reading, forExport);
    return reading ? CheckAfterLoad() : true;
}

// Gives an empty text when the batch's type is not among the workspace's types; force gives the
// stored identifier regardless. The answer rests on the last UpdateTypeExists, so that must run
// again after the types or m_typeUID change.
CUnicodeString CBatch::GetTypeUID(bool force) const
{
    return m_typeExists || force ? m_typeUID : CUnicodeString();
}

void CBatch::UpdateTypeExists()
{
    m_typeExists = GetWorkspace().BatchTypes.FindByUID(m_typeUID) != nullptr;
}

void CBatch::CheckNotExporting() const
{
    if (m_exportStage == ExportStage::Process)
        GenerateCheck(u"ERR_PY_MODIFY_EXPORTING_BATCH"_s);
}

void CBatch::SetName(const CUnicodeString& name, const CUnicodeString& nameSchema)
{
    // An equal name ends the call before the checks, so it raises nothing even during an export,
    // and the schema stays as it was.
    if (name == m_name)
        return;
    if (QVTaskID != -1)
        GenerateCheck(u"ERR_PY_RENAME_QV_ITEM"_s);
    CheckNotExporting();

    CWorkspace& workspace = GetWorkspace();
    // The group joins the batch's rename with those of its documents, so that one undo takes back
    // both.
    CUndoGroupGuard group(workspace.UndoStack);
    // The event is made while the batch still has its old name and schema; after the assignments
    // below it could no longer find them there.
    workspace.UndoStack.AddEvent(new CBatchRenameEvent(this));
    m_name = name;
    m_nameSchema = nameSchema;
    workspace.OnItemModified(this);
    // Must follow the assignment, as the documents' names are built from m_name.
    RenameDocumentsAfterBatch();
}

void CBatch::RenameDocumentsAfterBatch()
{
    // Only documents named by a schema follow the batch's name. Most batches have none: their pages are
    // not walked.
    bool anyBySchema = false;
    for (int32_t at = m_documentsById.GetFirstPosition(); at != -1 && !anyBySchema;
         at = m_documentsById.GetNextPosition(at))
        anyBySchema = !m_documentsById.GetValueAt(at)->GetNameSchema().isEmpty();
    if (!anyBySchema)
        return;
    for (CDocument* document = GetFirstDocument(); document; document = GetNextDocument(document)) {
        const CUnicodeString schema = document->GetNameSchema();
        if (schema.isEmpty())
            continue;
        // With the schema "<B>-A" and the batch name "Mail" the text is "Mail-A".
        const CUnicodeString text = CUnicodeString(schema).replace(u"<B>"_s, m_name);
        if (text == document->GetName())
            continue;
        CUnicodeString candidate = text;
        // A taken name gets a counter: "Mail-A", then "Mail-A 1", "Mail-A 2". The document's own
        // present name ends the search too, since HasDocumentNamed would find the document itself;
        // one already called "Mail-A 1" so keeps its name while "Mail-A" is taken.
        for (int32_t counter = 1; candidate != document->GetName() && HasDocumentNamed(candidate); ++counter)
            candidate = text + u' ' + QString::number(counter);
        // The schema is handed on with the name, so the document follows the next rename as well.
        if (candidate != document->GetName())
            document->SetName(candidate, schema);
    }
}

void CBatch::SetExportStage(int32_t stage)
{
    // Queued tasks exist only in the Process stage. While any are left, a request for another
    // stage is silently ignored, so the caller must remove the last task first.
    PY_ASSERT(m_exportTasks.IsEmpty() || m_exportStage == ExportStage::Process);
    if (!m_exportTasks.IsEmpty() || stage == m_exportStage)
        return;
    m_exportStage = stage;
    Modified = true;
    GetWorkspace().OnItemSelectionChanged(this, false);
}

void CBatch::AddExportTask(int32_t taskId)
{
    PY_ASSERT(m_exportStage == ExportStage::Process);
    m_exportTasks.Add(taskId);
    Modified = true;
}

// Makes the task the current one and keeps the order of the rest: moving 7 in 3, 5, 7 gives 7, 3,
// 5. False means that it was in front already and nothing changed. The task must be in the queue.
bool CBatch::MoveExportTaskToFront(int32_t taskId)
{
    PY_ASSERT(m_exportStage == ExportStage::Process);
    const int32_t index = m_exportTasks.Find(taskId);
    PY_ASSERT(index >= 0);
    if (index == 0)
        return false;
    m_exportTasks.DeleteAt(index);
    m_exportTasks.InsertAt(taskId, 0);
    Modified = true;
    return true;
}

// The stage is left alone even when the queue runs empty; moving it on takes a call of
// SetExportStage.
void CBatch::RemoveExportTask(int32_t taskId)
{
    const int32_t index = m_exportTasks.Find(taskId);
    PY_ASSERT(index >= 0);
    m_exportTasks.DeleteAt(index);
    Modified = true;
}

bool CBatch::HasPartlyExportTask(int32_t taskId) const
{
    return std::any_of(PartlyExportTasks.begin(), PartlyExportTasks.end(),
                       [taskId](const CExportTask& task) { return task.TaskID == taskId; });
}

void CBatch::AddPartlyExportTask(int32_t taskId, const CUnicodeString& resultPath, const CUnicodeString& itemToRemove,
                                 const CUnicodeString& time, const CUnicodeString& reason, int32_t exportType,
                                 const CExportOptions& options)
{
    CExportTask task;
    task.TaskID = taskId;
    task.ResultPath = resultPath;
    task.ItemToRemove = itemToRemove;
    task.Time = time;
    task.Reason = reason;
    task.LastExportType = exportType;
    CExportOptions::CopyTo(options, task.ExportOptions);
    // The task is moved into the list, so it must not be used after this.
    PartlyExportTasks.Change([&](CArray<CExportTask>& tasks) { tasks.Add(std::move(task)); });
}

// The task must be in the list, which HasPartlyExportTask tells beforehand; an unknown identifier
// is an internal error. The reference leads into the list and does not outlast a change to it.
const CExportTask& CBatch::GetPartlyExportTask(int32_t taskId) const
{
    for (const CExportTask& task : PartlyExportTasks) {
        if (task.TaskID == taskId)
            return task;
    }
    PY_INTERNAL_ERROR();
}

CExportTask CBatch::RemovePartlyExportTask(int32_t taskId)
{
    const CArray<CExportTask>& tasks = PartlyExportTasks;
    for (int32_t i = 0; i < tasks.GetSize(); ++i) {
        if (tasks[i].TaskID != taskId)
            continue;
        // Copied before the deletion, which ends the element that the caller is to get.
        CExportTask task = tasks[i];
        // The loop is left right after this, so the shifted indexes do no harm.
        PartlyExportTasks.Change([i](CArray<CExportTask>& tasks) { tasks.DeleteAt(i); });
        // Errors are ignored: the task is out of the list even if its file cannot be removed.
        RemoveFileIgnoreErrors(GetTaskFilePath(taskId, true));
        return task;
    }
    PY_INTERNAL_ERROR();
}

// The first source that has a task wins: an export in place, then the head of the queue, then the
// partly exported task added last. With 4 and 6 queued and 9 partly exported the answer is 4; once
// the queue is empty it is 9. Without any it is -1.
int32_t CBatch::GetCurrentExportTaskId() const
{
    if (const int32_t taskId = GetApplicationShell().GetInPlaceExportTaskId(*this); taskId != -1)
        return taskId;
    if (!m_exportTasks.IsEmpty())
        return m_exportTasks[0];
    if (const CArray<CExportTask>& tasks = PartlyExportTasks; !tasks.IsEmpty())
        return tasks[tasks.GetSize() - 1].TaskID;
    return -1;
}
