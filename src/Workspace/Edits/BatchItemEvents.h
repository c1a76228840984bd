#pragma once

#include "Platform/Objects/Array.h"
#include "Workspace/Edits/DocumentRestoreInfo.h"
#include "Workspace/Edits/PageRestoreRecord.h"
#include "Workspace/Edits/UndoEvent.h"
#include "Workspace/Items/WorkspaceItemKey.h"

class CWorkspace;

// Undoes an insertion of documents or pages: removes them again by their keys. Its undo records the
// restore events that redo replays.
class CBatchItemsRemoveEvent : public CUndoEvent
{
public:
    // The items just inserted: not empty, all of the first one's kind (documents or pages) and batch.
    CBatchItemsRemoveEvent(const CWorkspaceItemArray& items, bool quiet);
    void Undo() override;

private:
    CWorkspace& m_workspace;
    bool m_quiet;
    CArray<CWorkspaceItemKey> m_keys;
};

// Undoes a removal of documents: makes them again at their places, with their old item identifiers.
// Until then the event owns their attachment files and frees them when it is discarded.
class CDocumentsRestoreEvent : public CUndoEvent
{
public:
    CDocumentsRestoreEvent(CWorkspace* workspace, bool quiet);
    ~CDocumentsRestoreEvent() override;
    // Records the document while it is still in place; a run of neighbouring documents goes back as a run.
    void AddDocument(CDocument* document);
    void Undo() override;
    bool IsEmpty() const { return m_records.IsEmpty(); }

private:
    CWorkspace& m_workspace;
    bool m_quiet;
    CArray<CDocumentRestoreInfo> m_records;
    int32_t m_lastIndex = -1;
};

// Undoes a removal of pages: makes them again at their places, with their old item identifiers. Until
// then the event owns their page files, raw image references and attachment files, and releases them
// when it is discarded.
class CPagesRestoreEvent : public CUndoEvent
{
public:
    CPagesRestoreEvent(CWorkspace* workspace, bool quiet);
    ~CPagesRestoreEvent() override;
    // Records the page while it is still in place; a run of neighbouring pages goes back as a run.
    void AddPage(CWorkspaceItem* page);
    void Undo() override;
    bool IsEmpty() const { return m_records.IsEmpty(); }

private:
    CWorkspace& m_workspace;
    bool m_quiet;
    CArray<CPageRestoreRecord> m_records;
};
