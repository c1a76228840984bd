/*
 * Draws the tree's rows entirely by itself and supplies the line edit for renaming. Selection,
 * active batch, focus and drop place are read afresh from the workspace and the view at each
 * painting, so a change of theirs shows only after the viewport is repainted. An edit runs from
 * createEditor through updateEditorGeometry to setModelData, which hands the typed text to the
 * view and not to the model.
 */
#include "Frame/BatchTreeDelegate.h"

#include "Frame/BatchTreeIcons.h"
#include "Frame/BatchTreeView.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

#include <QLineEdit>
#include <QPainter>

namespace
{
constexpr int IconGap = 3;
constexpr int LabelLeft = 2;
constexpr int LabelRight = 5;
} // namespace

CBatchTreeDelegate::CBatchTreeDelegate(CBatchTreeView* view) : QStyledItemDelegate(view), m_view(view)
{
}

QSize CBatchTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    // A text 50 pixels wide gives 16 + 3 + 50 + 2 + 5 = 76. The height depends on the font alone,
    // which the view's uniform row heights rely on.
    return {BatchTreeIconWidth + IconGap + option.fontMetrics.horizontalAdvance(text) + LabelLeft + LabelRight,
            std::max(BatchTreeIconHeight + 3, option.fontMetrics.height() + 3)};
}

void CBatchTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    CWorkspaceItem* item = CBatchTreeModel::ItemOf(index);
    if (!item)
        return;
    CWorkspace& workspace = m_view->GetWorkspaceRef();
    const QString text = index.data(Qt::DisplayRole).toString();
    const int width = option.fontMetrics.horizontalAdvance(text);
    QRect row = option.rect;
    // The view paints its rows with one painter, so pen, brush, font and hints set here must not
    // reach the next row.
    painter->save();
    const bool active = item->GetType() == ItemType::Batch && workspace.GetActiveBatch() == item;
    if (active) {
        // The frame runs to the row's end, or five pixels past a text wider than the row.
        const int right = std::max(m_view->viewport()->width() - 1, row.left() + 27 + width);
        const QRect frame(QPoint(row.left() - 1, row.top()), QPoint(right, row.bottom()));
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QColor::fromRgb(BatchTreeColour::ActiveFramePen));
        painter->setBrush(QColor::fromRgb(BatchTreeColour::ActiveFrameFill));
        // The first division is a whole-number one: a row 20 high gives 6 and so a radius of 3.
        const qreal radius = row.height() / 3 / 2.0;
        // Half a pixel inwards puts the one-pixel pen on pixel centres, which keeps the
        // antialiased edge sharp.
        painter->drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter->setRenderHint(QPainter::Antialiasing, false);
    }
    const int iconTop = row.top() + std::max(0, (row.height() - BatchTreeIconHeight) / 2);
    painter->drawPixmap(
        row.left(), iconTop,
        GetBatchTreeIconCell(index.data(CBatchTreeModel::IconRole).toInt(),
                             item->GetType() != ItemType::Batch && item->GetClipboardMark() == ClipboardMark::Cut));
    // While the line edit lies over the label, neither text nor selection is painted beneath it.
    // Pages have no editor and are always painted.
    const bool editing = m_view->IsRenaming() && m_view->GetFocusItem() == item && item->GetType() != ItemType::Page;
    QRect label(row.left() + BatchTreeIconWidth + IconGap, row.top(), width + LabelLeft + LabelRight, row.height());
    const QRect textRect(label.left() + LabelLeft, row.top() + 1, label.width() - LabelLeft, row.height() - 1);
    if (!editing) {
        // Within the active batch's frame the fill shrinks by a pixel on each side, so that it
        // leaves the frame's line visible.
        const QRect fill = active ? label.adjusted(1, 1, -1, -1) : label;
        if (item->IsSelected())
            painter->fillRect(fill, QColor::fromRgb(BatchTreeColour::SelectedLabel));
        if (!m_view->IsRubberBandOpen() && m_view->hasFocus() && m_view->GetFocusItem() == item) {
            painter->setPen(QPen(Qt::black, 1, Qt::DotLine));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(fill.adjusted(0, 0, -1, -1));
        }
        painter->setPen(Qt::black);
        painter->setFont(option.font);
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
    }
    const CDropPlace& drop = m_view->GetDropPlace();
    if (drop.Item == item) {
        const int indent = m_view->indentation();
        // The marker's left end tells the level of the drop. With an indentation of 20 and the
        // text at 100 it starts at 80 for After, at 60 for AfterParent and at 100 otherwise.
        const int x0 = textRect.left() - (drop.Position == DropPosition::After         ? indent
                                          : drop.Position == DropPosition::AfterParent ? 2 * indent
                                                                                       : 0);
        painter->setPen(Qt::black);
        painter->drawLine(x0, row.bottom(), label.right(), row.bottom());
    }
    painter->restore();
}

QWidget* CBatchTreeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    CWorkspaceItem* item = CBatchTreeModel::ItemOf(index);
    // Without an editor Qt starts no editing, so pages cannot be renamed even if edit() is called
    // on them.
    if (!item || (item->GetType() != ItemType::Batch && item->GetType() != ItemType::Document))
        return nullptr;
    auto* editor = new QLineEdit(parent);
    QPalette colours = editor->palette();
    colours.setColor(QPalette::Base, item->GetType() == ItemType::Batch
                                         ? QColor::fromRgb(BatchTreeColour::ActiveFrameFill)
                                         : QColor(Qt::white));
    colours.setColor(QPalette::Text, Qt::black);
    editor->setPalette(colours);
    editor->setFrame(true);
    return editor;
}

void CBatchTreeDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const
{
    QRect rect = option.rect;
    // Moving the left edge narrows the rectangle: a row 100 wide leaves 81 beside the icon, which
    // the next line widens to 120.
    rect.setLeft(rect.left() + BatchTreeIconWidth + IconGap);
    rect.setWidth(std::max(rect.width(), 120));
    editor->setGeometry(rect);
}

void CBatchTreeDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    // The cast holds because createEditor makes nothing but line edits.
    if (CWorkspaceItem* item = CBatchTreeModel::ItemOf(index))
        m_view->FinishRename(item, static_cast<QLineEdit*>(editor)->text());
}
