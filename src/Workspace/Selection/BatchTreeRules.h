#pragma once

#include "Workspace/Items/WorkspaceItem.h"

#include <QPoint>
#include <QRect>

class CBatch;
class CWorkspace;

// The cells of the batch tree's icon strip.
namespace BatchTreeIcon
{
enum : int32_t
{
    BatchBefore = 0,
    BatchComplete = 1,
    Document = 2,
    Page = 3,
    BatchProcess = 4,
    BatchPartlyExported = 5,
    DocumentExported = 6,
    PageExported = 7,
    PageSizeMessage = 8,
    BatchRescanReady = 9,
    DocumentConfirmed = 10,
    PageConfirmed = 11,
    Count = 12
};
}

// What an entry of the batch tree shows for its item.
CUnicodeString GetTreeEntryText(const CWorkspaceItem* item);
int32_t GetTreeEntryIcon(const CWorkspaceItem* item);
// The indentation level: batch 0, document 1, page 1 in its batch and 2 in a document.
int32_t GetTreeEntryDepth(const CWorkspaceItem* item);
// Whether a rename may start on the item: it takes a new name, and nothing else changes items.
bool CanRenameTreeItem(const CWorkspaceItem* item);
// Whether the item takes a new name in the tree: a batch not bound to a rescan task, a document not bound
// to a server document.
bool IsRenamableTreeItem(const CWorkspaceItem* item);

// The two filters of the batch tree: the tab (ordinary batches or those of rescan tasks) and the batch type.
class CBatchTreeFilters
{
public:
    bool PassesTab(const CBatch* batch) const;
    bool PassesBatchType(const CBatch* batch) const;
    bool Passes(const CBatch* batch) const { return PassesTab(batch) && PassesBatchType(batch); }

    bool RescanTab = false;
    bool BatchTypeFilter = false;
};

// Rectangles of the rubber band and the rows it crosses. An empty rectangle (no width or no height)
// touches the other one when its corner lies in it; an all-zero rectangle touches nothing.
bool RectsTouch(const QRect& first, const QRect& second);
QPoint ClampPointToRect(const QPoint& point, const QRect& rect);

// Where dropped items go, relative to the entry that carries the drop marker.
namespace DropPosition
{
enum : int32_t
{
    After = 0,
    AfterParent = 1,
    Into = 2
};
}

// The shape of the shown tree that the drop rules read: which entries are open, which entry is shown
// above another, the last shown item.
class IBatchTreeShape
{
public:
    virtual ~IBatchTreeShape() = default;
    virtual bool IsEntryExpanded(CWorkspaceItem* item) const = 0;
    // The visible entry above the item's entry; null for the top one.
    virtual CWorkspaceItem* GetItemAbove(CWorkspaceItem* item) const = 0;
    // The last batch with an entry, then down its last children while their entries are open.
    virtual CWorkspaceItem* GetLastShownItem() const = 0;
};

class CDropPlace
{
public:
    CWorkspaceItem* Item = nullptr;
    int32_t Position = DropPosition::Into;
};

// The drop place for a point over the entry of hit (null below the last entry), in the upper or the lower
// half of its row. Dragged documents land only between the documents and pages of a batch.
CDropPlace FindDropPlace(const IBatchTreeShape& shape, CWorkspaceItem* hit, bool upperHalf, bool draggingDocuments);
// With locked batch types, a batch of a type no longer in the list takes no drop.
bool IsDropRefused(const CWorkspaceItem* item, bool batchTypesLocked);

// What a drop place means to the workspace's move and copy: the items go after the target, or become its
// first children. Expand tells that the target's entry must be opened so that the dropped items are seen.
class CDropTargetPosition
{
public:
    CWorkspaceItem* Target = nullptr;
    bool AsFirstChild = false;
    CWorkspaceItem* Expand = nullptr;
};
CDropTargetPosition ResolveDropPlace(const IBatchTreeShape& shape, const CDropPlace& place);

// A rename typed into the tree. Returns the message to show when the name is refused (empty when the rename
// simply ends, or when it was done); the item is selected, renamed with undo and the workspace saved.
CUnicodeString RenameTreeItem(CWorkspaceItem* item, const CUnicodeString& typed);
