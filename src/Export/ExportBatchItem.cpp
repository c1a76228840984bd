/*
 * Presents one document or page of the batch to an export script. Constructing a document item
 * also constructs its pages through CExportBatchItems, which calls back into this class, so the
 * whole subtree exists when the constructor returns. Position and neighbours come from the owning
 * collection, while the export mark lives in the context's set under the item's number. Access to
 * the workspace item goes through a check that the context is still attached.
 */
#include "Export/ExportBatchItem.h"

#include "Export/BatchExporter.h"
#include "Export/ExportAttachments.h"
#include "Export/ExportBatchItems.h"
#include "Export/ExportDocumentInfo.h"
#include "Export/ExportPageInfo.h"
#include "Export/PageImageFile.h"
#include "Platform/Objects/Exceptions.h"
#include "Services/ScriptingSupport/ScriptProperties.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/WorkspaceCallback.h"

using namespace Qt::StringLiterals;

// The number is taken in the initializer list, before the body builds the children, which puts a
// document ahead of its pages. If the counter is 4 on entry, a document gets 5, its three pages
// get 6 to 8 and the next item gets 9.
CExportBatchItem::CExportBatchItem(const TExportScriptContext& context, CWorkspaceItem* item,
                                   CExportBatchItems* collection, int32_t index, int32_t& counter)
    : m_context(context), m_item(item), m_collection(collection), m_index(index), m_number(++counter)
{
    PY_ASSERT(item && collection);
    if (item->GetType() == ItemType::Document) {
        // The collection only stores the owner pointer while this constructor is still running; it
        // must not call into the item yet.
        m_children = MakeObject<CExportBatchItems>(context, item, counter, this);
        m_documentInfo = MakeObject<CExportDocumentInfo>(context, static_cast<CDocument*>(item));
    } else if (item->GetType() == ItemType::Page) {
        // A page makes no collection, which ends the recursion and leaves m_children null.
        m_pageInfo = MakeObject<CExportPageInfo>(static_cast<CPage*>(item));
    } else {
        PY_INTERNAL_ERROR();
    }
    m_scriptProperties = MakeObject<CScriptProperties>(item->CustomProperties);
    context->AddScriptProperties(m_scriptProperties);
    m_attachments = MakeObject<CExportAttachments>(context, &item->AttachmentIDs.Get());
}

// Defined here because the header only forward-declares the classes that the CPtr members release.
CExportBatchItem::~CExportBatchItem() = default;

CWorkspaceItem& CExportBatchItem::Item() const
{
    // The item is a plain pointer into the workspace, so the check has to come before the
    // dereference.
    m_context->CheckAttached();
    return *m_item;
}

bool CExportBatchItem::IsDocument() const
{
    return Item().GetType() == ItemType::Document;
}

CUnicodeString CExportBatchItem::GetName() const
{
    return Item().GetName();
}

CPtr<CExportBatchItems> CExportBatchItem::GetChildren() const
{
    m_context->CheckAttached();
    return m_children;
}

CPtr<CExportBatchItem> CExportBatchItem::GetParent() const
{
    // GetOwner checks the context and gives null for a top-level item, which passes through as a
    // null parent.
    return CPtr<CExportBatchItem>(m_collection->GetOwner());
}

CPtr<CExportBatchItem> CExportBatchItem::GetPrev() const
{
    // The index is the position given at construction; the collection's list is not changed
    // afterwards, so it stays valid.
    return m_collection->GetPrevItem(m_index);
}

CPtr<CExportBatchItem> CExportBatchItem::GetNext() const
{
    return m_collection->GetNextItem(m_index);
}

CPtr<CExportDocumentInfo> CExportBatchItem::GetDocumentInfo() const
{
    // IsDocument goes through Item, so this line also checks the context.
    if (!IsDocument())
        GenerateCheck(u"ERR_PY_SCRIPT_INVALID_BATCH_ITEM_TYPE"_s);
    return m_documentInfo;
}

CPtr<CExportPageInfo> CExportBatchItem::GetPageInfo() const
{
    if (IsDocument())
        GenerateCheck(u"ERR_PY_SCRIPT_INVALID_BATCH_ITEM_TYPE"_s);
    // The constructor accepts documents and pages only, so an item that is not a document has its
    // page details set.
    return m_pageInfo;
}

CPtr<CScriptProperties> CExportBatchItem::GetScriptProperties() const
{
    m_context->CheckAttached();
    return m_scriptProperties;
}

CPtr<CExportAttachments> CExportBatchItem::GetAttachments() const
{
    m_context->CheckAttached();
    return m_attachments;
}

bool CExportBatchItem::IsExported() const
{
    return m_context->ExportedItems().Has(m_number);
}

void CExportBatchItem::SetExported(bool exported)
{
    // Taken by reference: the changes below must land in the shared set, not in a copy.
    CHashTable<int32_t>& set = m_context->ExportedItems();
    if (set.Has(m_number) == exported)
        return;
    if (exported)
        set.Add(m_number);
    else
        set.Delete(m_number);
    // The set is already updated here, so a callback that looks at the marks sees the new state.
    const CBatchExporter& exporter = m_context->Exporter();
    if (IWorkspaceCallback* callback = exporter.GetCallback())
        callback->OnItemExportStateChanged(exporter.GetTaskId(), m_number, exported);
}

void CExportBatchItem::SaveAs(const CUnicodeString& fileName, const CVariant& options) const
{
    CArray<CPage*> pages;
    // IsDocument also makes the context check that covers the direct uses of m_item in both
    // branches.
    if (IsDocument()) {
        // Takes all pages in tree order, whatever their export marks. The cast is unchecked and
        // relies on a document holding nothing but pages.
        for (CWorkspaceItem* page = m_item->First(); page; page = page->Next())
            pages.Add(static_cast<CPage*>(page));
    } else {
        pages.Add(static_cast<CPage*>(m_item));
    }
    if (!pages.IsEmpty())
        SavePagesToImageFile(pages, fileName, options);
}

const CMemberTable& CExportBatchItem::MemberTable()
{
    using Self = CExportBatchItem;
    using Args = std::span<const CVariant>;
    static const CMemberTable table =
        CMembers<Self>()
            .Get(u"IsDocument"_s, 0x60020000, [](Self& self) { return CVariant(self.IsDocument()); })
            .Get(u"IsPage"_s, 0x60020001, [](Self& self) { return CVariant(!self.IsDocument()); })
            .Get(u"DocumentInfo"_s, 0x60020002, [](Self& self) { return CVariant(self.GetDocumentInfo()); })
            .Get(u"PageInfo"_s, 0x60020003, [](Self& self) { return CVariant(self.GetPageInfo()); })
            .Get(u"Children"_s, 0x60020004, [](Self& self) { return CVariant(self.GetChildren()); })
            .Get(u"Parent"_s, 0x60020005, [](Self& self) { return CVariant(self.GetParent()); })
            .Get(u"Prev"_s, 0x60020006, [](Self& self) { return CVariant(self.GetPrev()); })
            .Get(u"Next"_s, 0x60020007, [](Self& self) { return CVariant(self.GetNext()); })
            .Get(u"index"_s, 0x60020008,
                 [](Self& self) {
                     self.m_context->CheckAttached();
                     // Counts from 0 within the item's own collection, unlike m_number, which runs
                     // through the whole batch.
                     return CVariant(self.m_index);
                 })
            .Get(u"Name"_s, 0x60020009, [](Self& self) { return CVariant(self.GetName()); })
            .Get(u"ScriptProperties"_s, 0x6002000a, [](Self& self) { return CVariant(self.GetScriptProperties()); })
            .Get(u"Attachments"_s, 0x6002000b, [](Self& self) { return CVariant(self.GetAttachments()); })
            .Get(u"IsExported"_s, 0x6002000c, [](Self& self) { return CVariant(self.IsExported()); })
            // Only True itself (-1) sets the mark; 1 and every other value clear it.
            .Put(u"IsExported"_s, 0x6002000c, VarType::Variant,
                 [](Self& self, const CVariant& value) {
                     // A script may pass the value by reference; without unwrapping, the type
                     // tests below would look at the reference and not at the value.
                     const CVariant& v = value.Deref();
                     self.SetExported(v.Type() == VarType::Boolean ? v.BoolValue()
                                                                   : v.IsInteger() && v.IntValue() == VARIANT_TRUE);
                 })
            .Method(u"SaveAs"_s, 0x6002000e, {{VarType::String}, {VarType::Variant, true}},
                    [](Self& self, Args a) {
                        // The second argument is optional; when it is left out, SaveAs gets an
                        // empty variant for the options.
                        self.SaveAs(a[0].StringValue(), a.size() > 1 ? a[1] : CVariant());
                        return CVariant();
                    })
            .Table();
    return table;
}
