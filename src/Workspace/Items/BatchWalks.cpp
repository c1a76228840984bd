/*
 * Finds, counts and numbers the documents and pages of a batch by following the sibling and parent
 * links of its item tree, in which pages stand either directly in the batch or inside a document.
 * The walks keep no position of their own, so a loop can resume from whatever item it holds.
 * Beside the tree stand two maps by identifier and an index of document names, which registering,
 * unregistering and renaming must keep in step with it. The counts come from the number stored in
 * the last item, so they are right only once the items have been renumbered after a structural
 * change.
 */
#include "Workspace/Items/Batch.h"

#include "Platform/Objects/CheckedCast.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

namespace
{
bool IsDocument(const CWorkspaceItem* item)
{
    return item->GetType() == ItemType::Document;
}

bool IsPage(const CWorkspaceItem* item)
{
    return item->GetType() == ItemType::Page;
}

// The cast is unchecked: callers test the type first or rely on the tree, where a parent that is
// not the batch must be a document.
CDocument* AsDocument(CWorkspaceItem* item)
{
    return static_cast<CDocument*>(item);
}

CPage* AsPage(CWorkspaceItem* item)
{
    return static_cast<CPage*>(item);
}
} // namespace

CWorkspaceItem* CBatch::GetNextItem(CWorkspaceItem* item) const
{
    PY_ASSERT(item && item->GetBatch() == this);
    if (item->HasChildren())
        return item->First();
    // An item without children or a next sibling hands over to its parent's next sibling. For a
    // batch holding D1 with P1 and P2, then a loose P3, the order is D1, P1, P2, P3, null. For an
    // empty batch passed as the item, the loop ends at once.
    for (CWorkspaceItem* level = item; level != this; level = level->Parent()) {
        if (CWorkspaceItem* next = level->Next())
            return next;
    }
    return nullptr;
}

CDocument* CBatch::GetFirstDocument() const
{
    for (CWorkspaceItem* child = First(); child; child = child->Next()) {
        if (IsDocument(child))
            return AsDocument(child);
    }
    return nullptr;
}

CDocument* CBatch::GetLastDocument() const
{
    for (CWorkspaceItem* child = Last(); child; child = child->Prev()) {
        if (IsDocument(child))
            return AsDocument(child);
    }
    return nullptr;
}

CDocument* CBatch::GetNextDocument(CWorkspaceItem* item) const
{
    PY_ASSERT(item && item != this && item->GetBatch() == this);
    // Documents are direct children of the batch, so a page inside a document is first lifted to
    // that document. The search starts behind it and never returns the page's own document.
    CWorkspaceItem* level = item->Parent() == this ? item : item->Parent();
    for (CWorkspaceItem* next = level->Next(); next; next = next->Next()) {
        if (IsDocument(next))
            return AsDocument(next);
    }
    return nullptr;
}

CDocument* CBatch::GetPrevDocument(CWorkspaceItem* item) const
{
    PY_ASSERT(item && item != this && item->GetBatch() == this);
    if (item->Parent() != this)
        return AsDocument(item->Parent());
    for (CWorkspaceItem* previous = item->Prev(); previous; previous = previous->Prev()) {
        if (IsDocument(previous))
            return AsDocument(previous);
    }
    return nullptr;
}

int32_t CBatch::GetDocumentCount() const
{
    // With documents numbered 0, 1 and 2 the result is 3. A last document that was never numbered
    // still holds -1 and would give 0.
    const CDocument* last = GetLastDocument();
    return last ? last->GetIndexInBatch() + 1 : 0;
}

CPage* CBatch::GetFirstPage() const
{
    for (CWorkspaceItem* child = First(); child; child = child->Next()) {
        if (IsPage(child))
            return AsPage(child);
        PY_ASSERT(IsDocument(child));
        // A document without pages is passed over, so the first page may lie in a later document
        // or be a loose one.
        if (child->HasChildren())
            return AsPage(child->First());
    }
    return nullptr;
}

CPage* CBatch::GetLastPage() const
{
    for (CWorkspaceItem* child = Last(); child; child = child->Prev()) {
        if (IsPage(child))
            return AsPage(child);
        PY_ASSERT(IsDocument(child));
        if (child->HasChildren())
            return AsPage(child->Last());
    }
    return nullptr;
}

CPage* CBatch::GetNextPage(CWorkspaceItem* item) const
{
    PY_ASSERT(item && item != this && item->GetBatch() == this);
    if (IsDocument(item) && item->HasChildren())
        return AsPage(item->First());
    // Siblings are searched before climbing a level. With D1 holding P1, an empty D2 and a loose
    // P2, the walk from P1 finds no sibling, climbs to D1, skips D2 and returns P2.
    for (CWorkspaceItem* level = item; level != this; level = level->Parent()) {
        for (CWorkspaceItem* next = level->Next(); next; next = next->Next()) {
            if (IsPage(next))
                return AsPage(next);
            if (next->HasChildren())
                return AsPage(next->First());
        }
    }
    return nullptr;
}

CPage* CBatch::GetPrevPage(CWorkspaceItem* item) const
{
    PY_ASSERT(item && item != this && item->GetBatch() == this);
    // A document comes before its own pages, so when the walk starts from a document those pages
    // are not considered.
    for (CWorkspaceItem* level = item; level != this; level = level->Parent()) {
        for (CWorkspaceItem* previous = level->Prev(); previous; previous = previous->Prev()) {
            if (IsPage(previous))
                return AsPage(previous);
            if (previous->HasChildren())
                return AsPage(previous->Last());
        }
    }
    return nullptr;
}

int32_t CBatch::GetPageCount() const
{
    const CPage* last = GetLastPage();
    return last ? last->GetIndexInBatch() + 1 : 0;
}

void CBatch::RegisterItem(CWorkspaceItem* item)
{
    PY_ASSERT(item && item != this && item->GetBatch() == this);
    if (IsPage(item)) {
        m_pagesById.SetAt(item->GetId(), AsPage(item));
        return;
    }
    PY_ASSERT(IsDocument(item));
    // Tested before SetAt, which would make the lookup find this document in any case. Registering
    // the same document again, for instance to take in its pages, thus leaves the name index
    // alone.
    if (FindDocument(item->GetId()) != item)
        m_documentNames.Add(item->GetName());
    m_documentsById.SetAt(item->GetId(), AsDocument(item));
    for (CWorkspaceItem* page = item->First(); page; page = page->Next())
        m_pagesById.SetAt(page->GetId(), AsPage(page));
}

void CBatch::UnregisterItem(CWorkspaceItem* item)
{
    PY_ASSERT(item && item != this && item->GetBatch() == this);
    if (IsPage(item)) {
        if (item->GetId() != -1)
            m_pagesById.Delete(item->GetId());
        return;
    }
    PY_ASSERT(IsDocument(item));
    // The counterpart of the test in RegisterItem. The name removed is the present one, so a
    // rename must have reached OnDocumentRenamed before the document is unregistered.
    if (FindDocument(item->GetId()) == item)
        m_documentNames.Remove(item->GetName());
    m_documentsById.Delete(item->GetId());
    for (CWorkspaceItem* page = item->First(); page; page = page->Next())
        m_pagesById.Delete(page->GetId());
}

CPage* CBatch::FindPage(int32_t itemId) const
{
    CPage* page = nullptr;
    m_pagesById.Lookup(itemId, page);
    return page;
}

CPage* CBatch::FindPageWithId(int32_t id) const
{
    for (CPage* page = GetFirstPage(); page; page = GetNextPage(page)) {
        if (page->Id == id)
            return page;
    }
    return nullptr;
}

CDocument* CBatch::FindDocument(int32_t itemId) const
{
    CDocument* document = nullptr;
    m_documentsById.Lookup(itemId, document);
    return document;
}

void CBatch::OnDocumentRenamed(const CDocument* document, const CUnicodeString& oldName)
{
    // An unregistered document has no name in the index to replace; RegisterItem will add whatever
    // name it bears by then.
    if (FindDocument(document->GetId()) != document)
        return;
    m_documentNames.Remove(oldName);
    m_documentNames.Add(document->GetName());
}

void CBatch::UpdateDocumentIndices()
{
    UpdateDocumentIndicesFrom(GetFirstDocument());
}

void CBatch::UpdateDocumentIndicesFrom(CDocument* first)
{
    // Numbering continues from the document before, which must already hold its right number: if
    // that is 4, the first one here gets 5.
    const CDocument* previous = first ? GetPrevDocument(first) : nullptr;
    for (CDocument* document = first; document; previous = document, document = GetNextDocument(document))
        document->UpdateIndexInBatch(previous);
}

void CBatch::UpdatePageIndices(bool quiet)
{
    UpdatePageIndicesFrom(GetFirstPage(), quiet);
}

void CBatch::UpdatePageIndicesFrom(CPage* first, bool quiet)
{
    CWorkspaceItemArray changed;
    const CPage* previous = first ? GetPrevPage(first) : nullptr;
    for (CPage* page = first; page; previous = page, page = GetNextPage(page)) {
        // The update must stand before the test of quiet: the other way round, a quiet call would
        // skip the numbering itself and not just the report.
        if (page->UpdateIndexInBatch(previous) && !quiet)
            changed.Add(page);
    }
    // Reported in one call after the loop, when all pages from the first one on have their final
    // numbers.
    if (!changed.IsEmpty())
        GetWorkspace().OnPagesRenumbered(changed);
}

bool CBatch::HasUnconfirmedServerDocuments() const
{
    for (CDocument* document = GetFirstDocument(); document; document = GetNextDocument(document)) {
        if (document->QVDocumentID != -1 && !document->IsRescanConfirmed())
            return true;
    }
    return false;
}
