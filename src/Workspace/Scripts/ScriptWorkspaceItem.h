#pragma once

#include "Services/ScriptingSupport/DispatchImpl.h"
#include "Services/ScriptingSupport/ScriptProperties.h"
#include "Workspace/Scripts/Attachments.h"
#include "Workspace/Scripts/ScriptBatchInfo.h"
#include "Workspace/Scripts/ScriptDocumentInfo.h"
#include "Workspace/Scripts/ScriptPageInfo.h"

class CScriptWorkspaceItems;
class CWorkspaceItem;
class CWorkspaceScriptObject;

// A batch, document or page of the workspace tree as a script sees it. Wrappers are made and kept by the
// run, one per tree item, when a script first reaches the item: the wrapper of an item that is moved
// follows it, the wrapper of an item that leaves the tree for good stays marked deleted and then refuses
// every member with ERR_PY_OBJECT_DELETED, touching nothing. The wrapper holds its item and run without
// references; the marks keep it from reaching them once they may be gone.
class CScriptWorkspaceItem : public CDispatchImpl
{
public:
    CScriptWorkspaceItem(CWorkspaceItem* item, CWorkspaceScriptObject* run);
    ~CScriptWorkspaceItem() override;

    // The wrapped item; ERR_PY_OBJECT_DELETED while the mark is set.
    CWorkspaceItem* GetItem() const;
    // The children collection of a batch or document, made on first use; null for a page.
    CScriptWorkspaceItems* GetChildren();
    // The position among the item's siblings.
    int32_t GetIndex() const;
    void OnItemModified();
    // Set or clear the marks of the wrapper and of everything it handed out.
    void MarkDeleted();
    void MarkAlive();
    bool IsDeleted() const { return m_deleted; }

    void SetName(const CUnicodeString& name);
    void SetSelected(bool selected);
    bool IsExported() const;
    void SetExported(bool exported);
    // Moves or copies a document or page next to or into the target (inside left out: into a batch,
    // next to anything else) as one undo step; Copy gives the wrapper of the copy.
    void Move(const CVariant& target, const CVariant& inside);
    CPtr<CScriptWorkspaceItem> Copy(const CVariant& target, const CVariant& inside);
    // Saves the item's pages, in tree order, into one image file; options as the script gave them.
    void SaveAs(const CUnicodeString& fileName, const CVariant& options);
    // Transforms every page of the item (PageTransformKind) with the member's arguments, as one undo step.
    void Transform(int32_t kind, std::span<const CVariant> arguments);

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    // The item of the kind; ERR_PY_SCRIPT_INVALID_BATCH_ITEM_TYPE for another kind.
    CWorkspaceItem* GetItemOfKind(int32_t kind) const;
    // The checks that Move and Copy share; the target's item, and where it goes.
    CWorkspaceItem* CheckPlace(const CVariant& target, const CVariant& inside, bool& intoTarget) const;
    // The export task the exported marks belong to.
    int32_t GetTaskId(const CWorkspaceItem& item) const;

    CWorkspaceItem* m_item;
    CWorkspaceScriptObject* m_run;
    CPtr<CScriptWorkspaceItems> m_children;
    CPtr<CScriptProperties> m_scriptProperties;
    CPtr<CAttachments> m_attachments;
    CPtr<CScriptBatchInfo> m_batchInfo;
    CPtr<CScriptDocumentInfo> m_documentInfo;
    CPtr<CScriptPageInfo> m_pageInfo;
    bool m_deleted = false;
};
