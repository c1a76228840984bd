#pragma once

#include "Services/ScriptingSupport/DispatchImpl.h"
#include "Services/ScriptingSupport/ScriptProperties.h"
#include "Services/ScriptingSupport/ScriptResult.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/Items/WorkspaceItem.h"
#include "Workspace/Scripts/ScriptWorkspace.h"

#include <QHash>

class CBatch;
class CPage;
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
// that items deleted from the tree leave its item list too, and its wrappers follow the tree: one wrapper
// per item, made when a script first reaches the item, which follows the item when it is moved and is
// marked deleted for good when the item is deleted. Scripts see it as their `this`.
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
    // The run ended: the workspace forgets the object, and what a script kept of it no longer reaches the tree.
    void EndRun();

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

    // The workspace's batches as scripts see them.
    const CPtr<CScriptWorkspaceItems>& GetBatches() const { return m_batches; }
    // The wrapper of a batch, document or page, made on first use; null for none or the workspace.
    CScriptWorkspaceItem* WrapItem(CWorkspaceItem* item);
    // The children collection of the workspace or of a batch or document.
    CScriptWorkspaceItems* ChildrenOf(CWorkspaceItem* parent);

    void OnItemRemoving(CWorkspaceItem* item) override;
    void OnItemDeleted(CWorkspaceItem* item) override;
    void OnItemAdded(CWorkspaceItem* item) override;
    void OnItemModified(CWorkspaceItem* item) override;
    void OnClosing() override;

    // The members that change the tree (WorkspaceScriptItemEdits.cpp).
    CScriptWorkspaceItem* AddBatch(const CVariant& target, const CUnicodeString& name, const CVariant& type);
    CScriptWorkspaceItem* AddDocument(const CVariant& page, const CUnicodeString& name);
    CPtr<CScriptWorkspaceItemContainer> AddPages(const CUnicodeString& fileName, const CVariant& target,
                                                 const CVariant& inside);
    void DeleteItem(const CVariant& item);

    // The members that look at or replace a page's image (WorkspaceScriptPageImages.cpp).
    CPtr<IDispatch> FindPageBarcodes(const CVariant& page, const CVariant& options);
    bool DetectPageEmpty(const CVariant& page, const CVariant& options);
    void SetPageImage(const CVariant& page, const CUnicodeString& fileName, const CVariant& filePageIndex);

    // Scanning, exporting and nested scripts (WorkspaceScriptOperations.cpp).
    void Scan(const CVariant& folder);
    CPtr<CScriptResult> RunNestedScript(const CUnicodeString& name, const CVariant& info,
                                        const CVariant& skipShowError);
    void SendBatch(const CVariant& batch, ExportCommand command, const CVariant& skipShowExportOptions);

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    // ERR_PY_OBJECT_DELETED once the workspace closed the object.
    void CheckOpen() const;
    // ERR_PY_MODIFYING_FORBIDDEN while the operator drags items.
    void CheckNoDrag() const;
    // The item of a wrapper argument; a null one fails with ERR_PY_INVALID_ARGUMENT "0", a deleted one with
    // ERR_PY_OBJECT_DELETED, one of another kind (when a kind is given) with
    // ERR_PY_SCRIPT_INVALID_BATCH_ITEM_TYPE.
    static CWorkspaceItem* ItemArgument(const CVariant& argument, int32_t kind = -1);
    // The common start of the page-image members: open object, and the page of the argument.
    CPage* PageArgument(const CVariant& page) const;
    void SetCurrentBatchType(const CVariant& type);
    void SetActiveBatch(const CVariant& batch);
    void ClearSelection();
    void Wait(int32_t milliseconds);
    bool Exit();
    // Marks the wrappers of the item and of the items below it.
    void MarkSubtree(CWorkspaceItem* item, bool deleted);

    CWorkspace& m_workspace;
    int32_t m_event;
    CUnicodeString m_info;
    CWorkspaceItemArray m_items;
    CPtr<IObject> m_exportRecord;
    CUnicodeString m_exportText;
    CPtr<CScriptResult> m_result;
    // Closed by the workspace (it closes) or at the end of the run; every object starts open.
    bool m_closing = false;
    bool m_registered = true;
    int32_t m_exportTaskId = -1;
    CUnicodeString m_sourceId;
    CPtr<CScriptBatchTypes> m_batchTypes;
    CPtr<CScriptProperties> m_scriptProperties;
    CPtr<CScriptWorkspaceItems> m_batches;
    CPtr<CScriptWorkspaceItemContainer> m_scriptItems;
    // Every wrapper made, of items in the tree and of items that left it until they come back or are
    // destroyed.
    QHash<CWorkspaceItem*, CPtr<CScriptWorkspaceItem>> m_wrappers;
};
