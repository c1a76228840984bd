/*
 * Shows registration values in a plain two-column table that uses Qt's own cell editors instead of
 * the in-place editors of the other lists. SetParams keeps a copy and builds the rows; GetParams
 * writes the cell texts back into that copy by row number, so rows must stay in parameter order.
 * FindMissingRequiredValue gives a row that can be passed to EditValue.
 */
#include "Dialogs/RegistrationValuesTable.h"

#include "Dialogs/RegistrationParamsListCtrl.h"
#include "Platform/Objects/Messages.h"

#include <QHeaderView>

using namespace Qt::StringLiterals;

CRegistrationValuesTable::CRegistrationValuesTable(QWidget* parent) : QTableWidget(parent)
{
    setColumnCount(2);
    setHorizontalHeaderLabels(
        {Messages::Text(u"MSG_PY_REG_PARAM_NAME_COL"_s), Messages::Text(u"MSG_PY_REG_PARAM_VALUE_COL"_s)});
    // Name and value take half the width each; a row is one line high.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(RegistrationParamsRowHeight(*this));
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::AllEditTriggers);
}

void CRegistrationValuesTable::SetParams(const CRegistrationParams& params)
{
    if (state() == QAbstractItemView::EditingState)
        commitData(indexWidget(currentIndex()));
    m_params = params;
    setRowCount(0);
    setRowCount(params.GetSize());
    for (int32_t row = 0; row < params.GetSize(); ++row) {
        const CRegistrationParam& param = params[row];
        // The star exists only in the cell text; the name in m_params stays as it was, and
        // GetParams reads back values alone.
        auto* name = new QTableWidgetItem(param.IsRequired ? param.Name + u" *"_s : param.Name);
        name->setFlags(Qt::ItemIsEnabled);
        setItem(row, 0, name);
        auto* value = new QTableWidgetItem(param.Value);
        // A read-only value can be neither selected nor edited.
        value->setFlags(param.IsReadOnly ? Qt::ItemIsEnabled
                                         : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        setItem(row, 1, value);
    }
}

CRegistrationParams CRegistrationValuesTable::GetParams()
{
    // An edit still open counts.
    if (QWidget* editor = indexWidget(currentIndex()))
        commitData(editor);
    for (int32_t row = 0; row < m_params.GetSize() && row < rowCount(); ++row)
        m_params[row].Value = item(row, 1)->text();
    return m_params;
}

int CRegistrationValuesTable::FindMissingRequiredValue()
{
    const CRegistrationParams params = GetParams();
    for (int32_t row = 0; row < params.GetSize(); ++row) {
        // Blanks alone count as empty, and read-only parameters are passed over because the
        // operator could not fill them in.
        if (params[row].IsRequired && !params[row].IsReadOnly && params[row].Value.trimmed().isEmpty())
            return row;
    }
    return -1;
}

void CRegistrationValuesTable::EditValue(int row)
{
    setFocus();
    // The cell is made current first, as GetParams looks for an open editor at the current cell.
    setCurrentCell(row, 1);
    editItem(item(row, 1));
}

QSize CRegistrationValuesTable::minimumSizeHint() const
{
    constexpr int VisibleRows = 6;
    const QSize hint = QTableWidget::minimumSizeHint();
    // Room for the header and six rows: a header of 24, rows of 22 and a frame of 1 give 24 + 132
    // + 2 = 158 pixels.
    return {hint.width(), horizontalHeader()->sizeHint().height() +
                              VisibleRows * verticalHeader()->defaultSectionSize() + 2 * frameWidth()};
}
