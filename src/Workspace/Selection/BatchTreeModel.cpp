/*
 * Presents the workspace's item tree to Qt views through a parallel tree of entries, with a map
 * from items to entries. Notifications from the workspace become row insertions, row removals or
 * data changes, while filter changes are turned into the same additions and removals of whole
 * batches. The children of a batch are made lazily, by a view's question or by a lookup. An index
 * carries its entry's address, so entries, their row numbers, the page flags and the map must be
 * changed together, and between the begin and end calls that Qt requires.
 */
#include "Workspace/Selection/BatchTreeModel.h"

#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

#include <QSet>

CBatchTreeModel::CBatchTreeModel(CWorkspace& workspace, QObject* parent)
    : QAbstractItemModel(parent), m_workspace(workspace)
{
    // The root entry stands for the workspace itself; it is not in the map, so MadeEntry handles
    // it apart.
    m_root.Item = &workspace;
}

CBatchTreeModel::~CBatchTreeModel() = default;

// A reset makes views drop their indexes, which is needed because the old entries that those
// indexes point to are destroyed here.
void CBatchTreeModel::Fill()
{
    beginResetModel();
    m_root.Children.clear();
    m_root.ChildIsPage.clear();
    m_entries.DeleteAll();
    for (CWorkspaceItem* child = m_workspace.First(); child; child = child->Next()) {
        if (m_filters.Passes(child->GetBatch())) {
            m_root.Children.push_back(MakeEntry(child, &m_root));
            m_root.ChildIsPage.push_back(false);
        }
    }
    Renumber(&m_root, 0);
    endResetModel();
}

// Looks at the first item only, which relies on the items sharing a batch or, from ApplyFilters,
// on each having passed already. The list must not be empty.
bool CBatchTreeModel::PassesFilterCheck(const CWorkspaceItemArray& items) const
{
    return m_filters.Passes(items[0]->GetBatch());
}

void CBatchTreeModel::OnItemsAdded(const CWorkspaceItemArray& items, bool skipFilterCheck)
{
    PY_ASSERT(!items.IsEmpty());
    if (!skipFilterCheck && !PassesFilterCheck(items))
        return;
    const int32_t count = items.GetSize();
    for (int32_t first = 0; first < count;) {
        CWorkspaceItem* item = items[first];
        // Below a batch whose entries are not made yet, the item's entry comes when they are.
        CBatchTreeEntry* parent = MadeEntry(item->Parent());
        // An item may already have its entry because making its parent's entry made the whole
        // subtree; adding it again would double the row.
        if (!parent || !parent->ChildrenMade || m_entries.Has(item)) {
            ++first;
            continue;
        }
        // A run of consecutive siblings goes in as one block of rows.
        int32_t end = first + 1;
        while (end < count && items[end]->Parent() == item->Parent() && items[end]->Prev() == items[end - 1] &&
               !m_entries.Has(items[end]))
            ++end;
        // The row is found before the insertion is announced, as Qt wants the final positions:
        // three items going in at row 4 are announced as rows 4 to 6.
        const int32_t row = FindInsertRow(parent, item);
        beginInsertRows(IndexOfEntry(parent), row, row + end - first - 1);
        std::vector<std::unique_ptr<CBatchTreeEntry>> made;
        std::vector<bool> pages;
        made.reserve(end - first);
        pages.reserve(end - first);
        for (int32_t i = first; i < end; ++i) {
            made.push_back(MakeEntry(items[i], parent));
            pages.push_back(items[i]->GetType() == ItemType::Page);
        }
        parent->Children.insert(parent->Children.begin() + row, std::make_move_iterator(made.begin()),
                                std::make_move_iterator(made.end()));
        parent->ChildIsPage.insert(parent->ChildIsPage.begin() + row, pages.begin(), pages.end());
        // Rows from the insertion point on have moved, and new entries still have row 0.
        Renumber(parent, row);
        endInsertRows();
        first = end;
    }
}

namespace
{
// Views check every persistent index of theirs (one per open entry) for each block of rows that goes; beyond
// this many blocks the removal is one change of the layout, which maps them once.
constexpr size_t MaxRowBlocks = 4;
} // namespace

void CBatchTreeModel::OnItemsRemoved(const CWorkspaceItemArray& items)
{
    PY_ASSERT(!items.IsEmpty());
    // The blocks of neighbouring entries, found before anything goes; in the items' order, which is the
    // workspace's, so that later blocks of one parent have later rows.
    std::vector<CRowBlock> blocks;
    CWorkspaceItemArray going;
    // A batch whose entries are not made yet makes them now, while the items are still there: otherwise a
    // look that made them before the items have gone would keep entries of items that are no more.
    for (CWorkspaceItem* item : items) {
        CBatchTreeEntry* entry = FindEntry(item);
        if (!entry)
            continue;
        going.Add(item);
        // An entry extends the last block if it directly follows it under the same parent: rows 2,
        // 3 and 5 give the blocks 2 to 3 and 5 to 5.
        if (!blocks.empty() && blocks.back().Parent == entry->Parent && blocks.back().Last + 1 == entry->Row)
            ++blocks.back().Last;
        else
            blocks.push_back({entry->Parent, entry->Row, entry->Row});
    }
    if (blocks.empty())
        return;
    // Sent while the entries still exist, so that receivers can still look them up.
    emit EntriesRemoving(going);
    if (blocks.size() <= MaxRowBlocks) {
        // From the last block to the first, so that the rows recorded for earlier blocks stay
        // valid: with blocks 2 to 3 and 5 to 5, row 5 goes first.
        for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
            beginRemoveRows(IndexOfEntry(block->Parent), block->First, block->Last);
            EraseRows(*block);
            endRemoveRows();
        }
        return;
    }

    emit layoutAboutToBeChanged();
    QSet<const CBatchTreeEntry*> doomed;
    for (const CRowBlock& block : blocks) {
        for (int32_t row = block.First; row <= block.Last; ++row)
            doomed.insert(block.Parent->Children[row].get());
    }
    // Each persistent index keeps its entry, unless the entry goes or lies below one that goes.
    const QModelIndexList before = persistentIndexList();
    // This list runs parallel to the one before, with null for an index that is lost. It must be
    // built before the rows are erased, because it reads the parents of entries that are about to
    // be destroyed.
    std::vector<const CBatchTreeEntry*> kept;
    kept.reserve(before.size());
    for (const QModelIndex& index : before) {
        const auto* entry = EntryOf(index);
        for (const CBatchTreeEntry* above = entry; above && above != &m_root; above = above->Parent) {
            if (doomed.contains(above)) {
                entry = nullptr;
                break;
            }
        }
        kept.push_back(entry);
    }
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
        EraseRows(*block);
    QModelIndexList after;
    after.reserve(before.size());
    // New indexes are made only now, when Renumber has given the surviving entries their final
    // rows. Lost ones become invalid indexes in the same position.
    for (const CBatchTreeEntry* entry : kept)
        after.append(entry ? IndexOfEntry(entry) : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// The map is cleared of the subtrees first, since erasing the children destroys the entries. The
// caller announces the change to the views.
void CBatchTreeModel::EraseRows(const CRowBlock& block)
{
    CBatchTreeEntry* parent = block.Parent;
    for (int32_t row = block.First; row <= block.Last; ++row)
        ForgetEntries(parent->Children[row].get());
    parent->Children.erase(parent->Children.begin() + block.First, parent->Children.begin() + block.Last + 1);
    parent->ChildIsPage.erase(parent->ChildIsPage.begin() + block.First, parent->ChildIsPage.begin() + block.Last + 1);
    Renumber(parent, block.First);
}

void CBatchTreeModel::OnItemsChanged(const CWorkspaceItemArray& items)
{
    PY_ASSERT(!items.IsEmpty());
    CBatch* batch = items[0]->GetBatch();
    if (!m_filters.PassesTab(batch) || !m_filters.PassesBatchType(batch))
        return;
    // A batch without an entry that now passes the type filter is a new row for the views, not a
    // changed one.
    if (m_filters.BatchTypeFilter && items[0] == batch && !MadeEntry(batch)) {
        // Its type has just become the current one.
        PY_ASSERT(items.GetSize() == 1);
        OnItemsAdded(items, false);
        return;
    }
    for (CWorkspaceItem* item : items) {
        // Items whose entries were not made are skipped: no view has shown them, and their text is
        // read when it is asked for.
        if (CBatchTreeEntry* entry = MadeEntry(item)) {
            const QModelIndex index = IndexOfEntry(entry);
            emit dataChanged(index, index);
        }
    }
}

void CBatchTreeModel::SetTabFilter(bool rescanTab)
{
    if (rescanTab == m_filters.RescanTab)
        return;
    // A batch counts as a rescan task when its QVTaskID is not -1. The selection is cleared before
    // the filter changes, while the selected entries are still in the tree.
    if (const CWorkspaceItem* selected = m_workspace.GetSelectedEnd(nullptr, false);
        selected && (selected->GetBatch()->QVTaskID != -1) != rescanTab) {
        m_workspace.ClearSelection();
        m_workspace.SetActiveBatch(nullptr);
    }
    m_filters.RescanTab = rescanTab;
    ApplyFilters();
}

void CBatchTreeModel::ToggleBatchTypeFilter()
{
    m_filters.BatchTypeFilter = !m_filters.BatchTypeFilter;
    ApplyFilters();
}

void CBatchTreeModel::RefreshBatchTypeFilter()
{
    if (m_filters.BatchTypeFilter)
        ApplyFilters();
}

// Compares each batch's filter result with its presence in the map and sends only the differences,
// so batches that stay keep their entries and indexes.
void CBatchTreeModel::ApplyFilters()
{
    CWorkspaceItemArray added;
    CWorkspaceItemArray removed;
    for (CWorkspaceItem* child = m_workspace.First(); child; child = child->Next()) {
        const bool passes = m_filters.Passes(child->GetBatch());
        const bool shown = m_entries.Has(child);
        if (passes && !shown)
            added.Add(child);
        else if (!passes && shown)
            removed.Add(child);
    }
    if (!added.IsEmpty())
        OnItemsAdded(added, false);
    if (!removed.IsEmpty())
        OnItemsRemoved(removed);
}

const CBatchTreeEntry* CBatchTreeModel::FindEntry(const CWorkspaceItem* item) const
{
    return const_cast<CBatchTreeModel*>(this)->FindEntry(item);
}

// Makes at most one batch's children, and only for an item still linked to the workspace through
// its parents; otherwise the result is null.
CBatchTreeEntry* CBatchTreeModel::FindEntry(const CWorkspaceItem* item)
{
    if (CBatchTreeEntry* entry = MadeEntry(item))
        return entry;
    // The batch that the item is in, if it is still in the workspace.
    const CWorkspaceItem* top = item;
    // Climbs to the ancestor directly below the workspace. For a detached item the climb ends at
    // an ancestor without a parent, which the next step rejects.
    while (top->Parent() && top->Parent() != &m_workspace)
        top = top->Parent();
    CBatchTreeEntry* batch = top != item && top->Parent() ? MadeEntry(top) : nullptr;
    // If the children are already made and the item was not in the map, it has no entry, and
    // making them again would double the rows.
    if (!batch || batch->ChildrenMade)
        return nullptr;
    MakeChildren(batch);
    return MadeEntry(item);
}

CBatchTreeEntry* CBatchTreeModel::MadeEntry(const CWorkspaceItem* item)
{
    PY_ASSERT(item);
    if (item == &m_workspace)
        return &m_root;
    CBatchTreeEntry* entry = nullptr;
    m_entries.Lookup(item, entry);
    return entry;
}

QModelIndex CBatchTreeModel::IndexOf(const CWorkspaceItem* item) const
{
    const CBatchTreeEntry* entry = FindEntry(item);
    return entry ? IndexOfEntry(entry) : QModelIndex();
}

CWorkspaceItem* CBatchTreeModel::ItemOf(const QModelIndex& index)
{
    return index.isValid() ? EntryOf(index)->Item : nullptr;
}

CWorkspaceItem* CBatchTreeModel::GetFirstShownBatch() const
{
    return m_root.Children.empty() ? nullptr : m_root.Children.front()->Item;
}

CWorkspaceItem* CBatchTreeModel::GetLastShownBatch() const
{
    return m_root.Children.empty() ? nullptr : m_root.Children.back()->Item;
}

// The root has no row of its own; Qt represents it by the invalid index.
QModelIndex CBatchTreeModel::IndexOfEntry(const CBatchTreeEntry* entry) const
{
    if (entry == &m_root)
        return {};
    return MakeIndex(entry->Parent, entry->Row);
}

namespace
{
// Entries lie at even addresses: the lowest bit of an index's identifier tells a page's row.
constexpr quintptr PageRowMark = 1;
} // namespace

QModelIndex CBatchTreeModel::MakeIndex(const CBatchTreeEntry* parent, int32_t row) const
{
    const auto entry = reinterpret_cast<quintptr>(parent->Children[row].get());
    // The page flag comes from the parent's list, so flags can answer for a page without reading
    // its entry.
    return createIndex(row, 0, parent->ChildIsPage[row] ? entry | PageRowMark : entry);
}

CBatchTreeEntry* CBatchTreeModel::EntryOf(const QModelIndex& index)
{
    // The mark has to be masked off before the identifier is an address again. The index must be
    // valid and its entry still alive.
    return reinterpret_cast<CBatchTreeEntry*>(index.internalId() & ~PageRowMark);
}

// Registers the entry in the map but leaves its row at 0; the caller puts it among the parent's
// children and renumbers.
std::unique_ptr<CBatchTreeEntry> CBatchTreeModel::MakeEntry(CWorkspaceItem* item, CBatchTreeEntry* parent)
{
    auto entry = std::make_unique<CBatchTreeEntry>();
    entry->Item = item;
    entry->Parent = parent;
    m_entries.SetAt(item, entry.get());
    // Only a batch postpones its children; a document gets its pages at once.
    if (item->GetType() == ItemType::Batch)
        entry->ChildrenMade = false;
    else
        MakeChildren(entry.get());
    return entry;
}

void CBatchTreeModel::MakeChildren(CBatchTreeEntry* entry)
{
    // Set first, and once only: the children are appended, so a second call would double them.
    entry->ChildrenMade = true;
    for (CWorkspaceItem* child = entry->Item->First(); child; child = child->Next()) {
        entry->Children.push_back(MakeEntry(child, entry));
        entry->ChildIsPage.push_back(child->GetType() == ItemType::Page);
    }
    Renumber(entry, 0);
}

// Touches only the map; the entries themselves are freed when their owner erases them.
void CBatchTreeModel::ForgetEntries(const CBatchTreeEntry* entry)
{
    m_entries.Delete(entry->Item);
    for (const auto& child : entry->Children)
        ForgetEntries(child.get());
}

// Walks back to the nearest earlier sibling that has an entry and takes the row after it. Siblings
// hidden by a filter have none and are passed over: behind a shown batch at row 2 and a hidden
// one, the new row is 3. With no shown sibling before it the item goes to row 0.
int32_t CBatchTreeModel::FindInsertRow(const CBatchTreeEntry* parent, const CWorkspaceItem* item) const
{
    PY_ASSERT(parent && item);
    for (CWorkspaceItem* previous = item->Prev(); previous; previous = previous->Prev()) {
        CBatchTreeEntry* entry = nullptr;
        if (m_entries.Lookup(previous, entry) && entry->Parent == parent)
            return entry->Row + 1;
    }
    return 0;
}

// Keeps each child's Row equal to its position, which IndexOfEntry relies on; rows before the
// starting one must already be right.
void CBatchTreeModel::Renumber(CBatchTreeEntry* parent, int32_t from)
{
    const auto count = static_cast<int32_t>(parent->Children.size());
    for (int32_t row = from; row < count; ++row)
        parent->Children[row]->Row = row;
}

CBatchTreeEntry* CBatchTreeModel::Owner(const QModelIndex& parent) const
{
    auto* owner = parent.isValid() ? EntryOf(parent) : const_cast<CBatchTreeEntry*>(&m_root);
    // No view has asked for these rows before: making them now changes nothing it has seen.
    if (!owner->ChildrenMade)
        const_cast<CBatchTreeModel*>(this)->MakeChildren(owner);
    return owner;
}

QModelIndex CBatchTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const CBatchTreeEntry* owner = Owner(parent);
    // Qt may ask for positions that do not exist; they get an invalid index instead of a read past
    // the children.
    if (column != 0 || row < 0 || row >= static_cast<int>(owner->Children.size()))
        return {};
    return MakeIndex(owner, row);
}

QModelIndex CBatchTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return IndexOfEntry(EntryOf(child)->Parent);
}

int CBatchTreeModel::rowCount(const QModelIndex& parent) const
{
    // In Qt's tree models only column 0 has children.
    if (parent.column() > 0)
        return 0;
    return static_cast<int>(Owner(parent)->Children.size());
}

bool CBatchTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return false;
    const CBatchTreeEntry* owner = parent.isValid() ? EntryOf(parent) : &m_root;
    // For a batch not yet opened the item is asked, so that drawing the expand mark does not make
    // the entries that rowCount would.
    return owner->ChildrenMade ? !owner->Children.empty() : owner->Item->HasChildren();
}

int CBatchTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant CBatchTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const auto* entry = EntryOf(index);
    switch (role) {
    case Qt::DisplayRole:
        // Texts and icons are computed from the item at each call, so a change needs only the
        // dataChanged signal.
        return GetTreeEntryText(entry->Item);
    case Qt::EditRole:
        return entry->Item->GetName();
    case IconRole:
        return GetTreeEntryIcon(entry->Item);
    default:
        return {};
    }
}

Qt::ItemFlags CBatchTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Asked for every open row each time the view lays its rows out: a page, neither renamed nor holding
    // rows, is answered from its index.
    if (index.internalId() & PageRowMark)
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    // No entry is selectable through Qt's flags, since the selection is kept by the workspace.
    Qt::ItemFlags result = Qt::ItemIsEnabled;
    if (CanRenameTreeItem(ItemOf(index)))
        result |= Qt::ItemIsEditable;
    return result;
}
