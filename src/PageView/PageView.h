#pragma once

#include "PageView/Model/DragTool.h"
#include "PageView/Model/PageServerImage.h"
#include "PageView/Model/PageTiles.h"
#include "PageView/Model/ThumbnailImageStorage.h"
#include "Workspace/Items/WorkspaceItem.h"
#include "Workspace/Selection/WorkspaceDropTarget.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>

#include <functional>
#include <memory>

class CBatch;
class CPage;
class CPageThumbnail;
class CWorkspace;
class QPainter;

// The pages of the active batch as tiles: a grid at one of five scales, or one page enlarged step by
// step (free zoom). The main window hands it the batch and forwards the workspace's changes; the view
// asks the workspace for every change of the selection and follows its notifications.
class CPageView : public QAbstractScrollArea, public IThumbnailStorageHost, public IDragToolHost, public IViewDropTarget
{
    Q_OBJECT

public:
    explicit CPageView(QWidget* parent = nullptr);
    ~CPageView() override;

    CBatch* GetBatch() const { return m_tiles.GetBatch(); }
    // Notifications of the main window; the lists are of the shown batch.
    void SetBatch(CBatch* batch);
    void OnPagesRemoved(const CWorkspaceItemArray& pages);
    void OnDocumentsRemoved(const CWorkspaceItemArray& documents);
    void OnPagesAdded(const CWorkspaceItemArray& pages);
    void OnDocumentsAdded(const CWorkspaceItemArray& documents);
    void OnPagesChanged(const CWorkspaceItemArray& pages);
    void OnDocumentsChanged(const CWorkspaceItemArray& documents);
    void OnPagesSelectionChanged(const CWorkspaceItemArray& pages);
    void OnDocumentsSelectionChanged(const CWorkspaceItemArray& documents);
    // Selects the page alone and shows it at the "Single" scale.
    void ShowPage(CPage* page);

    // After the main window stored a new ThumbnailScale.
    void ApplyThumbnailScale();
    // One zoom step; the scale setting changes with it.
    void Zoom(bool in);
    void Relayout();
    // While a rubber band is dragged, the mouse is captured or a tool is active.
    bool IsBusy() const;
    // Drops the current tool; with the crop or erase command makes that tool on the one selected page
    // (shown alone at "Single" outside free zoom). 0 only drops the tool.
    void SetDragTool(int32_t command);
    void DropDragTool();
    CDragTool* GetDragTool() const { return m_dragTool.get(); }

    // The view as a drop target of the workspace's items and of files (points in viewport coordinates);
    // the drop target it shares with the batch tree calls these.
    CWorkspace* GetWorkspace() override;
    bool CanAcceptDrop() override;
    bool IsPointInView(const QPoint& point) override;
    // Moves the insertion mark to the point; true when a mark is shown.
    bool TrackDropPosition(const QPoint& point) override;
    void ClearDropPosition() override;
    // Where a drop at the mark puts the items: after the target, or as its first children. No target
    // without a mark.
    void GetDropPosition(CWorkspaceItem*& target, bool& asFirstChild) override;
    void OnBeginDragScroll() override {}
    void OnEndDragScroll() override {}
    bool IsDragOver() const { return m_insertKind != PageViewGeometry::InsertMark::None; }
    CWorkspaceDropTarget& GetDropTarget() { return m_dropTarget; }

    // Set by the main window: loads the documents of an empty batch's server batch into it (the link of
    // the prompt that such a batch shows).
    std::function<void(CBatch& batch)> LoadInitialDocuments;
    // Set by the main window: shows the context menu of that name ("IDR_PY_PAGE_LOCAL" …) at a screen point.
    std::function<void(const char* menu, const QPoint& globalPos)> ShowContextMenu;

    // How pages of the server get their images on a double click.
    void SetServerImageDownload(std::unique_ptr<PageServerImage::IDownload> download)
    {
        m_serverImages = std::move(download);
    }

    // For the tests and the benchmark.
    const CPageTiles& GetTiles() const { return m_tiles; }
    CThumbnailImageStorage& GetStorage() { return *m_storage; }
    QSize GetTileSize() const;
    QSize GetTotalSize() const { return m_totalSize; }
    CViewRect GetVisibleRect() const;
    bool IsLoading() const { return m_imageTimer.isActive() || m_storage->IsLoading(); }
    bool IsRubberBandActive() const { return m_rubberBand.has_value(); }

signals:
    // The scale changed through zooming or showing one page.
    void ScaleChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // IThumbnailStorageHost
    CViewRect GetLoadingRect() const override;
    void StartImageTimer() override;
    void InvalidateTile(CPageThumbnail* tile) override;
    // IDragToolHost
    void InvalidateDocumentRect(const CViewRect& rect) override;
    void ReleaseMouse() override { m_captured = false; }

    CWorkspace* GetWorkspace() const;
    int32_t GetScale() const;
    void SetScale(int32_t scale);
    QPoint GetScrollPosition() const;
    QPoint ToDocument(QPoint client) const { return client + GetScrollPosition(); }
    void ScrollBy(int32_t dx, int32_t dy);
    void LayoutFrom(int32_t from);
    void UpdateScrollSizes();
    void ApplyRelayout(const CPageTiles::CRelayout& relayout);
    CPageThumbnail* FindAnchorTile() const;
    void ApplyLayout(CPageThumbnail* anchor, QPoint anchorPoint, QPoint referencePoint);
    void RequestVisibleThumbnails();
    void SetFocusTile(CPageThumbnail* tile);
    void ScrollToTile(CPageThumbnail* tile);

    // Input.
    enum class Hit
    {
        Nothing,
        Page,
        Document
    };
    Hit HitItem(QPoint document, CPageThumbnail*& tile) const;
    void ClickSelect(Qt::KeyboardModifiers modifiers, QPoint document);
    void ClickItem(CWorkspaceItem* item, Qt::KeyboardModifiers modifiers);
    void TrackRubberBand(QPoint document);
    void EndRubberBand();
    void MoveFocus(int key, Qt::KeyboardModifiers modifiers);
    void SelectFocusItem(Qt::KeyboardModifiers modifiers);
    void StartDrag();
    CViewRect GetInsertMarkRect() const;
    void InvalidateInsertMark();

    // Painting (PageViewPainting.cpp).
    void DrawTile(QPainter& painter, CPageThumbnail* tile);
    void DrawDocumentBand(QPainter& painter, CPageThumbnail* tile);
    void DrawDocumentLabels(QPainter& painter, const QList<class CDocument*>& documents);
    void DrawLabelSegment(QPainter& painter, const QString& text, CViewRect rect, bool first, bool last);
    void DrawOverlays(QPainter& painter);
    void DrawDragTool(QPainter& painter);
    // An empty batch bound to a server batch shows a prompt whose second line loads its documents.
    bool ShowsRescanPrompt() const;
    void DrawRescanPrompt(QPainter& painter);
    void UpdateToolCursor(QPoint document);
    // The tool is made anew when its tile may have moved, or dropped when it no longer fits the selection.
    void RenewDragTool(bool keepWithoutSelection);

    std::unique_ptr<CThumbnailImageStorage> m_storage;
    std::unique_ptr<CDragTool> m_dragTool;
    std::unique_ptr<PageServerImage::IDownload> m_serverImages;
    CPageTiles m_tiles;
    CWorkspaceDropTarget m_dropTarget;
    QSize m_totalSize{0, 0};
    QSize m_zoomedSize;
    bool m_loadingForward = true;
    QBasicTimer m_imageTimer;
    // The rubber band in document coordinates while one is dragged; its right and bottom move.
    std::optional<CViewRect> m_rubberBand;
    std::optional<QPoint> m_pressPoint;
    bool m_captured = false;
    // Document labels cut at the last painting, in document coordinates, with their whole text.
    QList<QPair<CViewRect, QString>> m_cutLabels;
    CPageThumbnail* m_insertTile = nullptr;
    int32_t m_insertKind = PageViewGeometry::InsertMark::None;
    // Where the link of the rescan prompt was last drawn, in viewport coordinates.
    QRect m_linkRect;
    // The keys held at the last mouse event.
    Qt::KeyboardModifiers m_modifiers;
};
