#pragma once

#include "Platform/Objects/HashTable.h"
#include "Services/Options/RegistrationParam.h"
#include "Workspace/ExportTasks/ExportTask.h"
#include "Workspace/Items/DocumentNameIndex.h"
#include "Workspace/Items/WorkspaceItem.h"

class CDocument;
class CDocumentRestoreInfo;
class CPage;
class CPageRestoreRecord;
class CPageSizeCheckingOptions;
class CPageSourceInfo;

// The export state of a batch; the file names them "Before", "Process", "PartlyExported", "Complete".
namespace ExportStage
{
enum : int32_t
{
    // Not exported, or changed since.
    Before = 0,
    // Tasks for the batch are with the background export process, or an export runs: no edit is allowed.
    Process = 1,
    // Part of the batch was exported by the tasks of PartlyExportTasks.
    PartlyExported = 2,
    Complete = 3
};
}

extern const CEnumItem ExportStageNames[];

// A flag that is set and cleared in pairs; setting it twice or clearing it when clear is an internal error.
class CBatchFlag
{
public:
    void Lock();
    void Unlock();
    bool IsLocked() const { return m_set; }

private:
    bool m_set = false;
};

// One batch: documents and loose pages, in any order, with the batch's type, name, registration values,
// its binding to the data-capture server and its export state.
class CBatch : public CWorkspaceItem
{
public:
    CBatch(int32_t itemId, const CUnicodeString& typeUID, const CUnicodeString& name, const CUnicodeString& nameSchema,
           int32_t priority, int32_t qvTaskId, bool needRescanEntirely, const CUnicodeString& comment);
    ~CBatch() override;

    int32_t GetType() const override { return ItemType::Batch; }
    CUnicodeString GetName() const override { return m_name; }
    CBatch* GetBatch() const override { return const_cast<CBatch*>(this); }
    bool Serialize(CXmlElement element, bool reading, bool forExport) override;
    CWorkspaceItem* CreateChild(int32_t kind) override;
    bool IsSelected() const override { return m_selected; }
    void SetSelected(bool selected) override;
    int32_t GetId() const override { return m_itemId; }
    CWorkspaceItemKey GetItemKey() const override { return {m_itemId, -1, -1}; }

    CUnicodeString GetNameSchema() const { return m_nameSchema; }
    int32_t GetPriority() const { return m_priority; }
    // The batch type's UID; the empty UID (the unsorted type) when the type is no longer in the list,
    // unless forced.
    CUnicodeString GetTypeUID(bool force) const;
    bool DoesTypeExist() const { return m_typeExists; }
    // Looks the type up in the workspace's list again.
    void UpdateTypeExists();

    // Renames the batch with undo; documents whose name schema holds the batch's name follow it. Nothing
    // when the name is the present one. Refused for a server-bound batch ("ERR_PY_RENAME_QV_ITEM") and
    // while the batch is being exported. The name is not checked here.
    void SetName(const CUnicodeString& name, const CUnicodeString& nameSchema);

    // Export state. While tasks are with the background export process the stage stays Process.
    int32_t GetExportStage() const { return m_exportStage; }
    void SetExportStage(int32_t stage);
    const CArray<int32_t>& GetExportTasks() const { return m_exportTasks; }
    void AddExportTask(int32_t taskId);
    // False when the task is already first.
    bool MoveExportTaskToFront(int32_t taskId);
    void RemoveExportTask(int32_t taskId);
    bool HasPartlyExportTask(int32_t taskId) const;
    void AddPartlyExportTask(int32_t taskId, const CUnicodeString& resultPath, const CUnicodeString& itemToRemove,
                             const CUnicodeString& time, const CUnicodeString& reason, int32_t exportType,
                             const CExportOptions& options);
    const CExportTask& GetPartlyExportTask(int32_t taskId) const;
    // Removes the record and its task file; returns the record.
    CExportTask RemovePartlyExportTask(int32_t taskId);
    // The task of the export the main window runs in place for this batch, else the first background
    // task, else the last partly-export task; -1 when none.
    int32_t GetCurrentExportTaskId() const;

    // A name for a new document that is valid and unique among the documents of the batch: the explicit
    // name when one is given, else made from the batch type's document naming schema. position: the item
    // after which the document will stand (the batch itself for the first place), null for the end.
    // nameSchema receives the schema when the name holds the batch's name. A name found in reusableNames
    // may be taken although a document still has it, and leaves the set.
    CUnicodeString MakeDocumentName(CWorkspaceItem* position, CUnicodeString barcode, CUnicodeString& nameSchema,
                                    const CUnicodeString& explicitName, CHashTable<CUnicodeString>* reusableNames);

    // Walks in pre-order (a document before its pages); null when there is no such item.
    CWorkspaceItem* GetNextItem(CWorkspaceItem* item) const;
    CDocument* GetFirstDocument() const;
    CDocument* GetLastDocument() const;
    CDocument* GetNextDocument(CWorkspaceItem* item) const;
    // For a page inside a document that document; else the nearest document before the item.
    CDocument* GetPrevDocument(CWorkspaceItem* item) const;
    int32_t GetDocumentCount() const;
    CPage* GetFirstPage() const;
    CPage* GetLastPage() const;
    CPage* GetNextPage(CWorkspaceItem* item) const;
    CPage* GetPrevPage(CWorkspaceItem* item) const;
    int32_t GetPageCount() const;
    bool HasDocumentNamed(const CUnicodeString& name) const { return m_documentNames.Has(name); }
    // A document bound to a server document whose rescan the operator has not confirmed.
    bool HasUnconfirmedServerDocuments() const;

    // The batch's documents and pages by item identifier.
    void RegisterItem(CWorkspaceItem* item);
    void UnregisterItem(CWorkspaceItem* item);
    CPage* FindPage(int32_t itemId) const;
    CDocument* FindDocument(int32_t itemId) const;
    // The page whose files the identifier names (CPage::Id); null when none. Walks the pages.
    CPage* FindPageWithId(int32_t id) const;
    // A registered document's name changed from oldName.
    void OnDocumentRenamed(const CDocument* document, const CUnicodeString& oldName);

    // Renumbering after the order changed, of every item or from the given one on (none: nothing). Unless
    // quiet, pages whose number changed are reported modified.
    void UpdateDocumentIndices();
    void UpdateDocumentIndicesFrom(CDocument* first);
    void UpdatePageIndices(bool quiet);
    void UpdatePageIndicesFrom(CPage* first, bool quiet);

    // Structural edits with undo. place and inside: with inside the new item becomes the first child of
    // place (the batch, or for pages also a document), else it goes right after place. quiet: one step of
    // a larger operation (moving, copying, undoing); a quiet removal leaves the selection alone. All are
    // refused while the batch is being exported ("ERR_PY_MODIFY_EXPORTING_BATCH").
    // The new document or page, found again after its event script ran; null when the script removed it.
    CDocument* AddDocument(CWorkspaceItem* place, bool inside, bool quiet, const CUnicodeString& barcode,
                           int32_t priority, const CRegistrationParams* registrationParameters,
                           const CUnicodeString& name, const CUnicodeString& nameSchema, int32_t qvDocumentId,
                           const CUnicodeString& comment, const CUnicodeString& templateName);
    CPage* AddPage(CWorkspaceItem* place, bool inside, int32_t rawId, int32_t rawIndex, int32_t id,
                   const CPageSourceInfo& sourceInfo, int32_t qvPageId, int32_t qvPageVersion, bool quiet);
    // Makes one item per record and appends it to created (which must be empty). Documents are named as
    // new ones (nameAtPlace: numbered after their place), except while undo or redo replays.
    void InsertDocuments(const CArray<CDocumentRestoreInfo>& records, CWorkspaceItemArray& created,
                         CHashTable<CUnicodeString>* reusableNames, bool quiet, bool nameAtPlace);
    void InsertPages(const CArray<CPageRestoreRecord>& records, CWorkspaceItemArray& created, bool quiet);
    // Documents only or pages only. Their files stay with the undo event that can bring them back.
    // Refused for documents of a server rescan task ("ERR_PY_MODIFY_QV_BATCH") and for locked items
    // ("ERR_PY_REMOVING_LOCKED_ITEMS"), before anything changes.
    void RemoveItems(const CWorkspaceItemArray& items, bool quiet);
    // Removes the documents without pages, unless the batch is busy or bound to a server task that keeps
    // them. direct: without undo and without notifying the views (while the batch is read); clearUndo:
    // the undo history is cleared afterwards.
    void RemoveEmptyDocuments(bool direct, bool clearUndo);
    // Pages none of whose image files can be found are kept (a file may be out of reach only for a
    // while) and marked IsImageMissing; the operator is told once which pages they are. The second form
    // looks only at the pages given (of this batch) and gives back those it marked.
    void MarkPagesWithoutImages();
    CArray<CPage*> MarkPagesWithoutImages(const CArray<CPage*>& pages);
    // The page's files are the workspace's to look for: not those of a page that a server task delivers.
    bool MayMarkImageMissing(const CPage& page) const;
    // Every page against the page-size limits of the batch type.
    void CheckPageSizes();
    const CPageSizeCheckingOptions& GetPageSizeLimits() const;

    // Field edits with undo. ChangeType keeps the name; parameters may be null to keep the present ones.
    void SetPriority(int32_t priority);
    void ChangeType(const CUnicodeString& typeUID, const CRegistrationParams* registrationParameters,
                    const CUnicodeString& nameSchema);

    // Every edit of the batch and its contents is refused while the batch is being exported:
    // "ERR_PY_MODIFY_EXPORTING_BATCH".
    void CheckNotExporting() const;

    // Checks and repairs made right after the batch was read; false when the batch must be dropped.
    bool CheckAfterLoad();
    // A batch of the previous version's data that was being exported in the background: its tasks are
    // forgotten and it returns to the stage before the export (partly exported or not exported).
    void ForgetBackgroundExport();
    // Puts back the export state of a batch that is brought back by undo (no undo of its own).
    void RestoreExportState(int32_t stage, const CUnicodeString& result, const CUnicodeString& time,
                            const CArray<CExportTask>& partlyExportTasks);

    // Set while the batch is filled step by step: its empty documents are then kept.
    CBatchFlag BusyFlag;
    // The result path and time of the last complete export.
    CItemValue<CUnicodeString, CBatch> ExportResult{*this};
    CItemValue<CUnicodeString, CBatch> ExportTime{*this};
    CItemValue<CArray<CExportTask>, CBatch> PartlyExportTasks{*this};
    CItemValue<CRegistrationParams, CBatch> RegistrationParameters{*this};
    // The rescan task of the data-capture server that the batch fulfils; -1 for the workstation's own.
    CItemValue<int32_t, CBatch> QVTaskID;
    CItemValue<int32_t, CBatch> QVBatchID{*this, -1};
    CItemValue<int32_t, CBatch> QVProjectID{*this, -1};
    CItemValue<bool, CBatch> NeedRescanEntirely;
    CItemValue<CUnicodeString, CBatch> Comment;

private:
    void RenameDocumentsAfterBatch();
    // While the previous version's data is imported: each page's best file is copied from the old folder.
    void CopyPreviousVersionPageFiles();
    // Writes one log line naming the document names that more than one document of the batch bears.
    void LogRepeatedDocumentNames() const;
    // The load checks of tasks handed to the background export process and of their results.
    void TakeOverHandedTasks();
    void ApplyExportResults();
    void DeleteDirectly(CWorkspaceItem* item);
    CUnicodeString MakeDocumentNameFromSchema(const CUnicodeString& schema, CWorkspaceItem* position,
                                              CUnicodeString barcode, CUnicodeString& nameSchema,
                                              const CUnicodeString& explicitName,
                                              CHashTable<CUnicodeString>* reusableNames);

    int32_t m_itemId;
    CUnicodeString m_typeUID;
    CUnicodeString m_name;
    CUnicodeString m_nameSchema;
    int32_t m_priority;
    bool m_selected = false;
    CMap<int32_t, CPage*> m_pagesById;
    CMap<int32_t, CDocument*> m_documentsById;
    CDocumentNameIndex m_documentNames;
    int32_t m_exportStage = ExportStage::Before;
    CArray<int32_t> m_exportTasks;
    bool m_typeExists = true;
};
