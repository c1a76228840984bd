#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/HashTable.h"

#include <cstdint>

class CBatch;
class CWorkspaceItem;

// Export item numbers. The items of a batch are numbered in pre-order from 1: each top-level item
// (document or loose page) takes the next number and the pages of a document the numbers that follow its
// own, so a document numbered 4 with three pages has pages 5, 6 and 7 and the next top-level item is 8.
// Number 0 stands for the batch itself. Exported-item sets, task files and item marks all use them.

// The batch at index 0 and the item numbered n at index n.
CArray<CWorkspaceItem*> GetNumberedItems(const CBatch& batch);

// The numbers of the items that carry the task's exported mark; a document counts also when it has pages
// and all of them carry it.
CHashTable<int32_t> GetExportedItemNumbers(const CBatch& batch, int32_t taskId);

// Gives every item the task's exported mark when its number is in the set and takes it away otherwise;
// the batch is marked modified, since the marks are stored with the items.
void SetExportedItemMarks(CBatch& batch, int32_t taskId, const CHashTable<int32_t>& numbers);

// The number of pages the set covers: a loose page or a whole document by its own number, else each page of
// a document by its number.
int32_t CountExportedPages(const CBatch& batch, const CHashTable<int32_t>& numbers);
