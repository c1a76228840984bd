#pragma once

#include "Dialogs/RegistrationParamsCtrl.h"
#include "Services/Options/RegistrationParam.h"

#include <QPointer>
#include <QTableWidget>

#include <vector>

class QPlainTextEdit;

// What the two registration-parameter lists share: one row per parameter of the list's own copy, values
// (and names) edited in place by a text editor or a drop-down of the allowed values, the comment box of the
// selected row, and the closing of an editor on scrolling, resizing and clicks.
class CRegistrationParamsListCtrl : public QTableWidget, public IRegistrationParamsCtrl
{
public:
    // Copies the parameters in and shows them, the first row selected.
    void SetParams(const CRegistrationParams& params);
    // The parameters as edited; end an edit first.
    const CRegistrationParams& GetParams() const { return m_params; }
    // Stores the comment box's text as the comment of the row it showed, then shows the comment of the
    // single selected row (or nothing).
    void SyncLinkedEdit();
    // The parameters of the selected rows, in row order.
    std::vector<int32_t> GetSelectedParams() const;

    int32_t GetEditedRow() const { return m_editedRow; }
    int32_t GetEditedColumn() const { return m_editedColumn; }
    // The open text editor, or null.
    QLineEdit* GetInPlaceEdit() const;
    // The open drop-down list, or null.
    QListWidget* GetValuesList() const;

    void EndEdit(bool cancel) override;

protected:
    CRegistrationParamsListCtrl(const QStringList& headers, int valueColumn, QPlainTextEdit* linkedEdit,
                                QWidget* parent);

    // Shows the row's parameter in its cells.
    virtual void ShowRow(int32_t row) = 0;
    // Whether the text typed into the cell may replace what the parameter holds there.
    virtual bool AcceptText(int32_t index, int column, const CUnicodeString& text) const = 0;

    // The parameter a row shows.
    int32_t ParamIndex(int32_t row) const;
    CRegistrationParam& ParamOfRow(int32_t row) { return m_params[ParamIndex(row)]; }
    // Opens the cell's editor: the drop-down in the value column of a list parameter, else the text editor.
    void BeginCellEdit(int32_t row, int column);
    // Makes the row the only selected one and the current one.
    void SelectOnlyRow(int32_t row);
    // The single selected row, or -1.
    int32_t SelectedRow() const;
    // A new item for a cell of the row, carrying the row's parameter in its name cell.
    QTableWidgetItem* CellItem(int32_t row, int column);

    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

    CRegistrationParams m_params;
    const int m_valueColumn;

private:
    void FillRows();
    void OpenValuesList(int32_t row);

    QPlainTextEdit* m_linkedEdit;
    int32_t m_linkedRow = -1;
    int32_t m_editedRow = -1;
    int m_editedColumn = -1;
    QPointer<CRegistrationParamEdit> m_edit;
    QPointer<CRegistrationParamValuesList> m_valuesList;
    bool m_endingEdit = false;
};

// The row height of the value lists: at least 22 pixels, and the font's height plus 4.
int RegistrationParamsRowHeight(const QWidget& list);
