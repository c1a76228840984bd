#pragma once

#include "Shared/ScriptingSupport/DispatchImpl.h"
#include "Shared/ScriptingSupport/ScriptResult.h"
#include "Workspace/ScriptWorkspace.h"
#include "Workspace/WorkspaceItem.h"

#include <QHash>

class CBatch;
class CScriptBatchType;
class CScriptBatchTypes;
class CScriptWorkspaceItem;
class CScriptWorkspaceItemContainer;
class CScriptWorkspaceItems;

// The result path of an export that raised an export event; the exporting event's script may change it
// before the export goes on with it.
class CExportResultPath : public virtual IObject
{
public:
    CUnicodeString Path;
};

// The workspace object that one script run receives: the event that raised the run (0 outside events),
// its information text, the items concerned and, for the export events, the export record and text. The
// script reports how it ended in Result. While the object lives it is registered with the workspace, so
// that items deleted from the tree leave its item list too, and its cache of item wrappers follows the
// tree: one wrapper per item, which follows the item when it is moved and is marked deleted for good when
// the item is deleted. Scripts see it as their `this`.
class CWorkspaceScriptObject : public CDispatchImpl, public CScriptWorkspace
{
public:
    // The items must suit the event: none for the station events, exactly one for a page added, a batch
    // created and the export events, at least one for documents created, items deleting and the page
    // transformations, any number otherwise. The export record comes exactly with the export events, and
    // only they may carry an export text. A broken rule is an internal error.
    CWorkspaceScriptObject(CWorkspace& workspace, int32_t event, const CUnicodeString& info,
                           const CWorkspaceItemArray& items, const CPtr<IObject>& exportRecord,
                           const CUnicodeString& exportText);
    ~CWorkspaceScriptObject() override;
    CWorkspaceScriptObject(const CWorkspaceScriptObject&) = delete;
    CWorkspaceScriptObject& operator=(const CWorkspaceScriptObject&) = delete;

    CWorkspace& GetWorkspace() const { return m_workspace; }
    int32_t GetEvent() const { return m_event; }
    const CUnicodeString& GetScriptEnvInfo() const { return m_info; }
    const CWorkspaceItemArray& GetScriptItems() const { return m_items; }
    const CPtr<IObject>& GetExportRecord() const { return m_exportRecord; }
    const CUnicodeString& GetExportText() const { return m_exportText; }
    const CPtr<CScriptResult>& GetResult() const { return m_result; }
    bool IsClosing() const { return m_closing; }
    // Whether the batch is the first item of the event.
    bool IsEventBatch(const CBatch* batch) const;
    // The text behind the export record (a CExportResultPath) of the export events; null for other runs.
    CUnicodeString* GetResultPath() const;
    // The export task of an export event: the number after the first blank of the information text (the
    // whole text when it has no blank). An internal error for other runs or a text that is no number.
    int32_t GetExportTaskID();

    // The entry of the UID in the batch types the run was given; the empty UID is the unsorted type.
    CPtr<CScriptBatchType> GetBatchType(const CUnicodeString& uid) const;

    // The cache of item wrappers, the workspace's batches at its top.
    const CPtr<CScriptWorkspaceItems>& GetBatches() const { return m_batches; }
    // The wrapper of the item of the key; null when the cache has none.
    CScriptWorkspaceItem* WrapItem(const CWorkspaceItemKey& key) const;
    // The wrapper remembered for an item that left the tree, forgotten here; null when there is none.
    CPtr<CScriptWorkspaceItem> TakeRemovedItemWrapper(CWorkspaceItem* item);

    void OnItemRemoving(CWorkspaceItem* item) override;
    void OnItemDeleted(CWorkspaceItem* item) override;
    void OnItemAdded(CWorkspaceItem* item) override;
    void OnItemModified(CWorkspaceItem* item) override;
    void OnClosing() override;

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    CWorkspace& m_workspace;
    int32_t m_event;
    CUnicodeString m_info;
    CWorkspaceItemArray m_items;
    CPtr<IObject> m_exportRecord;
    CUnicodeString m_exportText;
    CPtr<CScriptResult> m_result;
    bool m_closing;
    int32_t m_exportTaskId = -1;
    CPtr<CScriptBatchTypes> m_batchTypes;
    CPtr<CScriptWorkspaceItems> m_batches;
    CPtr<CScriptWorkspaceItemContainer> m_scriptItems;
    // Wrappers of items that left the tree, until the items come back or are destroyed.
    QHash<CWorkspaceItem*, CPtr<CScriptWorkspaceItem>> m_removedWrappers;
};
