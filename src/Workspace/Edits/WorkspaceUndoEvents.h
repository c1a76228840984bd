#pragma once

#include "Platform/Objects/Array.h"
#include "Workspace/Edits/UndoEvent.h"
#include "Workspace/ExportTasks/ExportTask.h"
#include "Workspace/Workspace.h"

// Undoes the creation of a batch: deletes it again.
class CBatchRemoveEvent : public CUndoEvent
{
public:
    explicit CBatchRemoveEvent(CBatch* batch);
    void Undo() override;

private:
    CWorkspace& m_workspace;
    CWorkspaceItemKey m_batchKey;
};

// Undoes the deletion of a batch: makes it again after its old predecessor, with its item identifier,
// fields, tables and documents (its pages come back through their own restore event). Until then the
// event owns the attachment files of the batch and its documents.
class CBatchRestoreEvent : public CUndoEvent
{
public:
    explicit CBatchRestoreEvent(CBatch* batch);
    ~CBatchRestoreEvent() override;
    void Undo() override;

private:
    CWorkspace& m_workspace;
    CWorkspaceItemKey m_previousKey;
    int32_t m_itemId;
    CUnicodeString m_typeUID;
    int32_t m_qvTaskId;
    int32_t m_qvBatchId;
    int32_t m_qvProjectId;
    bool m_needRescanEntirely;
    CUnicodeString m_comment;
    CRegistrationParams m_registrationParameters;
    CUnicodeString m_name;
    CUnicodeString m_nameSchema;
    int32_t m_priority;
    CMap<CUnicodeString, CUnicodeString> m_customProperties;
    CMap<CUnicodeString, int32_t> m_attachmentIDs;
    CArray<CLoadedAttachment> m_loadedAttachments;
    CArray<CBatchDocumentRecord> m_documents;
};

// What a batch knows of its exports: its stage and results, the records of the tasks that exported part
// of it and which of its documents and pages each task exported. A deleted batch that comes back by
// undo gets it back after its pages, so that its next export sends only what was not yet sent.
class CBatchExportStateEvent : public CUndoEvent
{
public:
    explicit CBatchExportStateEvent(CBatch* batch);
    void Undo() override;

    // Whether the batch has an export state worth keeping.
    static bool HasExportState(const CBatch& batch);

private:
    struct CItemMarks
    {
        CWorkspaceItemKey Key;
        CArray<int32_t> Tasks;
    };

    CWorkspace& m_workspace;
    CWorkspaceItemKey m_key;
    int32_t m_stage;
    CUnicodeString m_result;
    CUnicodeString m_time;
    CArray<CExportTask> m_partlyExportTasks;
    CArray<CItemMarks> m_marks;
};
