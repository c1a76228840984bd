/*
 * Lets several parameters be declared in one table, with names and values typed in place and flags
 * toggled by click or key. Mouse and keyboard handlers pick a cell and hand it to BeginCellEdit or
 * ToggleFlag; the base class runs the editor and asks AcceptText before it stores a text. Flags
 * bypass that path: they are changed in the parameter at once and the row is drawn again from it.
 * The cell an edit moves to has to be worked out before EndEdit, which forgets the edited
 * position.
 */
#include "Dialogs/RegistrationParamsEditCtrl.h"

#include "Platform/Objects/Messages.h"
#include "Shell/RegParamsRules.h"

#include <QHeaderView>
#include <QKeyEvent>

using namespace Qt::StringLiterals;
using namespace RegParamColumn;

CRegistrationParamsEditCtrl::CRegistrationParamsEditCtrl(QPlainTextEdit* linkedEdit, QWidget* parent)
    : CRegistrationParamsListCtrl({Messages::Text(u"MSG_PY_COL_NAME"_s), Messages::Text(u"MSG_PY_COL_REQUIRED"_s),
                                   Messages::Text(u"MSG_PY_COL_READONLY"_s), Messages::Text(u"MSG_PY_COL_VALUE"_s)},
                                  Value, linkedEdit, parent)
{
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(true);
    // Several parameters are deleted at once.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void CRegistrationParamsEditCtrl::ShowRow(int32_t row)
{
    const CRegistrationParam& param = ParamOfRow(row);
    item(row, Name)->setText(param.Name);
    item(row, Value)->setText(param.Value);
    for (const int column : {Required, ReadOnly}) {
        QTableWidgetItem* flag = item(row, column);
        flag->setCheckState((column == Required ? param.IsRequired : param.IsReadOnly) ? Qt::Checked : Qt::Unchecked);
        // A locked flag is drawn inactive; the list toggles flags itself.
        flag->setFlags(IsRegParamFlagLocked(param, column) ? Qt::ItemIsSelectable
                                                           : Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
}

bool CRegistrationParamsEditCtrl::AcceptText(int32_t index, int column, const CUnicodeString& text) const
{
    // A name is judged against the whole list, a value only against the parameter it belongs to.
    return column == Name ? IsRegParamNameAcceptable(m_params, text) : IsRegParamValueAcceptable(m_params[index], text);
}

void CRegistrationParamsEditCtrl::SelectParam(int32_t index)
{
    for (int32_t row = 0; row < rowCount(); ++row) {
        if (ParamIndex(row) == index) {
            SelectOnlyRow(row);
            return;
        }
    }
    clearSelection();
}

void CRegistrationParamsEditCtrl::ToggleFlag(int32_t row, int column)
{
    CRegistrationParam& param = ParamOfRow(row);
    // Clicks and the Space key both come through here, so this one check keeps locked flags
    // unchanged.
    if (IsRegParamFlagLocked(param, column))
        return;
    bool& flag = column == Required ? param.IsRequired : param.IsReadOnly;
    flag = !flag;
    ShowRow(row);
    // The other flag may have become locked or free.
    for (int32_t other = 0; other < rowCount(); ++other)
        if (other != row && ParamIndex(other) == ParamIndex(row))
            ShowRow(other);
}

void CRegistrationParamsEditCtrl::MoveEditToNextCell(bool forward)
{
    if (GetEditedRow() < 0)
        return;
    // Taken while the edited row and column are still known; EndEdit sets both to -1.
    const CRegParamCell next = NextRegParamCell({GetEditedRow(), GetEditedColumn()}, rowCount(), forward);
    EndEdit(false);
    BeginCellEdit(next.row, next.column);
}

void CRegistrationParamsEditCtrl::MoveEditToNextRow(bool down)
{
    if (GetEditedRow() < 0 || rowCount() < 2)
        return;
    const int column = GetEditedColumn();
    // Wraps at both ends without going negative: with 4 rows, Up from row 0 gives (0 + 3) % 4 = 3
    // and Down from row 3 gives 4 % 4 = 0.
    const int32_t row = (GetEditedRow() + (down ? 1 : rowCount() - 1)) % rowCount();
    EndEdit(false);
    BeginCellEdit(row, column);
}

void CRegistrationParamsEditCtrl::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    // Stores the open edit before the click changes the selection or opens another editor.
    EndEdit(false);
    const QModelIndex index = indexAt(event->position().toPoint());
    QTableWidget::mousePressEvent(event);
    // Ctrl and Shift clicks only change the selection.
    if (!index.isValid() || event->button() != Qt::LeftButton ||
        event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))
        return;
    if (index.column() == Required || index.column() == ReadOnly) {
        ToggleFlag(index.row(), index.column());
        return;
    }
    BeginCellEdit(index.row(), index.column());
    // Null when the click opened a drop-down; otherwise the caret goes to the character under the
    // mouse.
    if (QLineEdit* edit = GetInPlaceEdit())
        edit->setCursorPosition(edit->cursorPositionAt(edit->mapFrom(viewport(), event->position().toPoint())));
}

void CRegistrationParamsEditCtrl::keyPressEvent(QKeyEvent* event)
{
    // This is -1 when no row or several rows are selected, so F2 and Space then get the table's
    // ordinary handling.
    const int32_t row = SelectedRow();
    if (row >= 0) {
        if (event->key() == Qt::Key_F2) {
            BeginCellEdit(row, Name);
            return;
        }
        if (event->key() == Qt::Key_Space) {
            ToggleFlag(row, event->modifiers() & Qt::ShiftModifier ? ReadOnly : Required);
            return;
        }
    }
    QTableWidget::keyPressEvent(event);
}

void CRegistrationParamsEditCtrl::resizeEvent(QResizeEvent* event)
{
    CRegistrationParamsListCtrl::resizeEvent(event);
    // Name and value take a third of the width each, the flags a sixth.
    const int width = viewport()->width();
    // The value column has no width of its own here, as the stretched last section takes the rest:
    // 600 pixels give 200, 100, 100 and 200.
    setColumnWidth(Name, width / 3);
    setColumnWidth(Required, width / 6);
    setColumnWidth(ReadOnly, width / 6);
}
