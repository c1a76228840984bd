#pragma once

#include "Export/ExportScriptContext.h"
#include "Services/ScriptingSupport/DispatchImpl.h"

class CExportAttachments;
class CExportBatchItems;
class CExportDocumentInfo;
class CExportPageInfo;
class CScriptProperties;
class CWorkspaceItem;

// A document or a page of the exported batch as an export script sees it: its place in the tree, its
// details, properties and attachments, its export mark (kept in the exporter's set of exported item
// numbers) and the saving of its pages as an image file.
class CExportBatchItem : public CDispatchImpl
{
public:
    CExportBatchItem(const TExportScriptContext& context, CWorkspaceItem* item, CExportBatchItems* collection,
                     int32_t index, int32_t& counter);
    ~CExportBatchItem() override;

    bool IsDocument() const;
    int32_t GetIndex() const { return m_index; }
    int32_t GetNumber() const { return m_number; }
    CUnicodeString GetName() const;
    // Null for a page.
    CPtr<CExportBatchItems> GetChildren() const;
    // Null for a top-level item.
    CPtr<CExportBatchItem> GetParent() const;
    CPtr<CExportBatchItem> GetPrev() const;
    CPtr<CExportBatchItem> GetNext() const;
    // ERR_PY_SCRIPT_INVALID_BATCH_ITEM_TYPE on an item of the other kind.
    CPtr<CExportDocumentInfo> GetDocumentInfo() const;
    CPtr<CExportPageInfo> GetPageInfo() const;
    CPtr<CScriptProperties> GetScriptProperties() const;
    CPtr<CExportAttachments> GetAttachments() const;

    bool IsExported() const;
    // Reports a change of the mark to the exporter's callback; a mark that already agrees is not reported.
    void SetExported(bool exported);

    // Saves the document's pages, or the page, into one image file; an empty document writes nothing.
    void SaveAs(const CUnicodeString& fileName, const CVariant& options) const;

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    CWorkspaceItem& Item() const;

    TExportScriptContext m_context;
    CWorkspaceItem* m_item;
    CExportBatchItems* m_collection;
    int32_t m_index;
    int32_t m_number;
    CPtr<CExportBatchItems> m_children;
    CPtr<CScriptProperties> m_scriptProperties;
    CPtr<CExportAttachments> m_attachments;
    CPtr<CExportDocumentInfo> m_documentInfo;
    CPtr<CExportPageInfo> m_pageInfo;
};
