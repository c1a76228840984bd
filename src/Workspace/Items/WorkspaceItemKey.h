#pragma once

#include <cstdint>

// The kinds of the items of the tree.
namespace ItemType
{
enum : int32_t
{
    Workspace = 0,
    Batch = 1,
    Document = 2,
    Page = 3
};
}

// Where an item stands in the tree, by the run-time item identifiers of its batch, document and page; -1
// for the levels that do not apply: (b, -1, -1) a batch, (b, d, -1) a document, (b, d, p) a page in a
// document, (b, -1, p) a page directly in its batch. Undo events and restore records keep keys, never
// references, because the items they name may be deleted and made again in between.
class CWorkspaceItemKey
{
public:
    int32_t BatchId = -1;
    int32_t DocumentId = -1;
    int32_t PageId = -1;

    // The kind of item the key names: a page when the page part is set, else a document, a batch, or the
    // workspace.
    int32_t GetType() const
    {
        if (PageId != -1)
            return ItemType::Page;
        if (DocumentId != -1)
            return ItemType::Document;
        if (BatchId != -1)
            return ItemType::Batch;
        return ItemType::Workspace;
    }

    bool operator==(const CWorkspaceItemKey&) const = default;
};
