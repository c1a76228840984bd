#pragma once

#include "Dialogs/RegistrationParamsListCtrl.h"

// The list in which the operator fills in registration values whose names, types and flags are fixed: one
// row per parameter, its name (with "*" when required) and its value. Read-only rows are shown dimmed and
// never edited. The comment box, when given, is read-only and shows the selected row's comment.
class CRegistrationParamsFillCtrl : public CRegistrationParamsListCtrl
{
public:
    explicit CRegistrationParamsFillCtrl(QPlainTextEdit* linkedEdit, QWidget* parent = nullptr);

    // Returns when every required value is filled; otherwise tells the operator about the first that is
    // not, opens its editor unless it is read-only, and raises the user-cancel exception.
    void CheckRequiredValues();
    // Opens the editor of the row's value.
    void BeginEdit(int32_t row) { BeginCellEdit(row, m_valueColumn); }

    // Tab, Shift+Tab, Up and Down all step to the next or previous row that is not read-only.
    void MoveEditToNextCell(bool forward) override { MoveToNextEditableRow(forward); }
    void MoveEditToNextRow(bool down) override { MoveToNextEditableRow(down); }

protected:
    void ShowRow(int32_t row) override;
    bool AcceptText(int32_t, int, const CUnicodeString&) const override { return true; }
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void MoveToNextEditableRow(bool forward);
};
