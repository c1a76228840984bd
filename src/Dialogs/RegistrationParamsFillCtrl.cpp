/*
 * Shows parameters with fixed names and lets only the values of rows that are not read-only be
 * edited. Clicks, F2 and the editor's movement keys lead to BeginEdit, each after its own
 * read-only check, because BeginEdit makes none. CheckRequiredValues is the last step before the
 * values are used: it returns normally or leaves by an exception.
 */
#include "Dialogs/RegistrationParamsFillCtrl.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Shell/RegParamsRules.h"

#include <QHeaderView>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace
{
constexpr int NameColumn = 0;
constexpr int ValueColumn = 1;
} // namespace

CRegistrationParamsFillCtrl::CRegistrationParamsFillCtrl(QPlainTextEdit* linkedEdit, QWidget* parent)
    : CRegistrationParamsListCtrl({Messages::Text(u"MSG_PY_COL_NAME"_s), Messages::Text(u"MSG_PY_COL_VALUE"_s)},
                                  ValueColumn, linkedEdit, parent)
{
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

void CRegistrationParamsFillCtrl::ShowRow(int32_t row)
{
    const CRegistrationParam& param = ParamOfRow(row);
    item(row, NameColumn)->setText(RegParamListName(param));
    item(row, ValueColumn)->setText(param.Value);
    // Nothing resets the colour for other rows, which works because filling the list gives each
    // row new items.
    if (param.IsReadOnly) {
        const QBrush dimmed = palette().brush(QPalette::Disabled, QPalette::Text);
        item(row, NameColumn)->setForeground(dimmed);
        item(row, ValueColumn)->setForeground(dimmed);
    }
}

void CRegistrationParamsFillCtrl::MoveToNextEditableRow(bool forward)
{
    if (GetEditedRow() < 0 || rowCount() < 2)
        return;
    // Rows show the parameters in their order.
    const int32_t next = NextEditableRow(m_params, GetEditedRow(), forward);
    // With no other row to go to, the current editor stays open and nothing is stored yet.
    if (next < 0)
        return;
    EndEdit(false);
    BeginEdit(next);
}

void CRegistrationParamsFillCtrl::CheckRequiredValues()
{
    // Text still in an open editor has to be stored first, or the check would see the old value.
    EndEdit(false);
    const int32_t missing = FindMissingRequiredValue(m_params);
    if (missing < 0)
        return;
    Warning(Messages::Format(u"MSG_PY_EMPTY_REQUIRED_REGPARAM"_s, {m_params[missing].Name}));
    // The parameter index serves as the row number, since rows are filled in parameter order. The
    // editor is opened before the throw, so it is still there once the caller has dealt with the
    // exception.
    if (!m_params[missing].IsReadOnly)
        BeginEdit(missing);
    ThrowUserCancel();
}

void CRegistrationParamsFillCtrl::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    EndEdit(false);
    const QModelIndex index = indexAt(event->position().toPoint());
    QTableWidget::mousePressEvent(event);
    if (!index.isValid() || index.column() != ValueColumn || event->button() != Qt::LeftButton ||
        ParamOfRow(index.row()).IsReadOnly)
        return;
    BeginEdit(index.row());
    if (QLineEdit* edit = GetInPlaceEdit())
        edit->setCursorPosition(edit->cursorPositionAt(edit->mapFrom(viewport(), event->position().toPoint())));
}

void CRegistrationParamsFillCtrl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F2) {
        const int32_t row = SelectedRow();
        if (row >= 0 && !ParamOfRow(row).IsReadOnly)
            BeginEdit(row);
    }
    QTableWidget::keyPressEvent(event);
}
