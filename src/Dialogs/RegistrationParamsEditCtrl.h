#pragma once

#include "Dialogs/RegistrationParamsListCtrl.h"

// The list in which a batch type's registration parameters are declared: name, the required and read-only
// flags, and the default value, with the selected parameter's comment in an editable box beside it. Names
// stay unique and not empty; a parameter never becomes required and read-only with an empty value, and a
// list parameter's read-only flag never changes. Several rows may be selected at once.
class CRegistrationParamsEditCtrl : public CRegistrationParamsListCtrl
{
public:
    explicit CRegistrationParamsEditCtrl(QPlainTextEdit* linkedEdit, QWidget* parent = nullptr);

    // Selects and focuses the row of the parameter.
    void SelectParam(int32_t index);
    // Opens the editor of the name (column 0) or value (column 3) cell.
    void BeginEdit(int32_t row, int column) { BeginCellEdit(row, column); }
    // Toggles the flag of the row (column 1 required, 2 read-only) unless it is locked.
    void ToggleFlag(int32_t row, int column);

    void MoveEditToNextCell(bool forward) override;
    void MoveEditToNextRow(bool down) override;

protected:
    void ShowRow(int32_t row) override;
    bool AcceptText(int32_t index, int column, const CUnicodeString& text) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
