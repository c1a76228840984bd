/*
 * Holds a working copy of the parameters, shows them as table rows and runs at most one in-place
 * editor at a time. BeginCellEdit closes an earlier edit, then places a text field or drop-down
 * over the cell; EndEdit takes the text back, lets the subclass judge it and redraws the row. The
 * edited row and column are the shared state: the delegate paints by them, and a row of -1 means
 * that no edit is open. Selection changes run SyncLinkedEdit, which carries comments between the
 * box and the copy.
 */
#include "Dialogs/RegistrationParamsListCtrl.h"

#include "Platform/Objects/Exceptions.h"
#include "Workspace/Items/ItemNames.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyledItemDelegate>

#include <algorithm>

namespace
{
// The narrowest a column may be dragged.
constexpr int MinimumColumnWidth = 28;
// Set on the value cells of parameters with a list of allowed values.
constexpr int DropDownRole = Qt::UserRole + 1;

// The cells as the lists draw them: a selected row is highlighted across all its cells, locked flags
// included, except the cell under an open editor, which stays plain; flags are check boxes in the middle of
// their cells, inactive when locked; value cells of list parameters end in a drop-down button, pressed while
// the list of values is open.
class CParamCellDelegate : public QStyledItemDelegate
{
public:
    explicit CParamCellDelegate(CRegistrationParamsListCtrl& list) : QStyledItemDelegate(&list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool edited = index.row() == m_list.GetEditedRow() && index.column() == m_list.GetEditedColumn();
        QStyleOptionViewItem cell = option;
        // The selection is read from the first cell because Qt does not report a disabled item,
        // such as a locked flag, as selected.
        if (m_list.selectionModel()->isSelected(index.siblingAtColumn(0)) && !edited)
            cell.state |= QStyle::State_Selected;
        else
            cell.state &= ~QStyle::State_Selected;
        // The view has already highlighted the whole selected row.
        if (edited)
            painter->fillRect(option.rect, option.palette.brush(QPalette::Base));
        // A locked flag's cell would otherwise get a disabled background and break the highlight
        // across the row; its check box gets its own enabled state below.
        if (m_list.isEnabled())
            cell.state |= QStyle::State_Enabled;
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        const QVariant check = index.data(Qt::CheckStateRole);
        // Only cells given a check state in ShowRow have this data, which is how flag cells are
        // told from text cells.
        if (check.isValid()) {
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, option.widget);
            QStyleOptionViewItem box = cell;
            box.rect = QRect(0, 0, style->pixelMetric(QStyle::PM_IndicatorWidth, &box, option.widget),
                             style->pixelMetric(QStyle::PM_IndicatorHeight, &box, option.widget));
            box.rect.moveCenter(option.rect.center());
            box.state = box.state & ~(QStyle::State_On | QStyle::State_Off | QStyle::State_Enabled);
            box.state |= check.value<Qt::CheckState>() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
            if (m_list.isEnabled() && index.flags() & Qt::ItemIsEnabled)
                box.state |= QStyle::State_Enabled;
            style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, option.widget);
            return;
        }
        if (!index.data(DropDownRole).toBool()) {
            QStyledItemDelegate::paint(painter, cell, index);
            return;
        }
        // The button is a square based on the row height. At 22 pixels the text gives up 22 on the
        // right, the button is 20 by 20, and the arrow, inset by 22 / 4 = 5 on each side, is 10 by
        // 10.
        const int side = option.rect.height();
        QStyleOptionViewItem text = cell;
        text.rect.setRight(option.rect.right() - side);
        QStyledItemDelegate::paint(painter, text, index);
        QStyleOptionButton button;
        button.initFrom(option.widget);
        button.rect = QRect(option.rect.right() - side + 1, option.rect.top() + 1, side - 2, side - 2);
        button.state = QStyle::State_Raised;
        if (m_list.isEnabled())
            button.state |= QStyle::State_Enabled;
        if (edited && m_list.GetValuesList())
            button.state = (button.state & ~QStyle::State_Raised) | QStyle::State_Sunken;
        style->drawControl(QStyle::CE_PushButtonBevel, &button, painter, option.widget);
        QStyleOption arrow = button;
        arrow.rect = button.rect.adjusted(side / 4, side / 4, -side / 4, -side / 4);
        style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, option.widget);
    }

private:
    const CRegistrationParamsListCtrl& m_list;
};
} // namespace

int RegistrationParamsRowHeight(const QWidget& list)
{
    return std::max(22, list.fontMetrics().height() + 4);
}

CRegistrationParamsListCtrl::CRegistrationParamsListCtrl(const QStringList& headers, int valueColumn,
                                                         QPlainTextEdit* linkedEdit, QWidget* parent)
    : QTableWidget(0, int(headers.size()), parent), m_valueColumn(valueColumn), m_linkedEdit(linkedEdit)
{
    setHorizontalHeaderLabels(headers);
    horizontalHeader()->setMinimumSectionSize(MinimumColumnWidth);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(RegistrationParamsRowHeight(*this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt's own cell editors are switched off, so editing starts only through BeginCellEdit.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setItemDelegate(new CParamCellDelegate(*this));
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SyncLinkedEdit(); });
    // The editor's geometry is set once on opening and would no longer fit the cell after a column
    // is resized.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { EndEdit(false); });
}

void CRegistrationParamsListCtrl::SetParams(const CRegistrationParams& params)
{
    // Cancelled, not stored: the open text belongs to the parameters about to be replaced.
    EndEdit(true);
    m_params = params;
    // Must be reset before the rows are filled, or the next sync would write the old comment into
    // one of the new parameters.
    m_linkedRow = -1;
    if (m_linkedEdit)
        m_linkedEdit->clear();
    FillRows();
}

// Gives the table a new item, which it then owns. The first cell carries the parameter index that
// ParamIndex reads back, so each row needs its first item before ShowRow is called.
QTableWidgetItem* CRegistrationParamsListCtrl::CellItem(int32_t row, int column)
{
    auto* cell = new QTableWidgetItem;
    if (column == 0)
        cell->setData(Qt::UserRole, row);
    if (column == m_valueColumn)
        cell->setData(DropDownRole, m_params[row].Type == RegistrationParamType::DropdownList);
    setItem(row, column, cell);
    return cell;
}

void CRegistrationParamsListCtrl::FillRows()
{
    // Keeps selection changes from running SyncLinkedEdit while rows are only half built; one sync
    // follows when they are complete. An empty list selects nothing and leaves the comment box
    // empty.
    QSignalBlocker blocker(selectionModel());
    clearContents();
    setRowCount(m_params.GetSize());
    for (int32_t i = 0; i < m_params.GetSize(); ++i) {
        for (int column = 0; column < columnCount(); ++column)
            CellItem(i, column);
        ShowRow(i);
    }
    if (rowCount() > 0)
        SelectOnlyRow(0);
    blocker.unblock();
    SyncLinkedEdit();
}

int32_t CRegistrationParamsListCtrl::ParamIndex(int32_t row) const
{
    PY_ASSERT(row >= 0 && row < rowCount());
    const int32_t index = item(row, 0)->data(Qt::UserRole).toInt();
    PY_ASSERT(index >= 0 && index < m_params.GetSize());
    return index;
}

void CRegistrationParamsListCtrl::SelectOnlyRow(int32_t row)
{
    selectionModel()->setCurrentIndex(model()->index(row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int32_t CRegistrationParamsListCtrl::SelectedRow() const
{
    // None selected and several selected both give -1, so callers can treat the result as the one
    // row to act on.
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.size() == 1 ? rows[0].row() : -1;
}

std::vector<int32_t> CRegistrationParamsListCtrl::GetSelectedParams() const
{
    QModelIndexList rows = selectionModel()->selectedRows();
    // Qt promises no order for the selected rows; model indexes compare by row first, so this puts
    // them in row order.
    std::sort(rows.begin(), rows.end());
    std::vector<int32_t> indexes;
    indexes.reserve(rows.size());
    for (const QModelIndex& row : rows)
        indexes.push_back(ParamIndex(row.row()));
    return indexes;
}

void CRegistrationParamsListCtrl::SyncLinkedEdit()
{
    if (!m_linkedEdit)
        return;
    // Despite its name, m_linkedRow holds a parameter index. Going from parameter 0 to 2 stores
    // the box in comment 0, then loads comment 2. Text typed since the last sync is not yet in
    // m_params, so it takes another sync before GetParams shows it. A read-only box is never
    // written back.
    if (m_linkedRow >= 0 && m_linkedRow < m_params.GetSize() && !m_linkedEdit->isReadOnly())
        m_params[m_linkedRow].Comment = m_linkedEdit->toPlainText();
    // Cleared first, so that an empty box shown for no or several selected rows is not later
    // stored as somebody's comment.
    m_linkedRow = -1;
    const int32_t row = SelectedRow();
    if (row >= 0) {
        m_linkedRow = ParamIndex(row);
        m_linkedEdit->setPlainText(m_params[m_linkedRow].Comment);
    } else {
        m_linkedEdit->clear();
    }
}

QLineEdit* CRegistrationParamsListCtrl::GetInPlaceEdit() const
{
    return m_edit && !m_edit->isHidden() ? m_edit.data() : nullptr;
}

QListWidget* CRegistrationParamsListCtrl::GetValuesList() const
{
    return m_valuesList && !m_valuesList->isHidden() ? m_valuesList.data() : nullptr;
}

void CRegistrationParamsListCtrl::BeginCellEdit(int32_t row, int column)
{
    PY_ASSERT(row >= 0 && row < rowCount());
    EndEdit(false);
    // Scrolling comes before the cell is measured, because it moves the cell. It also calls
    // EndEdit, which does nothing here as no edited row is set yet.
    scrollTo(model()->index(row, column));
    // A row that is already selected keeps the selection as it is, so editing one of several
    // selected rows does not drop the others.
    if (!selectionModel()->isRowSelected(row, {}))
        SelectOnlyRow(row);
    m_editedColumn = column;
    if (column == m_valueColumn && ParamOfRow(row).Type == RegistrationParamType::DropdownList) {
        OpenValuesList(row);
        return;
    }
    const QRect cell = visualRect(model()->index(row, column));
    m_edit = new CRegistrationParamEdit(*this, viewport());
    m_edit->setMaxLength(MaxRegistrationValueLength);
    m_edit->setFont(font());
    m_edit->setText(item(row, column)->text());
    m_edit->setGeometry(cell.adjusted(2, 1, 0, -1));
    // From here on EndEdit regards the edit as open, so this is set before the editor is shown and
    // can lose the focus.
    m_editedRow = row;
    viewport()->update();
    m_edit->show();
    m_edit->setFocus(Qt::OtherFocusReason);
}

void CRegistrationParamsListCtrl::OpenValuesList(int32_t row)
{
    const CRegistrationParam& param = ParamOfRow(row);
    m_valuesList = new CRegistrationParamValuesList(*this, this);
    m_valuesList->setFont(font());
    // The empty row lets the operator clear the value, and guarantees that the list has a last row
    // to measure.
    m_valuesList->addItem(QString());
    for (const CUnicodeString& value : param.PossibleValues)
        m_valuesList->addItem(value);
    const QRect cell = visualRect(model()->index(row, m_valueColumn));
    // A popup is a window of its own and is placed in screen coordinates, not in those of the
    // viewport.
    const QPoint below = viewport()->mapToGlobal(cell.bottomLeft() + QPoint(1, 1));
    const int width = std::max(cell.width() - 2, MinimumColumnWidth);
    const QRect screen = this->screen()->geometry();
    const int rowHeight = std::max(m_valuesList->sizeHintForRow(m_valuesList->count() - 1), 16);
    // Every row in sight, the empty first one included, but never more than a third of the screen.
    const int height =
        std::min(rowHeight * m_valuesList->count() + 2 * m_valuesList->frameWidth(), screen.height() / 3);
    QPoint topLeft = below;
    // Opens above the cell when there is no room below. A list 110 high starting at y 1000 would
    // reach 1110, so with a screen bottom of 1079 it is placed 110 above the cell's top.
    if (topLeft.y() + height > screen.bottom())
        topLeft.setY(viewport()->mapToGlobal(cell.topLeft()).y() - height);
    m_valuesList->setGeometry(QRect(topLeft, QSize(width, height)));
    const QList<QListWidgetItem*> matches = m_valuesList->findItems(param.Value, Qt::MatchExactly);
    // A value that is not among the possible ones starts on the empty row.
    QListWidgetItem* current = matches.isEmpty() ? m_valuesList->item(0) : matches[0];
    m_valuesList->setCurrentItem(current);
    m_valuesList->scrollToItem(current);
    m_editedRow = row;
    m_valuesList->show();
    m_valuesList->setFocus(Qt::PopupFocusReason);
    viewport()->update();
}

// Closes the editor in a fixed order: forget the position, read the text, hide the editor, then
// store. Without an open edit it does nothing, so callers need not check first.
void CRegistrationParamsListCtrl::EndEdit(bool cancel)
{
    // Hiding an editor makes it lose the focus or send a hide event, and both call EndEdit(false).
    // The flag stops that inner call, which also keeps a cancelled text from being stored after
    // all.
    if (m_endingEdit || m_editedRow < 0)
        return;
    m_endingEdit = true;
    const int32_t row = m_editedRow;
    const int column = m_editedColumn;
    m_editedRow = -1;
    m_editedColumn = -1;
    CUnicodeString text;
    bool store = false;
    if (m_edit) {
        store = !cancel;
        text = m_edit->text();
        CRegistrationParamEdit* edit = m_edit;
        m_edit = nullptr;
        edit->hide();
        // Deleted later because this call often comes from one of the editor's own event handlers,
        // which still has to return.
        edit->deleteLater();
    } else if (m_valuesList) {
        store = !cancel && m_valuesList->currentItem();
        if (store)
            text = m_valuesList->currentItem()->text();
        CRegistrationParamValuesList* list = m_valuesList;
        m_valuesList = nullptr;
        list->hide();
        list->deleteLater();
    }
    if (store && row < rowCount()) {
        const int32_t index = ParamIndex(row);
        CUnicodeString& target = column == m_valueColumn ? m_params[index].Value : m_params[index].Name;
        // A refused text is dropped without a word; the old one stays.
        if (text != target && AcceptText(index, column, text)) {
            target = text;
            ShowRow(row);
        }
    }
    viewport()->update();
    // The list takes the focus back only if it was in the list or nowhere; an operator who clicked
    // into another field stays there.
    if (hasFocus() || !QApplication::focusWidget() || isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    m_endingEdit = false;
}

void CRegistrationParamsListCtrl::resizeEvent(QResizeEvent* event)
{
    // The edit is ended before the layout moves, since the editor would not follow its cell.
    EndEdit(false);
    QTableWidget::resizeEvent(event);
}

void CRegistrationParamsListCtrl::scrollContentsBy(int dx, int dy)
{
    EndEdit(false);
    QTableWidget::scrollContentsBy(dx, dy);
}
