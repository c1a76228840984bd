#pragma once

#include <QLineEdit>
#include <QListWidget>

// What an in-place editor of a registration-value list asks of the list that owns it.
class IRegistrationParamsCtrl
{
public:
    virtual ~IRegistrationParamsCtrl() = default;
    // Tab (forward) or Shift+Tab in an editor.
    virtual void MoveEditToNextCell(bool forward) = 0;
    // Down (down) or Up in an editor.
    virtual void MoveEditToNextRow(bool down) = 0;
    // Closes the open editor, storing its value unless cancel.
    virtual void EndEdit(bool cancel) = 0;
};

// The text editor laid over a cell: Tab, Shift+Tab, Up and Down move on, Enter stores, Esc cancels, and
// losing the focus stores.
class CRegistrationParamEdit : public QLineEdit
{
public:
    CRegistrationParamEdit(IRegistrationParamsCtrl& owner, QWidget* parent);

protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    IRegistrationParamsCtrl& m_owner;
};

// The drop-down of allowed values under a cell: an empty first row, then the values. Enter or a click
// stores, Esc cancels, Tab moves on, the row under the mouse is selected, and closing it stores.
class CRegistrationParamValuesList : public QListWidget
{
public:
    CRegistrationParamValuesList(IRegistrationParamsCtrl& owner, QWidget* parent);

protected:
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    IRegistrationParamsCtrl& m_owner;
};
