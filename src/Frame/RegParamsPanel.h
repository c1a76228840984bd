#pragma once

#include "Workspace/Items/WorkspaceItem.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTabBar>

#include <functional>
#include <optional>
#include <vector>

class CRegParamsPanel;
class CWorkspace;
class QLabel;
class QPlainTextEdit;

// What a value field of the panel knows of its parameter, whatever its control.
class CRegParamFieldState
{
public:
    CRegParamFieldState(int32_t index, const CUnicodeString& name) : m_index(index), m_name(name) {}
    virtual ~CRegParamFieldState() = default;

    const CUnicodeString& GetName() const { return m_name; }
    // The operator changed the text since the field was filled (or the field shows a text typed earlier).
    bool IsTyped() const { return m_typed; }
    void SetTyped(bool typed) { m_typed = typed; }

protected:
    int32_t m_index;
    CUnicodeString m_name;
    bool m_typed = false;
};

// A value field of the panel: shows its parameter's comment while it has the focus and stores its text
// when it loses the focus, but not when a menu takes the keyboard for a while (its own list or context menu, or
// the window's menu bar opened from the keyboard), which gives it back to the field.
template <class Control>
class CRegParamField : public Control, public CRegParamFieldState
{
public:
    CRegParamField(CRegParamsPanel* panel, int32_t index, const CUnicodeString& name, QWidget* parent);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CRegParamsPanel* m_panel;
};

// The value field of a free-text parameter.
class CRegParamEditBox : public CRegParamField<QLineEdit>
{
public:
    using CRegParamField::CRegParamField;
};

// The value field of a parameter with a list of possible values (the first entry is a blank).
class CRegParamComboBox : public CRegParamField<QComboBox>
{
public:
    using CRegParamField::CRegParamField;
};

// The scrolling panel with one caption and one value field per registration parameter of the current batch
// or document (the tab decides which). A value is stored when its field loses the focus, as an undoable
// change; the panel keeps no values of its own and is rebuilt when the item or its values change. Made again
// for the same item, it shows the field the operator is in as it was left (text, cursor, selection), and stores
// nothing of it until the operator leaves the field.
class CRegParamsPanel : public QScrollArea
{
public:
    CRegParamsPanel(CWorkspace& workspace, QPlainTextEdit* commentBox, QWidget* parent);
    ~CRegParamsPanel() override;

    // Shows the current item's parameters; unless forced, nothing happens while it stays the same item.
    void Rebuild(bool force);
    // The shown item leaves the tree: see LetShownItemGo.
    void OnItemsRemoved(const CWorkspaceItemArray& items);
    void OnItemsChanged(const CWorkspaceItemArray& items);
    // Stores the text of the field of the parameter named (empty: the focused field) into the shown item and
    // saves the workspace when the value changed. While a command or a script changes items, a changed value
    // is not stored, since it would join their undo step: it is held and stored once they have ended, the field
    // keeps its text, and OnValueWaits tells the operator so.
    void CommitValue(const CUnicodeString& name);
    std::function<void()> OnValueWaits;
    // Stores the values typed and not stored yet (see CHeldValue), unless a command or a script still changes
    // items; those whose item or parameter is gone, or whose parameter became read-only, are named in a warning.
    void StoreHeldValues();
    bool HasHeldValues() const { return !m_heldValues.empty() || m_fieldOfLeavingItem; }
    void ShowComment(int32_t index);
    int32_t GetFocusedFieldIndex() const;
    // The window's menu bar takes the keyboard from the field of the parameter, for the operator to walk its menus
    // from the keyboard: the field stays the one the operator is in (a command chosen there stores its value
    // first, as for a menu opened with the mouse), until the keyboard comes back to it or goes elsewhere, which
    // stores the value as leaving the field does.
    void OnKeyboardToMenuBar(QWidget* field, const CUnicodeString& name);
    // The focused field when it is an edit box, else null.
    QLineEdit* GetFocusedEdit() const;
    // Tab over the enabled fields: true when the focus moved (or went to the panel itself).
    bool MoveFocus(bool backward);
    void FocusField(int32_t index);
    bool HasEnabledField() const;
    int32_t GetFieldCount() const { return int32_t(m_valueControls.size()); }
    QWidget* GetField(int32_t index) const { return m_valueControls.at(size_t(index)); }
    CWorkspaceItem* GetShownItem() const { return m_shownItem; }
    QLabel* GetTitle() const;
    void Clear();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // A value that the operator typed for a parameter of an item and that is not stored yet: the operator left
    // its field while a command or a script changed items, or the panel was made again while it was being typed
    // in a field the operator was not in. It shows in its field whenever the item is shown (wherever a script
    // moved it), until it is stored; one that cannot be stored any more is named in a warning.
    struct CHeldValue
    {
        CWorkspaceItemKey item;
        CUnicodeString caption;
        CUnicodeString name;
        CUnicodeString text;
        bool IsFor(const CWorkspaceItem& other) const;
    };
    // The field the operator is in, as it is left: the panel made again for the same item shows it the same.
    struct CFieldInUse
    {
        // Its item, parameter and text.
        CHeldValue value;
        bool typed = false;
        int cursor = 0;
        int selectionStart = -1;
        int selectionLength = 0;
    };
    void HoldValue(const CWorkspaceItem& item, const CUnicodeString& name, const CUnicodeString& text);
    // The value is stored: nothing of it waits any more, and its field shows what the item holds.
    void ForgetHeldValue(const CWorkspaceItem& item, const CUnicodeString& name);
    // The fields' texts that the operator typed and that differ from the shown item's values are held, but for
    // the field named (the one the operator is in, which the panel keeps as it is).
    void HoldTypedTexts(const CUnicodeString& fieldInUse = {});
    // The field shows the text held for the shown item's parameter, if any.
    void ShowHeldValue(QWidget* control, const CUnicodeString& name);
    CWorkspaceItem* FindHeldItem(const CHeldValue& held) const;
    // A held value that was named, since it cannot be stored: its field shows what the shown item holds, unless the
    // operator is typing there.
    void ShowStoredValue(const CUnicodeString& name);
    // The field the operator is in: the focused one, or the one whose keyboard the menu bar holds; -1 for none.
    int32_t GetFieldInUseIndex() const;
    QWidget* FindField(const CUnicodeString& name) const;
    std::optional<CFieldInUse> TakeFieldInUse() const;
    // Gives the field back its text, cursor and selection, and the focus unless the menu bar holds the keyboard;
    // null when the item has no such field any more or it cannot be entered: a text typed there is then held (and
    // named if it cannot be stored).
    QWidget* RestoreFieldInUse(const CFieldInUse& field);
    // The field of the item that left the tree while the operator was in it waits with the other held values.
    void HoldFieldOfLeavingItem();
    void OnFocusChanged(QWidget* old, QWidget* now);
    // The menu bar gives no keyboard back to the panel any more: a field kept only for that goes.
    void ForgetKeyboardReturn();
    static CUnicodeString TextOf(const QWidget* control);
    // The shown item leaves the tree (deleted, or moved and put back): the panel shows no item, the field the
    // operator is in waits for the item to be shown again, and nothing of it is stored meanwhile.
    void LetShownItemGo();

    // The widget that has the keyboard in the panel's window, or gets it back when the window is active again.
    QWidget* WindowFocusWidget() const;
    bool PanelHasFocus() const;
    void ScrollIntoView(QWidget* control);
    void LayOutWidths();

    CWorkspace& m_workspace;
    QPlainTextEdit* m_commentBox;
    QWidget* m_content;
    CWorkspaceItem* m_shownItem = nullptr;
    QFont m_valueFont;
    QFont m_titleFont;
    std::vector<QWidget*> m_staticWindows;
    std::vector<QWidget*> m_valueControls;
    bool m_isClearing = false;
    bool m_committing = false;
    bool m_keepItemValues = false;
    bool m_keepFieldInUse = false;
    bool m_rebuildPosted = false;
    std::vector<CHeldValue> m_heldValues;
    // The field the operator was in when the shown item left the tree: a move shows the item again, with the
    // field as it was left; otherwise what was typed there is held once the command or script has ended, or once
    // another shown item leaves.
    std::optional<CFieldInUse> m_fieldOfLeavingItem;
    // While the window's menu bar holds the keyboard that it took from a field: the parameter of the field that
    // takes it back (empty when the item now shown has none).
    std::optional<CUnicodeString> m_fieldOfMenuBar;
    // The field the menu bar gives the keyboard back to. When the panel is made again meanwhile it stays, hidden,
    // and hands the keyboard on to the field that takes its place (its focus proxy), or to the panel.
    QPointer<QWidget> m_keyboardReturn;
};

// The tabs over the panel: the batch's values (tab 0) and the document's (tab 1).
class CRegParamsTabHeader : public QTabBar
{
public:
    CRegParamsTabHeader(CRegParamsPanel& panel, QWidget* parent);

private:
    void OnActiveTabChanged(int tab);

    CRegParamsPanel& m_panel;
};

// The registration-parameter pane beside the page view: a caption with a close button, the tabs, the panel
// and the comment of the focused value.
class CRegParamsFrame : public QWidget
{
public:
    CRegParamsFrame(CWorkspace& workspace, QWidget* parent);

    CRegParamsPanel& GetPanel() const { return *m_panel; }
    CRegParamsTabHeader& GetTabs() const { return *m_tabs; }
    QPlainTextEdit* GetCommentBox() const { return m_commentBox; }
    // Shows the other tab than the one the setting names.
    void SwitchTab();
    // The caption's close button.
    std::function<void()> OnClose;

private:
    QPlainTextEdit* m_commentBox;
    CRegParamsPanel* m_panel;
    CRegParamsTabHeader* m_tabs;
};
