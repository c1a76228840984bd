#pragma once

#include "Export/ExportScriptContext.h"
#include "Services/ScriptingSupport/DispatchImpl.h"

class CExportBatchItem;
class CWorkspaceItem;

// The items of a batch or of a document as an export script walks them, in tree order. The items of a
// batch are numbered depth first from 1, a document before its pages; the counter carries the numbering
// from one collection into the next.
class CExportBatchItems : public CDispatchImpl
{
public:
    // owner: the document item whose pages these are, null for the batch's own items.
    CExportBatchItems(const TExportScriptContext& context, const CWorkspaceItem* node, int32_t& counter,
                      CExportBatchItem* owner);
    ~CExportBatchItems() override;

    int32_t GetCount() const;
    CPtr<CExportBatchItem> GetItem(int32_t index) const;
    // The neighbours of a position; null at either end.
    CPtr<CExportBatchItem> GetPrevItem(int32_t index) const;
    CPtr<CExportBatchItem> GetNextItem(int32_t index) const;
    CExportBatchItem* GetOwner() const;

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    void CheckIndex(int32_t index) const;

    TExportScriptContext m_context;
    QList<CPtr<CExportBatchItem>> m_items;
    CExportBatchItem* m_owner;
};
