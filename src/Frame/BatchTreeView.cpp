/*
 * Shows batches, documents and pages as a tree and turns mouse, keys and drags into calls on the
 * workspace, which holds the selection. The view itself holds the focus item, the rename waiting
 * for its timer, the drop place and the rubber band. Workspace changes go through the model;
 * selection changes come back through OnSelectionChanged, which opens, scrolls and repaints. A
 * press decides between band, selection, possible drag and possible rename, and the moves and the
 * release that follow carry the choice out. Item pointers held here have to be dropped before
 * their items go.
 */
#include "Frame/BatchTreeView.h"

#include "Frame/BatchTreeDelegate.h"
#include "Frame/BatchTreeIcons.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Warning.h"
#include "Shell/ContextMenuTable.h"
#include "ViewSupport/WorkspaceDrops.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QRubberBand>
#include <QScrollBar>
#include <QSet>

using namespace Qt::StringLiterals;

namespace
{
constexpr int RenameDelay = 666;
// Must equal the delegate's gap, or HitTest would no longer match what is painted.
constexpr int IconGap = 3;
} // namespace

CBatchTreeView::CBatchTreeView(CWorkspace& workspace, QWidget* parent)
    : QTreeView(parent), m_workspace(workspace), m_model(std::make_unique<CBatchTreeModel>(workspace)),
      m_dropTarget(this)
{
    setHeaderHidden(true);
    setUniformRowHeights(true);
    // Qt's own selection stays off: the workspace items know whether they are selected, and the
    // delegate paints from them.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Editing starts only through edit(), from the rename timer or from EditFocusItemLabel.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAcceptDrops(true);
    // The delegate draws the drop marker.
    setDropIndicatorShown(false);
    setFocusPolicy(Qt::StrongFocus);
    setExpandsOnDoubleClick(false);
    QFont treeFont(u"Arial"_s);
    treeFont.setPointSize(10);
    setFont(treeFont);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    setPalette(colours);
    setItemDelegate(new CBatchTreeDelegate(this));
    m_model->Fill();
    setModel(m_model.get());
    connect(m_model.get(), &CBatchTreeModel::EntriesRemoving, this, &CBatchTreeView::OnEntriesRemoving);
    // After a reset the items may no longer exist, so the pointers are dropped without looking at
    // them.
    connect(m_model.get(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_focusItem = m_pendingRename = nullptr;
        m_dropPlace = {};
    });
    m_renameTimer.setSingleShot(true);
    m_renameTimer.setInterval(RenameDelay);
    connect(&m_renameTimer, &QTimer::timeout, this, &CBatchTreeView::OnRenameTimer);
    m_bandWidget = new QRubberBand(QRubberBand::Rectangle, viewport());
}

CBatchTreeView::~CBatchTreeView()
{
    // The model is a member and is destroyed before the QTreeView base, which must not be left
    // holding it.
    setModel(nullptr);
}

void CBatchTreeView::OnItemsAdded(const CWorkspaceItemArray& items, bool skipFilterCheck)
{
    m_model->OnItemsAdded(items, skipFilterCheck);
}

void CBatchTreeView::OnItemsRemoved(const CWorkspaceItemArray& items)
{
    m_model->OnItemsRemoved(items);
}

void CBatchTreeView::OnItemsChanged(const CWorkspaceItemArray& items)
{
    m_model->OnItemsChanged(items);
}

void CBatchTreeView::OnSelectionChanged(const CWorkspaceItemArray& items)
{
    PY_ASSERT(!items.IsEmpty());
    // Taking the focus from an open line edit makes Qt commit and close it, so the name is settled
    // before the selection is shown.
    if (IsRenaming())
        setFocus();
    if (!m_model->PassesFilterCheck(items))
        return;
    for (int32_t i = 0; i < items.GetSize(); ++i) {
        CWorkspaceItem* item = items[i];
        if (!m_model->HasEntry(item) || !item->IsSelected())
            continue;
        // Only the last item is scrolled to and focused; for the earlier ones it is enough that
        // their parent is open. While a band is open the last is treated like the others, since
        // scrolling to it would move the rows under the mouse.
        if (i == items.GetSize() - 1 && !m_bandOpen) {
            ScrollToItem(item);
            SetFocusItem(item);
        } else if (item->GetType() != ItemType::Batch && !IsEntryExpanded(item->Parent()))
            ExpandEntry(item->Parent(), Expand::Open);
    }
    // Qt knows nothing of this selection and would not repaint the rows by itself.
    viewport()->update();
}

// Drops the focus, rename and drop pointers that lie in or below the removed items: removing a
// batch also clears the focus on one of its pages. It climbs the parents, so it has to run while
// the items still exist.
void CBatchTreeView::OnEntriesRemoving(const CWorkspaceItemArray& items)
{
    QSet<const CWorkspaceItem*> going(items.begin(), items.end());
    const auto goes = [&](const CWorkspaceItem* item) {
        for (; item && item != &m_workspace; item = item->Parent()) {
            if (going.contains(item))
                return true;
        }
        return false;
    };
    if (goes(m_focusItem))
        m_focusItem = nullptr;
    if (goes(m_pendingRename))
        m_pendingRename = nullptr;
    if (goes(m_dropPlace.Item))
        m_dropPlace = {};
}

bool CBatchTreeView::IsItemExpanded(CWorkspaceItem* item) const
{
    PY_ASSERT(item);
    if (!m_model->GetFilters().Passes(item->GetBatch()) || !m_model->HasEntry(item))
        return false;
    return isExpanded(m_model->IndexOf(item));
}

bool CBatchTreeView::IsEntryExpanded(CWorkspaceItem* item) const
{
    // The workspace has no row of its own and counts as open, so the parent of a batch can be
    // passed too.
    return item == &m_workspace || isExpanded(m_model->IndexOf(item));
}

// Looks at the top rows alone: an open document inside a closed batch does not count.
bool CBatchTreeView::HasExpandedItems() const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (isExpanded(index) && m_model->hasChildren(index))
            return true;
    }
    return false;
}

// Closes from the innermost entries outwards, also those inside closed batches, so nothing is
// still open when a batch is opened again. Going through ExpandEntry moves selection and focus up
// along the way.
void CBatchTreeView::CollapseAll()
{
    const std::function<void(const QModelIndex&)> collapseBelow = [&](const QModelIndex& parent) {
        for (int row = 0; row < m_model->rowCount(parent); ++row) {
            const QModelIndex index = m_model->index(row, 0, parent);
            if (!m_model->hasChildren(index))
                continue;
            collapseBelow(index);
            if (isExpanded(index))
                ExpandEntry(CBatchTreeModel::ItemOf(index), Expand::Toggle);
        }
    };
    collapseBelow({});
}

// Opens or closes an entry; on closing, it also keeps selection and focus from staying on rows
// that are no longer shown.
void CBatchTreeView::ExpandEntry(CWorkspaceItem* item, Expand how)
{
    const QModelIndex index = m_model->IndexOf(item);
    if (!index.isValid())
        return;
    const bool open = how == Expand::Open || (how == Expand::Toggle && !isExpanded(index));
    setExpanded(index, open);
    if (open || m_model->rowCount(index) == 0)
        return;
    if (item->GetType() == ItemType::Batch) {
        // Looking at one end of the selection relies on selected documents or pages lying within a
        // single batch.
        const CWorkspaceItem* selected = m_workspace.GetSelectedEnd(nullptr, false);
        if (m_workspace.GetSelectionCount() > 0 && m_workspace.GetSelectionType() != ItemType::Batch && selected &&
            selected->GetBatch() == item) {
            m_workspace.SelectItem(item, false, false);
            return;
        }
        if (m_focusItem && m_focusItem->GetBatch() == item)
            SetFocusItem(item);
    } else if (item->GetType() == ItemType::Document) {
        if (m_focusItem && m_focusItem->Parent() == item)
            SetFocusItem(item);
        // Only this document's pages lose their selection. If pages of another document remain
        // selected, they stand; if nothing remains, the closed document is selected in their
        // place.
        CWorkspaceItemArray children;
        for (CWorkspaceItem* child = item->First(); child; child = child->Next())
            children.Add(child);
        m_workspace.DeselectItems(children);
        if (m_workspace.GetSelectionCount() == 0)
            m_workspace.SelectItem(item, false, false);
    }
}

void CBatchTreeView::SetFocusItem(CWorkspaceItem* item)
{
    // Moving to another item calls off a waiting rename; setting the same item again keeps it.
    if (item != m_focusItem)
        m_pendingRename = nullptr;
    m_focusItem = item;
    // Qt's current index follows the focus item, but with a null item it stays where it was.
    if (item)
        setCurrentIndex(m_model->IndexOf(item));
    viewport()->update();
}

void CBatchTreeView::ScrollToItem(CWorkspaceItem* item)
{
    const QModelIndex index = m_model->IndexOf(item);
    if (index.isValid())
        scrollTo(index);
}

CWorkspaceItem* CBatchTreeView::GetItemAbove(CWorkspaceItem* item) const
{
    return CBatchTreeModel::ItemOf(indexAbove(m_model->IndexOf(item)));
}

CWorkspaceItem* CBatchTreeView::GetLastShownItem(bool batchesOnly) const
{
    CWorkspaceItem* item = m_model->GetLastShownBatch();
    if (!batchesOnly) {
        // Descends while entries are open: with the last batch open and its last document closed,
        // that document is the result.
        while (item && item->HasChildren() && isExpanded(m_model->IndexOf(item)))
            item = item->Last();
    }
    return item;
}

// Finds the item a key leads to, or null when the focus stays. Left and Right may instead close or
// open the focused entry and then return null. Without a focus item, keys leading upwards and Left
// start at the end, those leading downwards and Right at the first shown batch.
CWorkspaceItem* CBatchTreeView::GetNavigationTarget(int key)
{
    if (!m_workspace.HasChildren() || !m_model->GetFirstShownBatch())
        return nullptr;
    CWorkspaceItem* focus = m_focusItem;
    const QModelIndex index = focus ? m_model->IndexOf(focus) : QModelIndex();
    // Rows per page: 400 pixels with rows of 18 give 22. The inner limit guards the division, the
    // outer one makes a page at least one row.
    const int page = std::max(1, viewport()->height() / std::max(1, sizeHintForRow(0)));
    const auto step = [&](bool down) {
        QModelIndex at = index;
        for (int i = 0; i < page; ++i) {
            // Near the end the step stops at the last row it reaches, so a page key moves by fewer
            // rows there.
            const QModelIndex next = down ? indexBelow(at) : indexAbove(at);
            if (!next.isValid())
                break;
            at = next;
        }
        return at == index ? nullptr : CBatchTreeModel::ItemOf(at);
    };
    switch (key) {
    case Qt::Key_PageUp:
        return focus ? step(false) : GetLastShownItem(false);
    case Qt::Key_PageDown:
        return focus ? step(true) : GetFirstShownBatch();
    case Qt::Key_End:
        return GetLastShownItem(false);
    case Qt::Key_Home:
        return GetFirstShownBatch();
    case Qt::Key_Left:
        if (!focus)
            return GetLastShownItem(true);
        if (focus->HasChildren() && isExpanded(index)) {
            ExpandEntry(focus, Expand::Close);
            return nullptr;
        }
        return focus->GetType() == ItemType::Batch ? nullptr : focus->Parent();
    case Qt::Key_Up:
        return focus ? CBatchTreeModel::ItemOf(indexAbove(index)) : GetLastShownItem(false);
    case Qt::Key_Right:
        if (!focus)
            return GetFirstShownBatch();
        if (!focus->HasChildren())
            return nullptr;
        if (isExpanded(index))
            return focus->First();
        ExpandEntry(focus, Expand::Open);
        return nullptr;
    case Qt::Key_Down:
        return focus ? CBatchTreeModel::ItemOf(indexBelow(index)) : GetFirstShownBatch();
    default:
        // The caller may pass only the eight keys above.
        PY_INTERNAL_ERROR();
    }
}

const char* CBatchTreeView::GetContextMenuName(int32_t selectionKind)
{
    const char* menu = ContextMenus::MenuOfSelection(selectionKind, true);
    PY_ASSERT(menu);
    return menu;
}

bool CBatchTreeView::IsBusy() const
{
    // The mouse counts as captured from a press until the release, the end of a drag or the loss
    // of focus.
    return m_captured || IsDragOver();
}

// Tells which part of a row lies under the point. With the row's rectangle starting at 40, an
// indentation of 20 and a text of 50, an entry with children has its button at 17 to 39, the label
// with its icon runs from 40 to 115, and the rest is Row.
CBatchTreeView::Hit CBatchTreeView::HitTest(const QPoint& point, CWorkspaceItem** item) const
{
    const QModelIndex index = indexAt(point);
    if (item)
        *item = CBatchTreeModel::ItemOf(index);
    if (!index.isValid())
        return Hit::Nothing;
    const QRect rect = visualRect(index);
    // The 2 and 5 are the delegate's label margins and must change together with them.
    const int labelRight = rect.left() + BatchTreeIconWidth + IconGap +
                           fontMetrics().horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 2 + 5;
    if (point.x() < rect.left() && point.x() >= rect.left() - indentation() - IconGap && m_model->rowCount(index) > 0)
        return Hit::Button;
    if (point.x() >= rect.left() && point.x() < labelRight)
        return Hit::Label;
    return Hit::Row;
}

bool CBatchTreeView::event(QEvent* event)
{
    // While a rubber band is open the keys stay here, where they are ignored: no shortcut fires. Alt and
    // Esc end the band.
    if (event->type() == QEvent::ShortcutOverride && m_bandOpen) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Alt || key == Qt::Key_Escape)
            EndRubberBand();
        // Accepting the override makes Qt deliver the key as an ordinary press, which
        // keyPressEvent then swallows while the band is open.
        event->accept();
        return true;
    }
    return QTreeView::event(event);
}

void CBatchTreeView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        event->ignore();
        return;
    }
    // Clears what an earlier press may have left behind. The base class is not called, so Qt
    // neither selects nor expands by itself.
    EndRubberBand();
    m_dragStart.reset();
    setFocus(Qt::MouseFocusReason);
    m_captured = true;
    PressOnEntry(event, event->button() == Qt::LeftButton);
}

void CBatchTreeView::PressOnEntry(QMouseEvent* event, bool left)
{
    const QPoint point = event->position().toPoint();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    CWorkspaceItem* item = nullptr;
    const Hit hit = HitTest(point, &item);
    if (hit == Hit::Nothing) {
        OpenRubberBand(point);
        // With Ctrl or Shift the selection stays, so that the band can change it further.
        if (!ctrl && !shift) {
            m_workspace.ClearSelection();
            m_workspace.SetActiveBatch(nullptr);
        }
        return;
    }
    // A right click on the button falls through and is handled like one beside the label.
    if (left && hit == Hit::Button) {
        ExpandEntry(item, Expand::Toggle);
        return;
    }
    // Beside the label (and its icon): a band opens from the row, which selects its entry.
    if (hit == Hit::Row || hit == Hit::Button) {
        OpenRubberBand(point);
        if (!ctrl && !shift)
            m_workspace.ClearSelection();
        SetFocusItem(item);
        if (ctrl)
            m_workspace.SetFocusItem(item);
        else
            m_workspace.SelectItem(item, true, false);
        return;
    }
    if (!left) {
        if (ctrl || shift)
            return;
        // A right click inside the selection leaves it whole, so the menu applies to all of it; an
        // unselected entry is selected first.
        if (!item->IsSelected())
            m_workspace.SelectItem(item, false, false);
        SetFocusItem(item);
        return;
    }
    // A plain click on the text of the focused, selected entry arms a slow second click for renaming.
    const QRect text = visualRect(m_model->IndexOf(item)).adjusted(BatchTreeIconWidth + IconGap, 0, 0, 0);
    // Worked out before the calls below, which change both conditions it tests, focus item and
    // selection. A click on the icon does not arm.
    const bool arm = CanRenameTreeItem(item) && item->IsSelected() && !ctrl && !shift && point.x() >= text.left() &&
                     m_focusItem == item;
    SetFocusItem(item);
    // A click on a selected document or page may be the start of a drag, so it is only remembered
    // here; RestoreFocus settles it at the release or when the drag starts. Batches are not
    // dragged from here and are selected at once.
    if (ctrl && !shift)
        m_workspace.RememberFocusItem(item, true);
    else if (shift || !item->IsSelected() || item->GetType() == ItemType::Batch)
        m_workspace.SelectItem(item, ctrl, shift);
    else
        m_workspace.RememberFocusItem(item, false);
    SetFocusItem(item);
    // Set last, because a change of focus item clears it.
    if (arm)
        m_pendingRename = item;
    if (item->GetType() != ItemType::Batch && item->IsSelected())
        m_dragStart = point;
}

void CBatchTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    m_captured = false;
    m_dragStart.reset();
    if (event->button() == Qt::RightButton) {
        EndRubberBand();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_workspace.RestoreFocus(false);
    if (m_bandOpen) {
        EndRubberBand();
        return;
    }
    CWorkspaceItem* item = nullptr;
    // The rename waits for the timer only if the button comes up on the label it went down on;
    // anywhere else it is called off.
    if (m_pendingRename && HitTest(event->position().toPoint(), &item) == Hit::Label && item == m_pendingRename)
        m_renameTimer.start();
    else
        m_pendingRename = nullptr;
}

void CBatchTreeView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & (Qt::LeftButton | Qt::RightButton)))
        return;
    const QPoint point = event->position().toPoint();
    if (m_bandOpen) {
        UpdateRubberBand(point);
        return;
    }
    // One direction is enough: with a drag distance of 10, a move of 11 pixels down starts the
    // drag, one of 10 does not.
    if ((event->buttons() & Qt::LeftButton) && m_dragStart &&
        (std::abs(point.x() - m_dragStart->x()) > QApplication::startDragDistance() ||
         std::abs(point.y() - m_dragStart->y()) > QApplication::startDragDistance())) {
        m_workspace.RestoreFocus(true);
        // Cleared before the drag runs, so that a mouse move arriving meanwhile cannot start a
        // second one.
        m_dragStart.reset();
        StartDrag();
        // The drag ran to the button's release.
        m_captured = false;
    }
}

void CBatchTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    CWorkspaceItem* item = nullptr;
    const Hit hit = HitTest(event->position().toPoint(), &item);
    if (!item)
        return;
    // A page has nothing to open: a double click reports it to the workspace as changed, provided
    // it is selected.
    if (item->GetType() == ItemType::Page) {
        if (item->IsSelected())
            m_workspace.NotifyItemChanged(static_cast<CPage*>(item));
    } else if (hit == Hit::Label || hit == Hit::Button)
        ExpandEntry(item, Expand::Toggle);
}

void CBatchTreeView::wheelEvent(QWheelEvent* event)
{
    QTreeView::wheelEvent(event);
    // An open band follows the rows that scrolled under the mouse.
    if (m_bandOpen)
        UpdateRubberBand(viewport()->mapFromGlobal(QCursor::pos()));
}

void CBatchTreeView::keyPressEvent(QKeyEvent* event)
{
    if (m_bandOpen) {
        if (event->key() == Qt::Key_Escape)
            EndRubberBand();
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Space:
        if (m_focusItem) {
            if (shift)
                m_workspace.SelectItem(m_focusItem, ctrl, true);
            else if (ctrl || !m_focusItem->IsSelected())
                m_workspace.SetFocusItem(m_focusItem);
        }
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: {
        CWorkspaceItem* target = GetNavigationTarget(event->key());
        // Ctrl alone moves the focus and leaves the selection as it is; Space can then act on the
        // focused item.
        if (target && target != m_focusItem) {
            if (!ctrl || shift)
                m_workspace.SelectItem(target, ctrl, shift);
            SetFocusItem(target);
            ScrollToItem(target);
        }
        return;
    }
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        if (m_focusItem && m_focusItem->HasChildren()) {
            const bool open = IsEntryExpanded(m_focusItem);
            // Toggles when an open entry meets Minus or a closed one meets Plus; the other two
            // pairings change nothing.
            if (open == (event->key() == Qt::Key_Minus))
                ExpandEntry(m_focusItem, Expand::Toggle);
        }
        return;
    default:
        // Ignored keys pass on to the parent widget; the base class with its search by typed
        // letters is not called.
        event->ignore();
    }
}

void CBatchTreeView::focusOutEvent(QFocusEvent* event)
{
    // The release may now go to another window, so the remembered click, the capture and the band
    // end here. The repaint removes the dotted focus frame, which is drawn only while the tree has
    // the focus.
    m_workspace.ForgetFocusItem();
    m_captured = false;
    EndRubberBand();
    viewport()->update();
    QTreeView::focusOutEvent(event);
}

void CBatchTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    if (ShowContextMenu)
        ShowContextMenu(GetContextMenuName(m_workspace.GetSelectionType()), event->globalPos());
}

QRect CBatchTreeView::ContentRect(const QRect& viewportRect) const
{
    // From viewport to content coordinates: scrolled down by 100, a row at 20 lies at 120.
    return viewportRect.translated(horizontalOffset(), verticalOffset());
}

QRect CBatchTreeView::BandRect() const
{
    // The band may be drawn in any direction: from (50, 80) to (10, 20) it starts at (10, 20) and
    // measures 40 × 60.
    return {QPoint(std::min(m_bandStart.x(), m_bandEnd.x()), std::min(m_bandStart.y(), m_bandEnd.y())),
            QSize(std::abs(m_bandEnd.x() - m_bandStart.x()), std::abs(m_bandEnd.y() - m_bandStart.y()))};
}

void CBatchTreeView::OpenRubberBand(const QPoint& point)
{
    m_bandOpen = true;
    // Held in content coordinates, so the start stays on its row when the tree scrolls. The band's
    // widget appears only with the first move.
    m_bandStart = m_bandEnd = point + QPoint(horizontalOffset(), verticalOffset());
}

// Moves the band's free corner and toggles the rows that entered or left it since the last call.
void CBatchTreeView::UpdateRubberBand(const QPoint& point)
{
    PY_ASSERT(m_bandOpen);
    if (m_model->rowCount() == 0)
        return;
    // Scrolls one step per call before the corner is computed, so the new offset already counts.
    if (point.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (point.y() >= viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const QRect before = BandRect();
    m_bandEnd = ClampPointToRect(point, viewport()->rect()) + QPoint(horizontalOffset(), verticalOffset());
    const QRect after = BandRect();

    const bool ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
    CWorkspaceItemArray toggled;
    // Walks down from the first row in view and stops below the lower edge of both the old and the
    // new band.
    for (QModelIndex index = indexAt(QPoint(0, 0)); index.isValid(); index = indexBelow(index)) {
        const QRect itemRect = visualRect(index);
        const QRect row = ContentRect(QRect(0, itemRect.top(), viewport()->width(), itemRect.height()));
        if (row.top() > std::max(before.bottom(), after.bottom()) + 1)
            break;
        CWorkspaceItem* item = CBatchTreeModel::ItemOf(index);
        const bool wasIn = RectsTouch(row, before);
        const bool isIn = RectsTouch(row, after);
        // Without Ctrl, entering rows end up selected and leaving rows deselected. With Ctrl each
        // crossing flips the row: a selected one is deselected on entering and selected again on
        // leaving. Rows that stay inside or outside are not touched.
        if ((wasIn && !isIn && (item->IsSelected() || ctrl)) || (isIn && !wasIn && (!item->IsSelected() || ctrl)))
            toggled.Add(item);
    }
    if (!toggled.IsEmpty()) {
        // The rows go over in one call, so the workspace sees one change per move.
        m_workspace.ToggleSelection(toggled);
        if (m_workspace.GetSelectionCount() == 0 && m_workspace.GetActiveBatch())
            m_workspace.SetActiveBatch(nullptr);
    }
    // The widget is a child of the viewport, so the scroll offset is taken off again.
    m_bandWidget->setGeometry(after.translated(-horizontalOffset(), -verticalOffset()));
    m_bandWidget->show();
}

void CBatchTreeView::EndRubberBand()
{
    // Callers need not know whether a band is open.
    if (!m_bandOpen)
        return;
    m_bandWidget->hide();
    const QPoint corner = m_bandEnd - QPoint(horizontalOffset(), verticalOffset());
    m_bandOpen = false;
    // The focus goes to the row under the corner where the drawing ended.
    if (CWorkspaceItem* item = CBatchTreeModel::ItemOf(indexAt(corner))) {
        ScrollToItem(item);
        SetFocusItem(item);
    }
    viewport()->update();
}

void CBatchTreeView::StartDrag()
{
    WorkspaceDrops::RunItemDrag(this, m_workspace);
}

void CBatchTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    WorkspaceDrops::DragEnter(m_dropTarget, &m_workspace, event);
}

void CBatchTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    if (WorkspaceDrops::DragMove(m_dropTarget, event))
        startAutoScroll();
}

void CBatchTreeView::dragLeaveEvent(QDragLeaveEvent*)
{
    stopAutoScroll();
    WorkspaceDrops::DragLeave(m_dropTarget);
}

void CBatchTreeView::dropEvent(QDropEvent* event)
{
    // The base handler, which would stop the scrolling, is not called.
    stopAutoScroll();
    WorkspaceDrops::Drop(m_dropTarget, &m_workspace, IsDragOver(), event);
}

// Finds the place for a drop at the point, repaints the marker if it moved and returns whether
// there is such a place. The tree must have at least one row.
bool CBatchTreeView::TrackDropPosition(const QPoint& point)
{
    PY_ASSERT(m_model->rowCount() > 0);
    const QModelIndex index = indexAt(point);
    CWorkspaceItem* hit = CBatchTreeModel::ItemOf(index);
    // In a row 18 high that starts at 36 the centre is 44: a point at 43 lies in the upper half,
    // one at 44 in the lower.
    const bool upper = hit && point.y() < visualRect(index).center().y();
    const bool documents = m_workspace.IsDragInProgress() && m_workspace.GetSelectionType() == ItemType::Document;
    CDropPlace place = FindDropPlace(*this, hit, upper, documents);
    // A refused place is emptied, which removes the marker and makes the result false.
    if (place.Item && IsDropRefused(place.Item, GetApplicationShell().AreBatchTypesLocked()))
        place = {};
    // Drag moves arrive in quick succession; only a changed place is worth a repaint.
    if (place.Item != m_dropPlace.Item || place.Position != m_dropPlace.Position) {
        m_dropPlace = place;
        viewport()->update();
    }
    return m_dropPlace.Item != nullptr;
}

void CBatchTreeView::ClearDropPosition()
{
    if (!m_dropPlace.Item)
        return;
    m_dropPlace = {};
    viewport()->update();
}

void CBatchTreeView::GetDropPosition(CWorkspaceItem*& item, bool& asFirstChild)
{
    // The target is taken from the marked place before an entry is toggled, as that may move focus
    // and selection.
    const CDropTargetPosition position = ResolveDropPlace(*this, m_dropPlace);
    item = position.Target;
    asFirstChild = position.AsFirstChild;
    if (position.Expand)
        ExpandEntry(position.Expand, Expand::Toggle);
}

void CBatchTreeView::EditFocusItemLabel()
{
    PY_ASSERT(m_focusItem &&
              (m_focusItem->GetType() == ItemType::Batch || m_focusItem->GetType() == ItemType::Document));
    edit(m_model->IndexOf(m_focusItem));
}

void CBatchTreeView::OnRenameTimer()
{
    CWorkspaceItem* item = m_pendingRename;
    // Taken over and cleared first, so one click opens at most one editor.
    m_pendingRename = nullptr;
    if (!item || IsRenaming())
        return;
    // Selection and focus may have changed since the click, so the conditions are tested again.
    if (item->IsSelected() && item == m_focusItem && hasFocus() && CanRenameFocusItem())
        edit(m_model->IndexOf(item));
}

void CBatchTreeView::CommitRename()
{
    if (!IsRenaming())
        return;
    const QList<QLineEdit*> editors = viewport()->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
    // The line edits made by the delegate are direct children of the viewport. Committing leads
    // through setModelData to FinishRename; only then is the editor closed, and NoHint opens no
    // other.
    for (QLineEdit* editor : editors) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void CBatchTreeView::FinishRename(CWorkspaceItem* item, const QString& typed)
{
    // This runs inside Qt's event handling, which exceptions must not cross. A rename that returns
    // a text is reported with it; an empty one means nothing to report.
    try {
        const CUnicodeString message = RenameTreeItem(item, typed);
        if (!message.isEmpty())
            Warning(message);
    } catch (const CException& exception) {
        Warning(exception);
    }
}
