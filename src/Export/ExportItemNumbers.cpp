/*
 * Translates between the items of a batch and the pre-order numbers that stand for them in an
 * exported set. The marks are read and written through one flat array of items, while the page
 * count walks the tree with its own counter, which has to advance in the same order.
 */
#include "Export/ExportItemNumbers.h"

#include "Workspace/Items/Batch.h"

CArray<CWorkspaceItem*> GetNumberedItems(const CBatch& batch)
{
    CArray<CWorkspaceItem*> items;
    // The walk starts at the batch itself, which puts it at index 0 and makes index and item
    // number coincide.
    for (CWorkspaceItem* item = const_cast<CBatch*>(&batch); item; item = batch.GetNextItem(item))
        items.Add(item);
    return items;
}

CHashTable<int32_t> GetExportedItemNumbers(const CBatch& batch, int32_t taskId)
{
    CHashTable<int32_t> numbers;
    const CArray<CWorkspaceItem*> items = GetNumberedItems(batch);
    for (int32_t n = 1; n < items.GetSize(); ++n) {
        const CWorkspaceItem* item = items[n];
        bool exported = item->IsExportedByTask(taskId);
        // A document without pages counts only by its own mark; without the HasChildren test the
        // loop would have no page to refuse it.
        if (!exported && item->GetType() == ItemType::Document && item->HasChildren()) {
            exported = true;
            for (const CWorkspaceItem* page = item->First(); page && exported; page = page->Next())
                exported = page->IsExportedByTask(taskId);
        }
        if (exported)
            numbers.Add(n);
    }
    return numbers;
}

void SetExportedItemMarks(CBatch& batch, int32_t taskId, const CHashTable<int32_t>& numbers)
{
    const CArray<CWorkspaceItem*> items = GetNumberedItems(batch);
    for (int32_t n = 1; n < items.GetSize(); ++n)
        items[n]->SetExportedByTask(taskId, numbers.Has(n));
}

int32_t CountExportedPages(const CBatch& batch, const CHashTable<int32_t>& numbers)
{
    int32_t count = 0;
    int32_t n = 1;
    for (const CWorkspaceItem* item = batch.First(); item; item = item->Next(), ++n) {
        if (item->GetType() != ItemType::Document) {
            count += numbers.Has(n) ? 1 : 0;
            continue;
        }
        // For a document numbered 4 with pages 5 to 7, the set {4} adds 3, {5, 7} adds 2 and {4,
        // 5} still adds 3. The page loop leaves n at 7, so the outer step gives the next item 8.
        const bool whole = numbers.Has(n);
        for (const CWorkspaceItem* page = item->First(); page; page = page->Next()) {
            ++n;
            count += whole || numbers.Has(n) ? 1 : 0;
        }
    }
    return count;
}
