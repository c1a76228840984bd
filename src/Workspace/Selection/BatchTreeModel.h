#pragma once

#include "Platform/Objects/Map.h"
#include "Workspace/Selection/BatchTreeRules.h"

#include <QAbstractItemModel>

#include <memory>
#include <vector>

class CWorkspace;

// One entry of the batch tree: a workspace item shown under its parent's entry, with its children's entries
// in the workspace's order. Its text is the item's, asked for when it is shown. A batch's entry makes the
// entries below it when they are first asked for, so that a large workspace opens with its batches only.
class CBatchTreeEntry
{
public:
    CWorkspaceItem* Item = nullptr;
    CBatchTreeEntry* Parent = nullptr;
    int32_t Row = 0;
    std::vector<std::unique_ptr<CBatchTreeEntry>> Children;
    // Which children are pages, row by row: their indexes say so, and a view that asks each open row's flags
    // at every layout reads no entry for it.
    std::vector<bool> ChildIsPage;
    bool ChildrenMade = true;
};

// The entries of the batch tree over the workspace's item tree: every batch that passes the filters with all
// its documents and pages. It follows the workspace's change notifications entry by entry, never by
// rebuilding, and owns no data of the workspace.
class CBatchTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Role : int
    {
        IconRole = Qt::UserRole + 1
    };

    explicit CBatchTreeModel(CWorkspace& workspace, QObject* parent = nullptr);
    ~CBatchTreeModel() override;

    CWorkspace& GetWorkspace() const { return m_workspace; }
    // Makes the entries of every batch that passes the filters.
    void Fill();

    // The workspace's notifications; the items are of one kind, in the workspace's order, under one batch.
    // Items without an entry (or without a parent's entry) are passed over. Unless the check is skipped, an
    // addition whose first item's batch fails a filter is ignored. Entries of items that go are always
    // removed, also in a batch that stopped passing the filters but is still shown, so that no entry
    // outlives its item.
    void OnItemsAdded(const CWorkspaceItemArray& items, bool skipFilterCheck);
    void OnItemsRemoved(const CWorkspaceItemArray& items);
    void OnItemsChanged(const CWorkspaceItemArray& items);
    bool PassesFilterCheck(const CWorkspaceItemArray& items) const;

    const CBatchTreeFilters& GetFilters() const { return m_filters; }
    // The tab of rescan-task batches or of the others. A selection in batches of the other kind is cleared
    // with the active batch.
    void SetTabFilter(bool rescanTab);
    void ToggleBatchTypeFilter();
    // After the current batch type or the batch types changed.
    void RefreshBatchTypeFilter();
    // Adds the batches that pass the filters and have no entry, removes those with an entry that fail.
    void ApplyFilters();

    bool HasEntry(const CWorkspaceItem* item) const { return FindEntry(item) != nullptr; }
    const CBatchTreeEntry* FindEntry(const CWorkspaceItem* item) const;
    QModelIndex IndexOf(const CWorkspaceItem* item) const;
    static CWorkspaceItem* ItemOf(const QModelIndex& index);
    CWorkspaceItem* GetFirstShownBatch() const;
    CWorkspaceItem* GetLastShownBatch() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The entries of the items are about to go (with their children's).
    void EntriesRemoving(const CWorkspaceItemArray& items);

private:
    // Neighbouring rows of one parent entry.
    struct CRowBlock
    {
        CBatchTreeEntry* Parent;
        int32_t First;
        int32_t Last;
    };
    void EraseRows(const CRowBlock& block);
    // The entry of the item, its batch's entries below it made first where they are not yet.
    CBatchTreeEntry* FindEntry(const CWorkspaceItem* item);
    // The entry of the item where it is made: notifications for items without one change nothing.
    CBatchTreeEntry* MadeEntry(const CWorkspaceItem* item);
    // The entry that the index stands for, its children made.
    CBatchTreeEntry* Owner(const QModelIndex& parent) const;
    QModelIndex IndexOfEntry(const CBatchTreeEntry* entry) const;
    QModelIndex MakeIndex(const CBatchTreeEntry* parent, int32_t row) const;
    static CBatchTreeEntry* EntryOf(const QModelIndex& index);
    std::unique_ptr<CBatchTreeEntry> MakeEntry(CWorkspaceItem* item, CBatchTreeEntry* parent);
    void MakeChildren(CBatchTreeEntry* entry);
    // Forgets the entries of the entry's subtree.
    void ForgetEntries(const CBatchTreeEntry* entry);
    int32_t FindInsertRow(const CBatchTreeEntry* parent, const CWorkspaceItem* item) const;
    static void Renumber(CBatchTreeEntry* parent, int32_t from);

    CWorkspace& m_workspace;
    CBatchTreeEntry m_root;
    // Every entry but the root's, by its item.
    CMap<const CWorkspaceItem*, CBatchTreeEntry*> m_entries;
    CBatchTreeFilters m_filters;
};
