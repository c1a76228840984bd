#pragma once

#include "Workspace/Selection/BatchTreeModel.h"
#include "Workspace/Selection/WorkspaceDropTarget.h"

#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>
#include <optional>

class CWorkspace;
class QRubberBand;

// The batch tree: batches with their documents and pages, over the entries of CBatchTreeModel. The
// selection is the workspace's; the view turns clicks, the rubber band, keys, renaming and drags into the
// workspace's operations and shows their outcome when the workspace's notifications arrive.
class CBatchTreeView : public QTreeView, public IViewDropTarget, public IBatchTreeShape
{
public:
    explicit CBatchTreeView(CWorkspace& workspace, QWidget* parent = nullptr);
    ~CBatchTreeView() override;

    CWorkspace& GetWorkspaceRef() const { return m_workspace; }
    CBatchTreeModel& GetModel() const { return *m_model; }

    // The workspace's notifications, passed on by the main window.
    void OnItemsAdded(const CWorkspaceItemArray& items, bool skipFilterCheck = false);
    void OnItemsRemoved(const CWorkspaceItemArray& items);
    void OnItemsChanged(const CWorkspaceItemArray& items);
    void OnSelectionChanged(const CWorkspaceItemArray& items);

    void SetTabFilter(bool rescanTab) { m_model->SetTabFilter(rescanTab); }
    void ToggleBatchTypeFilter() { m_model->ToggleBatchTypeFilter(); }
    void RefreshBatchTypeFilter() { m_model->RefreshBatchTypeFilter(); }
    bool IsBatchTypeFilterOn() const { return m_model->GetFilters().BatchTypeFilter; }
    bool IsRescanTaskTabActive() const { return m_model->GetFilters().RescanTab; }
    bool IsItemExpanded(CWorkspaceItem* item) const;
    bool HasExpandedItems() const;
    void CollapseAll();
    // Opens, closes or toggles the item's entry; after a close the selection and the focus leave the
    // hidden children.
    enum class Expand
    {
        Open,
        Close,
        Toggle
    };
    void ExpandEntry(CWorkspaceItem* item, Expand how);

    CWorkspaceItem* GetFocusItem() const { return m_focusItem; }
    void SetFocusItem(CWorkspaceItem* item);
    CWorkspaceItem* GetFirstShownBatch() const { return m_model->GetFirstShownBatch(); }
    // The item a navigation key moves to; Left and Right may close or open the focus entry instead.
    CWorkspaceItem* GetNavigationTarget(int key);
    // The workspace's context menu for its selection kind.
    static const char* GetContextMenuName(int32_t selectionKind);

    bool CanRenameFocusItem() const { return CanRenameTreeItem(m_focusItem); }
    bool IsFocusItemRenamable() const { return IsRenamableTreeItem(m_focusItem); }
    void EditFocusItemLabel();
    // The typed name of the entry's rename; called when its edit box closes.
    void FinishRename(CWorkspaceItem* item, const QString& typed);
    bool IsRenaming() const { return state() == QAbstractItemView::EditingState; }
    // The name being typed goes to its entry and the edit box closes, as when it loses the focus.
    void CommitRename();
    bool IsRenamePending() const { return m_pendingRename != nullptr; }

    bool IsBusy() const;
    bool IsDragOver() const { return m_dropPlace.Item != nullptr; }
    const CDropPlace& GetDropPlace() const { return m_dropPlace; }
    bool IsRubberBandOpen() const { return m_bandOpen; }

    // Shows the main window's context menu of that name at the screen point.
    std::function<void(const char* menu, const QPoint& globalPos)> ShowContextMenu;

    // IViewDropTarget
    CWorkspace* GetWorkspace() override { return &m_workspace; }
    bool CanAcceptDrop() override { return m_model->rowCount() > 0; }
    bool IsPointInView(const QPoint& point) override { return viewport()->rect().contains(point); }
    bool TrackDropPosition(const QPoint& point) override;
    void ClearDropPosition() override;
    void GetDropPosition(CWorkspaceItem*& item, bool& asFirstChild) override;
    void OnBeginDragScroll() override {}
    void OnEndDragScroll() override {}

    // IBatchTreeShape
    bool IsEntryExpanded(CWorkspaceItem* item) const override;
    CWorkspaceItem* GetItemAbove(CWorkspaceItem* item) const override;
    CWorkspaceItem* GetLastShownItem() const override { return GetLastShownItem(false); }
    CWorkspaceItem* GetLastShownItem(bool batchesOnly) const;

    // Where a press hits an entry.
    enum class Hit
    {
        Nothing,
        Button,
        Label,
        Row
    };
    Hit HitTest(const QPoint& point, CWorkspaceItem** item = nullptr) const;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The focus, a pending rename and the drop marker leave entries that go.
    void OnEntriesRemoving(const CWorkspaceItemArray& items);
    void PressOnEntry(QMouseEvent* event, bool left);
    void OpenRubberBand(const QPoint& point);
    void UpdateRubberBand(const QPoint& point);
    void EndRubberBand();
    QRect ContentRect(const QRect& viewportRect) const;
    QRect BandRect() const;
    void StartDrag();
    void OnRenameTimer();
    void ScrollToItem(CWorkspaceItem* item);

    CWorkspace& m_workspace;
    std::unique_ptr<CBatchTreeModel> m_model;
    CWorkspaceDropTarget m_dropTarget;
    CWorkspaceItem* m_focusItem = nullptr;
    CWorkspaceItem* m_pendingRename = nullptr;
    QTimer m_renameTimer;
    // The rubber band in content coordinates.
    bool m_bandOpen = false;
    QPoint m_bandStart;
    QPoint m_bandEnd;
    QRubberBand* m_bandWidget = nullptr;
    std::optional<QPoint> m_dragStart;
    // A button went down on the view and has not come up.
    bool m_captured = false;
    CDropPlace m_dropPlace;
};
