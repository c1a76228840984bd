#pragma once

#include <QStyledItemDelegate>

class CBatchTreeView;

// Paints the batch tree's entries: the active batch's frame across the row, the icon, the selected label,
// the focus frame, the text and the drop marker; and edits the names of batches and documents.
class CBatchTreeDelegate : public QStyledItemDelegate
{
public:
    explicit CBatchTreeDelegate(CBatchTreeView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    CBatchTreeView* m_view;
};

// The colours of the tree.
namespace BatchTreeColour
{
inline constexpr unsigned ActiveFramePen = 0x6AA1B6; // RGB
inline constexpr unsigned ActiveFrameFill = 0xD7DBDF;
inline constexpr unsigned SelectedLabel = 0xC3C7CB;
} // namespace BatchTreeColour
