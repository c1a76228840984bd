#include "Workspace/Workspace.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Services/Log/Log.h"
#include "Services/Server/ServerLogin.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/ExportTasks/ExportTaskWriter.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/ItemNames.h"
#include "Workspace/Scripts/ScriptWorkspace.h"
#include "Workspace/Scripts/WorkspaceScriptSpace.h"
#include "Workspace/Storage/PreviousVersion.h"
#include "Workspace/WorkspaceCallback.h"

#include <functional>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace
{
// How long the files that a start kept aside stay there.
constexpr int32_t kDaysToKeepFiles = 30;

std::function<void()> g_afterFileRead;

CUnicodeString WorkspaceFilePath()
{
    return FileSystem::MergePath(GetApplicationDataPath(), WorkspaceFileName);
}

// A name beside the file that no file has yet, nor a journal of a file of that name.
CUnicodeString FreeAsidePath(const CUnicodeString& path)
{
    const auto taken = [](const CUnicodeString& aside) {
        return FileSystem::Exists(aside) || FileSystem::Exists(CWorkspaceJournal::PathFor(aside));
    };
    CUnicodeString aside = path + u".damaged"_s;
    for (int32_t n = 1; taken(aside); ++n)
        aside = path + u".damaged."_s + QString::number(n);
    return aside;
}

// Keeps the workspace file's journal, with the file it follows if that is there, under a free name beside
// the file, where no save removes them; what was kept, for the operator. When the workspace goes on from
// the file read (only its journal is damaged), the file is copied, else moved.
CUnicodeString KeepFileAndJournalAside(const CUnicodeString& path, bool fileRead)
{
    const CUnicodeString aside = FreeAsidePath(path);
    const CUnicodeString journal = CWorkspaceJournal::FoundPathFor(path);
    const CUnicodeString journalAside = CWorkspaceJournal::PathFor(aside);
    const bool fileFound = FileSystem::Exists(path);
    if (fileFound && fileRead)
        CopyFileKeepWritable(aside, path);
    else if (fileFound)
        MoveFileSafe(aside, path);
    const bool journalFound = FileSystem::Exists(journal);
    if (journalFound)
        MoveFileSafe(journalAside, journal);
    if (!fileFound)
        return Messages::Format(u"MSG_PY_WORKSPACE_JOURNAL_KEPT_WITHOUT_FILE"_s, {journalAside});
    if (fileRead)
        return Messages::Format(u"MSG_PY_WORKSPACE_JOURNAL_KEPT_ASIDE"_s, {journalAside, aside});
    if (journalFound)
        return Messages::Format(u"MSG_PY_WORKSPACE_KEPT_ASIDE_WITH_JOURNAL"_s, {aside, journalAside});
    return Messages::Format(u"MSG_PY_WORKSPACE_KEPT_ASIDE"_s, {aside});
}
} // namespace

CWorkspace::CWorkspace(IWorkspaceCallback* callback)
    : BatchTypes(*this), BatchTypesPassword(*this, DefaultBatchTypesPassword),
      StoredBatchTypesPassword(DefaultBatchTypesPassword), m_callback(callback)
{
}

CWorkspace::~CWorkspace()
{
    if (m_opened) {
        // Not closed, or its closing save failed: the file and its journal hold the last save.
        WriteLogRecord(Messages::Format(u"MSG_PY_LOG_WORKSPACE_NOT_CLOSED"_s, {WorkspaceFilePath(), m_closeFailure}),
                       {}, true, true);
        SetApplicationBatchTypes(nullptr);
    }
    try {
        UndoStack.Clear();
    } catch (const CException& e) {
        WriteLogRecord(e.GetMessage(), {}, true, true);
    }
    m_scriptSpace.reset();
    // The batches go while the members that their destruction may reach are still there.
    m_activeBatch = nullptr;
    m_focusItem = nullptr;
    DeleteChildren();
}

CWorkspace::CImportScope::~CImportScope()
{
    --m_workspace.m_importsRunning;
}

CUnicodeString CWorkspace::GetName() const
{
    return Messages::Text(u"MSG_PY_WORKSPACE_NAME"_s);
}

CBatch* CWorkspace::GetBatch() const
{
    PY_INTERNAL_ERROR();
}

void CWorkspace::SetSelected(bool /*selected*/)
{
    PY_INTERNAL_ERROR();
}

CWorkspaceItem* CWorkspace::CreateChild(int32_t kind)
{
    if (kind != ItemType::Batch)
        GenerateCheck(u"ERR_PY_WORKSPACE_CORRUPTED"_s);
    return new CBatch(AllocateBatchItemID(), {}, {}, {}, ItemPriority::Normal, -1, false, {});
}

void CWorkspace::RegisterScriptObject(CScriptWorkspace* object)
{
    PY_ASSERT(object && !m_scriptObjects.Has(object));
    m_scriptObjects.Add(object);
}

void CWorkspace::UnregisterScriptObject(CScriptWorkspace* object)
{
    const int32_t index = object ? m_scriptObjects.Find(object) : -1;
    PY_ASSERT(index >= 0);
    m_scriptObjects.DeleteAt(index);
}

void CWorkspace::SetClosing()
{
    m_closing = true;
    CloseScriptObjects();
}

void CWorkspace::CloseScriptObjects()
{
    for (CScriptWorkspace* object : m_scriptObjects)
        object->OnClosing();
}

void CWorkspace::Open()
{
    RemoveLeftoverFiles();
    BatchTypes.Load({});
    SetApplicationBatchTypes(&BatchTypes);
    m_opened = true;
    try {
        LoadWorkspaceFile();
    } catch (const CException& e) {
        Warning(e);
        DeleteAllBatches();
    }
    EnsureUnsortedBatchType();
    PreviousVersionFound = 0;
    if (PendingMoves.ForgetMissingFiles())
        Modified = true;
    RebuildIdentifiers();
    RemoveOldKeptFiles(kDaysToKeepFiles);
    if (!HasChildren())
        CreateFirstBatch();
}

void CWorkspace::LoadWorkspaceFile()
{
    const CUnicodeString path = WorkspaceFilePath();
    // A journal without its file holds changes saved after a file that is gone: it is read only when it
    // starts from an empty file, and kept aside otherwise.
    const CUnicodeString journal = CWorkspaceJournal::FoundPathFor(path);
    bool found = FileSystem::Exists(path) || (FileSystem::Exists(journal) && !FileSystem::IsFolder(journal));
    if (found) {
        ReadWorkspaceFile(path);
    } else {
        // A first start: the previous version's data is offered, that of the same edition first.
        PreviousVersionFound = PreviousVersion::None;
        for (const int32_t kind : {PreviousVersion::SameEdition, PreviousVersion::WithoutEdition}) {
            if (FileSystem::Exists(GetPreviousVersionPath(path, kind))) {
                PreviousVersionFound = kind;
                break;
            }
        }
        if (PreviousVersionFound != PreviousVersion::None && m_callback &&
            m_callback->AskYesNo(Messages::Text(u"MSG_PY_IMPORT_PREV_BATCHES_PROMPT"_s))) {
            ReadWorkspaceFile(GetPreviousVersionPath(path, PreviousVersionFound));
            found = true;
        } else {
            PreviousVersionFound = PreviousVersion::None;
        }
    }
    EnsureUnsortedBatchType();
    if (!BatchTypes.FindByUID(m_currentBatchTypeUID))
        m_currentBatchTypeUID.clear();
    // First run: batches go to the data-capture server unless the operator chooses otherwise.
    if (!found)
        BatchTypes.Types[0]->ExportType = ExportDestination::QV;
}

bool CWorkspace::ReadWorkspaceFile(const CUnicodeString& path)
{
    bool succeeded = true;
    try {
        const CXmlDocumentPtr document = CreateXmlDocument();
        CUnicodeString journalDamage;
        if (!CWorkspaceJournal::LoadWithJournal(document, path, &journalDamage))
            GenerateCheck(FileSystem::Exists(path) ? u"ERR_PY_WORKSPACE_CORRUPTED"_s : u"ERR_PY_WORKSPACE_MISSING"_s);
        if (!journalDamage.isEmpty())
            KeepDamagedJournalAside(path, journalDamage);
        if (const CXmlElement root = GetDocumentElement(document, true, u"Workspace"_s)) {
            if (PreviousVersionFound != PreviousVersion::None)
                ImportPreviousVersionBatchTypes(*this, root);
            Serialize(root, true, false);
            if (PreviousVersionFound != PreviousVersion::None)
                ResetPreviousVersionExports(*this);
        }
        // What the start makes of the items read fails as a damaged file does: the file is kept, not
        // emptied by the next save, and no file it names goes.
        RebuildSelection();
        ActivateSelectedBatch();
        if (g_afterFileRead)
            g_afterFileRead();
    } catch (const CException& e) {
        succeeded = false;
        DeleteAllBatches();
        // The previous version's file stays where it is, untouched.
        if (PreviousVersionFound != PreviousVersion::None)
            Warning(e);
        else
            KeepUnreadableFileAside(path, e.GetMessage());
    }

    RemoveFileIgnoreErrors(GetTaskFilePath(0, true));
    return succeeded;
}

void CWorkspace::ActivateSelectedBatch()
{
    if (GetSelectionCount() == 0)
        return;
    CWorkspaceItemArray selection;
    GetSelection(selection);
    const bool useIndex =
        m_selectionType == ItemType::Batch && m_activeBatchIndex >= 0 && m_activeBatchIndex < GetSelectionCount();
    CBatch* batch = selection[useIndex ? m_activeBatchIndex : 0]->GetBatch();
    SetActiveBatch(batch);
    m_currentBatchTypeUID = batch->GetTypeUID(false);
}

void CWorkspace::SetAfterFileRead(std::function<void()> fail)
{
    g_afterFileRead = std::move(fail);
}

void CWorkspace::KeepUnreadableFileAside(const CUnicodeString& path, const CUnicodeString& reason)
{
    // Nothing that the file names may be lost: the file is kept for the operator, and no file of a
    // page, an attachment or a profile is purged in this run.
    m_workspaceFileUnreadable = true;
    CUnicodeString text = reason;
    try {
        // The changes saved after the file stay with it.
        text += u'\n' + KeepFileAndJournalAside(path, false);
    } catch (const CException& e) {
        text += u'\n' + e.GetMessage();
    }
    WarnAndLog(text);
}

void CWorkspace::KeepDamagedJournalAside(const CUnicodeString& path, const CUnicodeString& damage)
{
    const CUnicodeString journal = CWorkspaceJournal::FoundPathFor(path);
    CUnicodeString text = Messages::Format(u"MSG_PY_WORKSPACE_JOURNAL_DAMAGED"_s, {journal, damage});
    // The previous version's files stay where they are, untouched.
    if (PreviousVersionFound == PreviousVersion::None) {
        // The workspace goes on from the changes before the damage; the journal is kept with a copy of the
        // file it follows, which the next save replaces. Files that only the later changes name stay.
        m_workspaceFileUnreadable = true;
        try {
            text += u'\n' + KeepFileAndJournalAside(path, true);
        } catch (const CException& e) {
            text += u'\n' + e.GetMessage();
        }
    }
    WarnAndLog(text);
}

void CWorkspace::WarnAndLog(const CUnicodeString& text)
{
    WriteLogRecord(text, {}, true, true);
    Warning(text);
}

void CWorkspace::EnsureUnsortedBatchType()
{
    if (BatchTypes.Types.IsEmpty() || !BatchTypes.Types[0]->UID.isEmpty())
        BatchTypes.Types.InsertAt(new CBatchType, 0);
}

void CWorkspace::DeleteAllBatches()
{
    m_activeBatch = nullptr;
    m_focusItem = nullptr;
    m_selectedItems.clear();
    m_selectionType = 0;
    ForgetFirstSelected();
    m_batchesByID.FreeAll();
    DeleteChildren();
}

void CWorkspace::CreateFirstBatch()
{
    CPointerArray<CBatchType>& types = BatchTypes.Types;
    CBatchType* type = BatchTypes.FindByUID(m_currentBatchTypeUID);
    const bool locked = BatchTypes.Password != DefaultBatchTypesPassword && BatchTypes.Password != BatchTypesPassword;
    if (!type || (locked && type == types[0] && types.GetSize() > 1)) {
        type = locked && types.GetSize() > 1 ? types[1] : types[0];
        m_currentBatchTypeUID = type->UID;
    }
    if (type->Separation.BatchSeparationType != BatchSeparation::Never)
        return;
    CRegistrationParams params = type->RegistrationParameters;
    SubstituteRegParamMacros(params);
    if (CBatch* batch = AddBatch(nullptr, AllocateBatchItemID(), type->UID, -1, false, {}, &params, {}, {}, nullptr,
                                 nullptr, false))
        SelectItem(batch, false, false);
    UndoStack.Clear();
}

void CWorkspace::Save()
{
    const CUnicodeString path = WorkspaceFilePath();
    if (!IsAnythingModified() && FileSystem::Exists(path))
        return;
    if (!AppendJournalRecord())
        WriteFile();
    ClearModifiedMarks();
}

void CWorkspace::WriteFile()
{
    const CUnicodeString path = WorkspaceFilePath();
    const CXmlDocumentPtr document = CreateXmlDocument();
    Serialize(GetDocumentElement(document, false, u"Workspace"_s), false, false);
    const QByteArray bytes = XmlDocumentBytes(document);
    // Until the file is written, the file and the journal on the disk go together as they are.
    m_journal.SetAside(path);
    SaveXmlDocumentBytes(bytes, path);
    NoteWholeFileWritten();
    RemoveFilesOfDroppedBatches();
    m_wholeFileSize = bytes.size();
    m_journal.Restart(path, bytes);
}

void CWorkspace::ClearModifiedMarks()
{
    // The items' marks go when what they mark is written.
    if (!BatchTypes.Types.IsEmpty())
        BatchTypes.Types[0]->Modified = false;
}

bool CWorkspace::Serialize(CXmlElement element, bool reading, bool forExport)
{
    XmlSerializeId(element, reading, m_currentTaskID, u"CurrentTaskID"_s);
    if (reading || !m_currentBatchTypeUID.isEmpty())
        XmlSerializeString(element, reading, m_currentBatchTypeUID, u"CurrentBatchTypeUID"_s);

    if (reading) {
        XmlSerializeInt(element, true, m_activeBatchIndex, u"ActiveBatchIndex"_s);
    } else if (m_activeBatch && GetSelectionCount() > 1 && m_selectionType == ItemType::Batch) {
        CWorkspaceItemArray selection;
        GetSelection(selection);
        m_activeBatchIndex = selection.Find(m_activeBatch);
        XmlSerializeInt(element, false, m_activeBatchIndex, u"ActiveBatchIndex"_s);
    }

    if (reading) {
        EnsureUnsortedBatchType();
        if (const CXmlElement type = GetOrCreateChildElement(element, true, u"DefaultBatchType"_s))
            BatchTypes.Types[0]->Serialize(type, true);
    } else {
        BatchTypes.Types[0]->Serialize(GetOrCreateChildElement(element, false, u"DefaultBatchType"_s), false);
    }

    CWorkspaceItem::Serialize(element, reading, forExport);

    // The operator's password is remembered only for the batch-types file of the application-data folder.
    const bool sameFile = GetDefaultBatchTypesPath() == GetBatchTypesPath();
    if (!reading && sameFile)
        StoredBatchTypesPassword = BatchTypesPassword;
    if (reading) {
        CUnicodeString tag;
        if (XmlSerializeString(element, true, tag, u"Tag"_s) && !tag.isEmpty())
            StoredBatchTypesPassword = ScrambleServerPassword(tag, false);
        if (sameFile)
            BatchTypesPassword.Stored() = StoredBatchTypesPassword;
    } else if (StoredBatchTypesPassword != DefaultBatchTypesPassword) {
        CUnicodeString tag = ScrambleServerPassword(StoredBatchTypesPassword, true);
        XmlSerializeString(element, false, tag, u"Tag"_s);
    }
    if (!forExport)
        PendingMoves.Serialize(element, reading, [this](int32_t pageItemId) { return HasPageItem(pageItemId); });
    return true;
}

void CWorkspace::Close()
{
    if (!m_opened)
        return;
    // As when the workspace goes: what the look at the page files found is left to the next start.
    DropFileChecks();
    try {
        SaveOnClose();
    } catch (const CException& e) {
        m_closeFailure = e.GetMessage();
        throw;
    }
    m_opened = false;
    SetApplicationBatchTypes(nullptr);
}

void CWorkspace::SaveOnClose()
{
    BatchTypes.Save({}, nullptr, {}, false);
    WriteFile();
    RewritePartlyExportTaskFiles();
    CFile marker(GetTaskFilePath(0, true), CFile::OpenWrite | CFile::OpenCreate);
    marker.Close();
    ClearModifiedMarks();
}

void CWorkspace::RewritePartlyExportTaskFiles()
{
    for (CWorkspaceItem* child = First(); child; child = child->Next()) {
        CBatch* batch = CheckedCast<CBatch>(child);
        for (const CExportTask& task : batch->PartlyExportTasks) {
            CHashTable<int32_t> positions;
            int32_t position = 1;
            for (CWorkspaceItem* item = batch->GetNextItem(batch); item; item = batch->GetNextItem(item), ++position) {
                if (item->IsExportedByTask(task.TaskID))
                    positions.Add(position);
            }
            GetExportTaskWriter().WriteExportTaskFile(task.TaskID, task.LastExportType, *batch, task.ExportOptions,
                                                      task.ResultPath, task.ItemToRemove, positions);
        }
    }
}
