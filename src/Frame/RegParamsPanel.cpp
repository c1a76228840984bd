/*
 * Shows the registration parameters of the chosen batch or document as a column of captions and
 * fields and stores what the operator types. Rebuild replaces the controls when the item or its
 * values change, and a field commits its text when it loses the focus. Text that cannot be stored
 * at that moment waits in m_heldValues for StoreHeldValues. Because destroying controls also moves
 * the focus, flags steer the commit: m_isClearing, m_keepItemValues and m_keepFieldInUse stop it,
 * while m_committing puts off a rebuild. CRegParamsFrame joins the panel with its tabs and comment
 * box.
 */
#include "Frame/RegParamsPanel.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Services/Settings/AppSettings.h"
#include "Shell/RegParamsRules.h"
#include "Workspace/Items/ItemNames.h"
#include "Workspace/Workspace.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <type_traits>
#include <utility>

using namespace Qt::StringLiterals;
using namespace RegParamsPanelLayout;

namespace
{
QFont PanelFont(int pixels)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    return font;
}

// The entries of a parameter's list: a blank, then its possible values.
CArray<CUnicodeString> ListEntries(const CRegistrationParam& param)
{
    CArray<CUnicodeString> entries;
    // The blank stands at index 0, so possible value i is entry i + 1.
    entries.Add(u" "_s);
    for (const CUnicodeString& value : param.PossibleValues)
        entries.Add(value);
    return entries;
}

// The field shows the parameter's value.
void ShowParamValue(QWidget* control, const CRegistrationParam& param)
{
    if (auto* list = qobject_cast<QComboBox*>(control)) {
        // A result below 0 becomes 0, so a value missing from the list shows as the blank entry.
        list->setCurrentIndex(std::max(FindRegParamEntry(ListEntries(param), param.Value), 0));
    } else {
        auto* edit = static_cast<QLineEdit*>(control);
        edit->setText(param.Value);
        // setText leaves the cursor at the end; moved to the start, it lets a long value show its
        // beginning.
        edit->setCursorPosition(0);
    }
}

// A value field stores its text when it loses the focus; a refusal is shown and the field keeps its text.
void CommitField(CRegParamsPanel* panel, const CUnicodeString& name)
{
    // Called from a focus event, and Qt does not support exceptions that pass through its event
    // handlers, so a refusal has to end here.
    try {
        panel->CommitValue(name);
    } catch (const CException& error) {
        Warning(error);
    }
}
} // namespace

template <class Control>
CRegParamField<Control>::CRegParamField(CRegParamsPanel* panel, int32_t index, const CUnicodeString& name,
                                        QWidget* parent)
    : Control(parent), CRegParamFieldState(index, name), m_panel(panel)
{
    PY_ASSERT(panel);
    // These two signals come from the operator's own input, not from setText or setCurrentIndex,
    // so m_typed tells typed text from text that the panel put in.
    if constexpr (std::is_same_v<Control, QLineEdit>)
        QObject::connect(this, &QLineEdit::textEdited, this, [this] { m_typed = true; });
    else
        QObject::connect(this, &QComboBox::activated, this, [this] { m_typed = true; });
}

template <class Control>
void CRegParamField<Control>::focusInEvent(QFocusEvent* event)
{
    m_panel->ShowComment(m_index);
    Control::focusInEvent(event);
}

template <class Control>
void CRegParamField<Control>::focusOutEvent(QFocusEvent* event)
{
    Control::focusOutEvent(event);
    // The reason tells whether the operator has left the field. A popup, such as the list of a
    // combo box, gives the keyboard back, so nothing is stored. The menu bar may give it back too:
    // the field stays in use until OnFocusChanged sees where the keyboard goes. Any other reason
    // stores the text.
    switch (event->reason()) {
    case Qt::PopupFocusReason:
        break;
    case Qt::MenuBarFocusReason:
        m_panel->OnKeyboardToMenuBar(this, m_name);
        break;
    default:
        CommitField(m_panel, m_name);
        break;
    }
}

// The members are defined in this source file, so both kinds of field are instantiated here for
// other files to link with.
template class CRegParamField<QLineEdit>;
template class CRegParamField<QComboBox>;

CRegParamsPanel::CRegParamsPanel(CWorkspace& workspace, QPlainTextEdit* commentBox, QWidget* parent)
    : QScrollArea(parent), m_workspace(workspace), m_commentBox(commentBox), m_content(new QWidget),
      m_valueFont(PanelFont(13)), m_titleFont(PanelFont(14))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel can hold the focus itself; Clear and MoveFocus put it there when no field can have
    // it.
    setFocusPolicy(Qt::ClickFocus);
    setBackgroundRole(QPalette::Base);
    m_content->setBackgroundRole(QPalette::Base);
    m_content->setAutoFillBackground(true);
    // The scroll area takes over the content widget. It has no layout, so the panel places the
    // controls and sets the content's size by hand.
    setWidget(m_content);
    // The empty state: the title alone.
    auto* title = new QLabel(Messages::Text(u"MSG_PY_NO_SELECTED_ITEM"_s), m_content);
    title->setFont(m_titleFont);
    title->setGeometry(Margin, Margin, RowWidth(width()), LineHeight);
    m_staticWindows.push_back(title);
    m_content->resize(viewport()->width(), Margin + LineHeight + Margin);
    connect(qApp, &QApplication::focusChanged, this, &CRegParamsPanel::OnFocusChanged);
}

CRegParamsPanel::~CRegParamsPanel()
{
    // The fields go with the panel: nothing is stored any more, and their focus changes are no more the panel's.
    m_shownItem = nullptr;
    m_isClearing = true;
    disconnect(qApp, &QApplication::focusChanged, this, &CRegParamsPanel::OnFocusChanged);
}

QLabel* CRegParamsPanel::GetTitle() const
{
    // The title is the first static window created. There is none between LetShownItemGo and the
    // next Rebuild.
    return m_staticWindows.empty() ? nullptr : qobject_cast<QLabel*>(m_staticWindows.front());
}

QWidget* CRegParamsPanel::WindowFocusWidget() const
{
    // Not the application's focus widget, which is another window's while that one is active.
    return window()->focusWidget();
}

bool CRegParamsPanel::PanelHasFocus() const
{
    // Covers the panel's own surface; a focused field does not count.
    const QWidget* focus = WindowFocusWidget();
    return focus == this || focus == viewport() || focus == m_content;
}

// Replaces the controls with those of the item that the selection and the tab setting choose;
// without force an item already shown is left alone. The order matters: the focus and the typed
// texts are recorded, then the old controls go, the new ones are built, and the focus is given
// back last.
void CRegParamsPanel::Rebuild(bool force)
{
    if (m_isClearing)
        return;
    if (m_committing) {
        // A value being stored changed the item: rebuild once the field's focus change is over.
        if (!m_rebuildPosted) {
            // Several changes during one commit lead to a single rebuild.
            m_rebuildPosted = true;
            // With the panel as context the call is dropped if the panel is destroyed first.
            QTimer::singleShot(0, this, [this] {
                m_rebuildPosted = false;
                Rebuild(true);
            });
        }
        return;
    }
    CWorkspaceItem* item = ChooseRegParamsItem(m_workspace, GetAppSettings().ShowDocumentRegParams);
    if (item == m_shownItem && !force)
        return;
    // The workspace takes the selection from items before it says that they leave the tree.
    if (m_shownItem && item != m_shownItem && m_workspace.IsLeavingTree(*m_shownItem))
        LetShownItemGo();
    // Between two items of one kind the focus stays at the same index, so an operator in the third
    // field of one batch lands in the third field of the next.
    const bool sameKind = item && m_shownItem && item->GetType() == m_shownItem->GetType();
    int32_t focusedField = sameKind ? GetFieldInUseIndex() : -1;
    // Read before Clear moves the focus. After LetShownItemGo the panel has taken over a field's
    // focus, so the answer is still yes.
    const bool hadFocus = PanelHasFocus() || GetFieldInUseIndex() >= 0 || m_fieldOfMenuBar;
    // The same item again (a page added, a script's change, a move): the operator goes on typing where they were.
    std::optional<CFieldInUse> fieldInUse;
    // The second case is an item that was let go and is now shown again, as after a move. Taking
    // the record out means that it is restored just once.
    if (item && item == m_shownItem)
        fieldInUse = TakeFieldInUse();
    else if (item && m_fieldOfLeavingItem && m_fieldOfLeavingItem->value.IsFor(*item))
        fieldInUse = std::exchange(m_fieldOfLeavingItem, std::nullopt);
    setUpdatesEnabled(false);
    // The field in use is left out, since its text travels in fieldInUse; an empty name leaves
    // none out.
    HoldTypedTexts(fieldInUse ? fieldInUse->value.name : CUnicodeString());
    // Clear takes the focus from the field, which would store a half-typed text; with this flag
    // CommitValue ignores that loss.
    m_keepFieldInUse = fieldInUse.has_value();
    Clear();
    m_keepFieldInUse = false;
    // Set after Clear, because a commit set off by the focus loss in there must still find the old
    // item.
    m_shownItem = item;

    const int32_t rowWidth = RowWidth(viewport()->width());
    QRect rect(Margin, Margin, rowWidth, LineHeight);
    auto* title = new QLabel(item ? item->GetCaption() : Messages::Text(u"MSG_PY_NO_SELECTED_ITEM"_s), m_content);
    title->setFont(m_titleFont);
    title->setGeometry(rect);
    m_staticWindows.push_back(title);
    rect.translate(0, LineHeight);
    auto* separator = new QFrame(m_content);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setGeometry(rect.x(), rect.y(), rect.width(), SeparatorHeight);
    m_staticWindows.push_back(separator);
    rect.translate(0, SeparatorHeight);
    if (item) {
        const CRegistrationParams& params = RegParamsOf(*item);
        // Field i belongs to parameter i, and commits, comments and held texts rely on the two
        // indexes being the same.
        for (int32_t i = 0; i < params.GetSize(); ++i) {
            const CRegistrationParam& param = params[i];
            auto* caption = new QLabel(RegParamCaption(param), m_content);
            caption->setFont(m_valueFont);
            caption->setGeometry(rect);
            m_staticWindows.push_back(caption);
            rect.translate(0, LineHeight);
            QWidget* control;
            if (param.Type == RegistrationParamType::Text) {
                auto* edit = new CRegParamEditBox(this, i, param.Name, m_content);
                edit->setMaxLength(MaxRegistrationValueLength);
                control = edit;
            } else {
                auto* list = new CRegParamComboBox(this, i, param.Name, m_content);
                list->setMaxVisibleItems(10);
                for (const CUnicodeString& entry : ListEntries(param))
                    list->addItem(entry);
                control = list;
            }
            ShowParamValue(control, param);
            // Comes after the stored value, so a text that still waits to be stored wins.
            ShowHeldValue(control, param.Name);
            control->setFont(m_valueFont);
            control->setGeometry(rect);
            control->setEnabled(!param.IsReadOnly);
            control->show();
            m_valueControls.push_back(control);
            rect.translate(0, ControlStep);
        }
    }
    // Children added to a widget that is already visible stay hidden until they are shown.
    for (QWidget* window : m_staticWindows)
        window->show();
    m_content->resize(viewport()->width(), ScrollHeight(int32_t(m_valueControls.size())));
    setUpdatesEnabled(true);
    // If the keyboard was elsewhere it stays there: a selection made in the tree must not pull it
    // into the panel.
    if (!hadFocus)
        return;
    QWidget* restored = fieldInUse ? RestoreFieldInUse(*fieldInUse) : nullptr;
    // The new item can have fewer parameters or a read-only one here, so the old index is checked
    // first.
    QWidget* sameField = focusedField >= 0 && focusedField < GetFieldCount() && GetField(focusedField)->isEnabled()
                             ? GetField(focusedField)
                             : nullptr;
    if (m_fieldOfMenuBar) {
        // The field waits for the menu bar to give the keyboard back; the first enabled one when the item has none
        // of the operator's.
        QWidget* waiting = restored ? restored : sameField;
        if (!waiting) {
            const auto enabled = std::find_if(m_valueControls.begin(), m_valueControls.end(),
                                              [](const QWidget* control) { return control->isEnabled(); });
            waiting = enabled != m_valueControls.end() ? *enabled : nullptr;
        }
        // With no enabled field the name is empty but the optional stays set, so OnFocusChanged
        // still ends the waiting and then finds no field to commit.
        m_fieldOfMenuBar = waiting ? dynamic_cast<const CRegParamFieldState*>(waiting)->GetName() : CUnicodeString();
        if (waiting && m_keyboardReturn)
            m_keyboardReturn->setFocusProxy(waiting);
    } else if (!restored) {
        // Clear has left the focus on the panel, from where MoveFocus goes to the first enabled
        // field.
        if (sameField)
            FocusField(focusedField);
        else
            MoveFocus(false);
    }
}

void CRegParamsPanel::OnItemsRemoved(const CWorkspaceItemArray& items)
{
    // An item also goes when one of its ancestors does: removing a batch takes the document shown
    // from it along, so the parents are searched too.
    const auto holdsShownItem = [this](const CWorkspaceItem* removed) {
        for (const CWorkspaceItem* item = m_shownItem; item; item = item->Parent())
            if (item == removed)
                return true;
        return false;
    };
    if (!m_shownItem || std::none_of(items.begin(), items.end(), holdsShownItem))
        return;
    LetShownItemGo();
    m_content->resize(viewport()->width(), Margin + LineHeight + SeparatorHeight);
    viewport()->update();
}

void CRegParamsPanel::LetShownItemGo()
{
    // The next line would overwrite a record left from an earlier item, so its typed text is moved
    // to the held values first.
    HoldFieldOfLeavingItem();
    m_fieldOfLeavingItem = TakeFieldInUse();
    // The other fields' texts are named once it is known that they cannot be stored (a move keeps the item).
    HoldTypedTexts(m_fieldOfLeavingItem ? m_fieldOfLeavingItem->value.name : CUnicodeString());
    // Reset before Clear, so the focus loss in there finds no item and stores nothing into the one
    // that leaves.
    m_shownItem = nullptr;
    Clear();
}

void CRegParamsPanel::OnItemsChanged(const CWorkspaceItemArray& items)
{
    if (!m_shownItem || !items.Has(m_shownItem))
        return;
    // The item's values changed elsewhere (an undo, a script, a dialog): the focused field's old text must
    // not be written back over them when the field goes.
    m_keepItemValues = true;
    // The guard resets the flag even if Rebuild throws; left set, it would stop later commits.
    const auto restore = qScopeGuard([this] { m_keepItemValues = false; });
    Rebuild(true);
}

// Stores a field's text in the shown item, with an empty name standing for the field in use. A
// refused value leaves as an exception, which CommitField turns into a warning.
void CRegParamsPanel::CommitValue(const CUnicodeString& name)
{
    if (!m_shownItem || m_isClearing || m_keepItemValues || m_keepFieldInUse)
        return;
    const CRegistrationParams& params = RegParamsOf(*m_shownItem);
    const int32_t index = name.isEmpty() ? GetFieldInUseIndex() : IndexOfRegistrationParam(params, name);
    // The parameters can have changed since the fields were built, so the index is checked against
    // both lists.
    if (index < 0 || index >= GetFieldCount() || index >= params.GetSize())
        return;
    const CUnicodeString text = TextOf(GetField(index));
    // Copied, as the name is needed again after the commit, which changes the item.
    const CUnicodeString parameter = params[index].Name;
    // While a callback is changing items the text is held instead of stored, and OnValueWaits lets
    // the owner know that StoreHeldValues has work to do. Text equal to the stored value takes the
    // ordinary path.
    if (m_workspace.IsCallbackChangingItems() && ChangesRegParamValue(*m_shownItem, index, text)) {
        HoldValue(*m_shownItem, parameter, text);
        if (OnValueWaits)
            OnValueWaits();
        return;
    }
    m_committing = true;
    bool stored = false;
    try {
        stored = CommitRegParamValue(*m_shownItem, index, text);
    } catch (...) {
        // Without this reset a refused value would leave the panel putting off its rebuilds from
        // then on.
        m_committing = false;
        throw;
    }
    m_committing = false;
    // A text held earlier for this parameter is older than the one just stored, and
    // StoreHeldValues would write it over the new value.
    ForgetHeldValue(*m_shownItem, parameter);
    // On the disk at once, as after a command: no later command is needed to keep it.
    if (stored)
        m_workspace.Save();
}

// Stores the waiting texts one by one, collects what is refused, and shows the refusals at the
// end.
void CRegParamsPanel::StoreHeldValues()
{
    // If storing is not possible now, the texts stay held for a later call.
    if (!HasHeldValues() || m_committing || m_workspace.IsCallbackChangingItems())
        return;
    // The item that left the tree while the operator was in its field is not shown again.
    HoldFieldOfLeavingItem();
    bool stored = false;
    QStringList refused;
    {
        m_committing = true;
        const auto committed = qScopeGuard([this] { m_committing = false; });
        // The list is emptied before the loop, so a text held during the commits goes into a new
        // list and does not disturb the one being walked.
        for (const CHeldValue& held : std::exchange(m_heldValues, {})) {
            CWorkspaceItem* item = FindHeldItem(held);
            const int32_t index = item ? IndexOfRegistrationParam(RegParamsOf(*item), held.name) : -1;
            // An index of -1 stands for a missing item as well as a missing parameter, so the item
            // is not touched in either case; the message tells the two apart.
            if (index < 0 || RegParamsOf(*item)[index].IsReadOnly) {
                refused << Messages::Format(!item       ? u"MSG_PY_KEPT_VALUE_ITEM_GONE"_s
                                            : index < 0 ? u"MSG_PY_KEPT_VALUE_PARAMETER_GONE"_s
                                                        : u"MSG_PY_KEPT_VALUE_PARAMETER_READ_ONLY"_s,
                                            {held.text.trimmed(), held.name, held.caption});
            } else {
                try {
                    // The commit stands first in the expression, so it runs even when an earlier
                    // value has set stored to true.
                    stored = CommitRegParamValue(*item, index, held.text) || stored;
                    ForgetHeldValue(*item, held.name);
                    continue;
                } catch (const CException& error) {
                    refused << error.GetMessage();
                }
            }
            // Named once: the field no longer shows it, and it is not held again when the item is shown no more.
            if (m_shownItem && held.IsFor(*m_shownItem))
                ShowStoredValue(held.name);
        }
    }
    // Shown once nothing is being stored: a box's event loop must not find the panel in the middle of it.
    for (const QString& text : std::as_const(refused))
        Warning(text);
    // One save covers the whole batch of values.
    if (stored)
        m_workspace.Save();
}

bool CRegParamsPanel::CHeldValue::IsFor(const CWorkspaceItem& other) const
{
    // A document keeps its identifier when a script moves it to another batch.
    if (other.GetType() == ItemType::Document)
        return item.GetType() == ItemType::Document && item.DocumentId == other.GetId();
    return item == other.GetItemKey();
}

CWorkspaceItem* CRegParamsPanel::FindHeldItem(const CHeldValue& held) const
{
    if (held.item.GetType() != ItemType::Document)
        return m_workspace.FindItem(held.item);
    CWorkspaceItem* item = m_workspace.FindItem(held.item, true);
    // An answer of another kind counts as not found.
    return item && item->GetType() == ItemType::Document ? item : nullptr;
}

void CRegParamsPanel::HoldValue(const CWorkspaceItem& item, const CUnicodeString& name, const CUnicodeString& text)
{
    // At most one text is held for an item's parameter, and the newest wins.
    ForgetHeldValue(item, name);
    // The caption is kept as well, so a refusal can name the item after it is gone.
    m_heldValues.push_back({item.GetItemKey(), item.GetCaption(), name, text});
}

void CRegParamsPanel::ForgetHeldValue(const CWorkspaceItem& item, const CUnicodeString& name)
{
    std::erase_if(m_heldValues, [&](const CHeldValue& held) { return held.IsFor(item) && held.name == name; });
    // For the shown item the field's typed mark goes too; otherwise HoldTypedTexts would hold the
    // same text again at the next rebuild.
    if (&item != m_shownItem)
        return;
    for (QWidget* control : m_valueControls) {
        auto* field = dynamic_cast<CRegParamFieldState*>(control);
        if (field->GetName() == name)
            field->SetTyped(false);
    }
}

// Saves typed texts before their controls are destroyed. The field named by fieldInUse is skipped,
// as its text is recorded with its cursor by TakeFieldInUse.
void CRegParamsPanel::HoldTypedTexts(const CUnicodeString& fieldInUse)
{
    if (!m_shownItem)
        return;
    for (const QWidget* control : m_valueControls) {
        const auto* field = dynamic_cast<const CRegParamFieldState*>(control);
        if (!fieldInUse.isEmpty() && field->GetName() == fieldInUse)
            continue;
        const int32_t index = IndexOfRegistrationParam(RegParamsOf(*m_shownItem), field->GetName());
        const CUnicodeString text = TextOf(control);
        // Being typed is not enough: a text changed back to the stored value needs no holding. The
        // index is tested first, since the parameter may be gone.
        if (field->IsTyped() && index >= 0 && ChangesRegParamValue(*m_shownItem, index, text))
            HoldValue(*m_shownItem, field->GetName(), text);
    }
}

void CRegParamsPanel::ShowHeldValue(QWidget* control, const CUnicodeString& name)
{
    const auto held = std::find_if(m_heldValues.begin(), m_heldValues.end(), [&](const CHeldValue& value) {
        return value.IsFor(*m_shownItem) && value.name == name;
    });
    if (held == m_heldValues.end())
        return;
    if (auto* list = qobject_cast<QComboBox*>(control)) {
        list->setCurrentIndex(std::max(list->findText(held->text), 0));
    } else {
        auto* edit = static_cast<QLineEdit*>(control);
        edit->setText(held->text);
        edit->setCursorPosition(0);
    }
    // Setting the text from code leaves the mark off, and without it the next rebuild would not
    // hold this text again.
    dynamic_cast<CRegParamFieldState*>(control)->SetTyped(true);
}

// Records the text, cursor and selection of the field in use, so that RestoreFieldInUse can set
// them up in the control that replaces it. Nothing is returned when no field is in use.
std::optional<CRegParamsPanel::CFieldInUse> CRegParamsPanel::TakeFieldInUse() const
{
    const int32_t index = GetFieldInUseIndex();
    if (index < 0)
        return std::nullopt;
    const QWidget* control = GetField(index);
    const auto* state = dynamic_cast<const CRegParamFieldState*>(control);
    CFieldInUse field;
    field.value = {m_shownItem->GetItemKey(), m_shownItem->GetCaption(), state->GetName(), TextOf(control)};
    field.typed = state->IsTyped();
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
        field.cursor = edit->cursorPosition();
        if (edit->hasSelectedText()) {
            field.selectionStart = edit->selectionStart();
            field.selectionLength = edit->selectionLength();
        }
    }
    return field;
}

QWidget* CRegParamsPanel::RestoreFieldInUse(const CFieldInUse& field)
{
    QWidget* control = FindField(field.value.name);
    // The parameter may have gone or become read-only. A typed text is then held, and
    // StoreHeldValues stores it or reports why it cannot.
    if (!control || !control->isEnabled()) {
        if (field.typed)
            HoldValue(*m_shownItem, field.value.name, field.value.text);
        return nullptr;
    }
    // A field in which nothing was typed keeps the value just read from the item, which may be
    // newer than the recorded text.
    if (field.typed) {
        if (auto* list = qobject_cast<QComboBox*>(control))
            list->setCurrentIndex(std::max(list->findText(field.value.text), 0));
        else
            static_cast<QLineEdit*>(control)->setText(field.value.text);
        dynamic_cast<CRegParamFieldState*>(control)->SetTyped(true);
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        const int length = int(edit->text().size());
        // The text may be shorter than before; a selection that no longer fits is dropped and the
        // cursor is kept within the text.
        if (field.selectionStart >= 0 && field.selectionStart + field.selectionLength <= length) {
            // The cursor stays at the end of the selection the operator made, at its start or its end.
            const bool cursorAtStart = field.cursor == field.selectionStart;
            // A negative length selects backwards and leaves the cursor at the start: a selection
            // of 3 from position 2 becomes setSelection(5, -3).
            if (cursorAtStart)
                edit->setSelection(field.selectionStart + field.selectionLength, -field.selectionLength);
            else
                edit->setSelection(field.selectionStart, field.selectionLength);
        } else {
            edit->setCursorPosition(std::min(field.cursor, length));
        }
    }
    ScrollIntoView(control);
    // Not as Tab enters a field, which selects its whole text for the next key to replace.
    if (!m_fieldOfMenuBar)
        control->setFocus(Qt::OtherFocusReason);
    return control;
}

QWidget* CRegParamsPanel::FindField(const CUnicodeString& name) const
{
    const auto found = std::find_if(m_valueControls.begin(), m_valueControls.end(), [&](const QWidget* control) {
        return dynamic_cast<const CRegParamFieldState*>(control)->GetName() == name;
    });
    return found != m_valueControls.end() ? *found : nullptr;
}

void CRegParamsPanel::HoldFieldOfLeavingItem()
{
    const std::optional<CFieldInUse> left = std::exchange(m_fieldOfLeavingItem, std::nullopt);
    // A text that was not typed is the item's own value, so nothing is lost by dropping it.
    if (!left || !left->typed)
        return;
    // Compared by the whole key, since there is no item at hand here to pass to IsFor.
    std::erase_if(m_heldValues, [&](const CHeldValue& held) {
        return held.item == left->value.item && held.name == left->value.name;
    });
    m_heldValues.push_back(left->value);
}

// Puts the item's own value back into a field whose held text was refused, except in the field the
// operator is in, where it would replace what they are typing.
void CRegParamsPanel::ShowStoredValue(const CUnicodeString& name)
{
    QWidget* control = FindField(name);
    const int32_t inUse = GetFieldInUseIndex();
    const CRegistrationParams& params = RegParamsOf(*m_shownItem);
    const int32_t index = IndexOfRegistrationParam(params, name);
    if (!control || (inUse >= 0 && GetField(inUse) == control) || index < 0)
        return;
    ShowParamValue(control, params[index]);
    dynamic_cast<CRegParamFieldState*>(control)->SetTyped(false);
}

// The focused field or, while the menu bar has the keyboard, the one it was taken from, so an open
// menu does not end the operator's work in a field.
int32_t CRegParamsPanel::GetFieldInUseIndex() const
{
    const int32_t focused = GetFocusedFieldIndex();
    if (focused >= 0 || !m_fieldOfMenuBar)
        return focused;
    // FindField gives null for a name that is gone. Null is not in the list, so the result is -1.
    const auto found = std::find(m_valueControls.begin(), m_valueControls.end(), FindField(*m_fieldOfMenuBar));
    return found != m_valueControls.end() ? int32_t(found - m_valueControls.begin()) : -1;
}

void CRegParamsPanel::OnKeyboardToMenuBar(QWidget* field, const CUnicodeString& name)
{
    ForgetKeyboardReturn();
    m_fieldOfMenuBar = name;
    m_keyboardReturn = field;
}

// A widget that is no longer among the value controls is one that Clear hid instead of deleting,
// and it goes here. It is deleted later because this can run during a focus change.
void CRegParamsPanel::ForgetKeyboardReturn()
{
    if (QWidget* standIn = m_keyboardReturn.data();
        standIn && std::find(m_valueControls.begin(), m_valueControls.end(), standIn) == m_valueControls.end())
        standIn->deleteLater();
    m_keyboardReturn.clear();
}

void CRegParamsPanel::OnFocusChanged(QWidget* old, QWidget* now)
{
    // Acts only when the keyboard goes from the menu bar to a widget of this window. On a switch
    // to another window the field goes on waiting.
    if (!m_fieldOfMenuBar || !qobject_cast<QMenuBar*>(old) || !now || now->window() != window())
        return;
    // The name is taken out at once, so the waiting is over whether the field gets the keyboard
    // back or not.
    const QWidget* field = FindField(*std::exchange(m_fieldOfMenuBar, std::nullopt));
    ForgetKeyboardReturn();
    // The keyboard went from the menu bar elsewhere in the window: the operator left the field.
    if (field && now != field && !field->isAncestorOf(now))
        CommitField(this, dynamic_cast<const CRegParamFieldState*>(field)->GetName());
}

CUnicodeString CRegParamsPanel::TextOf(const QWidget* control)
{
    if (const auto* list = qobject_cast<const QComboBox*>(control))
        return list->currentText();
    return static_cast<const QLineEdit*>(control)->text();
}

void CRegParamsPanel::ShowComment(int32_t index)
{
    // A field can get the focus only while its item is shown, so the index must fit that item's
    // parameters.
    PY_ASSERT(m_shownItem && index >= 0 && index < RegParamsOf(*m_shownItem).GetSize());
    if (m_isClearing || !m_commentBox)
        return;
    m_commentBox->setPlainText(RegParamsOf(*m_shownItem)[index].Comment);
}

int32_t CRegParamsPanel::GetFocusedFieldIndex() const
{
    const QWidget* focus = WindowFocusWidget();
    // A field also counts as focused when a widget inside it has the focus.
    for (size_t i = 0; i < m_valueControls.size(); ++i)
        if (focus && (focus == m_valueControls[i] || m_valueControls[i]->isAncestorOf(focus)))
            return int32_t(i);
    return -1;
}

QLineEdit* CRegParamsPanel::GetFocusedEdit() const
{
    const int32_t index = GetFocusedFieldIndex();
    return index >= 0 ? qobject_cast<QLineEdit*>(GetField(index)) : nullptr;
}

bool CRegParamsPanel::HasEnabledField() const
{
    return std::any_of(m_valueControls.begin(), m_valueControls.end(), [](QWidget* c) { return c->isEnabled(); });
}

// Goes to the next or previous enabled field without wrapping round. False means that there is no
// further stop this way, so the caller can take the focus out of the panel.
bool CRegParamsPanel::MoveFocus(bool backward)
{
    // Without an enabled field the panel itself is the single stop: the first call stays on it,
    // the next one leaves.
    if (!HasEnabledField()) {
        if (PanelHasFocus())
            return false;
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    // The panel's surface counts as lying before the first field: backward leaves the panel,
    // forward enters the first enabled field.
    if (PanelHasFocus()) {
        if (backward)
            return false;
        for (int32_t i = 0; i < GetFieldCount(); ++i) {
            if (GetField(i)->isEnabled()) {
                FocusField(i);
                return true;
            }
        }
        return false;
    }
    int32_t index = GetFocusedFieldIndex();
    // Coming from outside, forward starts at -1 and tries field 0 first; backward starts at the
    // count, so with three fields it tries field 2 first.
    if (index < 0 && backward)
        index = GetFieldCount();
    for (index += backward ? -1 : 1; index >= 0 && index < GetFieldCount(); index += backward ? -1 : 1) {
        if (GetField(index)->isEnabled()) {
            FocusField(index);
            return true;
        }
    }
    return false;
}

void CRegParamsPanel::FocusField(int32_t index)
{
    PY_ASSERT(index >= 0 && index < GetFieldCount());
    QWidget* control = GetField(index);
    control->setFocus(Qt::TabFocusReason);
    ScrollIntoView(control);
}

void CRegParamsPanel::ScrollIntoView(QWidget* control)
{
    const int viewHeight = viewport()->height();
    // Content that fits into the view needs no scrolling.
    if (viewHeight >= m_content->height())
        return;
    const QRect rect = control->geometry().adjusted(-2, -2, 2, 2);
    QScrollBar* bar = verticalScrollBar();
    const int top = bar->value();
    // Scrolls no further than needed. In a view 100 high with the bar at 200, a rectangle from 150
    // to 178 has height 29 and sets the bar to 121; one that ends at 320 sets it to 220.
    if (rect.top() < top) {
        // The caption above the field stays in view when there is room for it.
        bar->setValue(viewHeight >= 2 * rect.height() ? rect.top() - rect.height() : rect.top());
    } else if (rect.bottom() > top + viewHeight) {
        bar->setValue(rect.bottom() - viewHeight);
    }
}

void CRegParamsPanel::Clear()
{
    PY_ASSERT(!m_isClearing);
    // The focused field's text goes to the item shown so far (through the field's focus loss) before the
    // field goes; with no item shown any more nothing is stored.
    if (GetFocusedFieldIndex() >= 0)
        setFocus(Qt::OtherFocusReason);
    // Set after the focus has moved, since CommitValue does nothing while it is on.
    m_isClearing = true;
    if (m_commentBox)
        m_commentBox->clear();
    for (QWidget* window : m_staticWindows)
        delete window;
    m_staticWindows.clear();
    for (QWidget* control : m_valueControls) {
        // The menu bar will give the keyboard back to this widget, so it is hidden and lives on
        // until ForgetKeyboardReturn deletes it.
        if (control == m_keyboardReturn)
            control->hide();
        else
            delete control;
    }
    m_valueControls.clear();
    // Until a field takes the place of the one the menu bar gives the keyboard back to, the panel takes it.
    if (m_keyboardReturn)
        m_keyboardReturn->setFocusProxy(this);
    m_isClearing = false;
}

// Only widths follow the view; the rows keep their places and heights, so no rebuild is needed on
// a resize.
void CRegParamsPanel::LayOutWidths()
{
    m_content->resize(viewport()->width(), m_content->height());
    const int32_t rowWidth = RowWidth(viewport()->width());
    for (QWidget* window : m_staticWindows)
        window->resize(rowWidth, window->height());
    for (QWidget* control : m_valueControls)
        control->resize(rowWidth, control->height());
}

void CRegParamsPanel::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    LayOutWidths();
    // A line step is a fifth of the view, 80 for a height of 400, and at least 1 in a very low
    // one.
    verticalScrollBar()->setSingleStep(std::max(viewport()->height() / 5, 1));
}

void CRegParamsPanel::mousePressEvent(QMouseEvent* event)
{
    // A click beside the fields takes the focus from the field in use, which stores its text.
    setFocus(Qt::MouseFocusReason);
    QScrollArea::mousePressEvent(event);
}

CRegParamsTabHeader::CRegParamsTabHeader(CRegParamsPanel& panel, QWidget* parent) : QTabBar(parent), m_panel(panel)
{
    setObjectName(u"RegParamsTabs"_s);
    addTab(Messages::Format(u"MSG_PY_BATCH_PARAMS_TAB_TITLE"_s, {u"0"_s}));
    addTab(Messages::Format(u"MSG_PY_DOCUMENT_PARAMS_TAB_TITLE"_s, {u"0"_s}));
    // Chosen before the signal is connected, so the first choice of a tab does not start a
    // rebuild.
    setCurrentIndex(GetAppSettings().ShowDocumentRegParams ? 1 : 0);
    setExpanding(false);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QTabBar::currentChanged, this, [this](int tab) { OnActiveTabChanged(tab); });
}

void CRegParamsTabHeader::OnActiveTabChanged(int tab)
{
    // The focus leaves the field first, so its text is stored in the item still shown before
    // Rebuild turns to the other one.
    m_panel.setFocus(Qt::OtherFocusReason);
    const bool documents = tab == 1;
    if (documents != GetAppSettings().ShowDocumentRegParams) {
        GetAppSettings().ShowDocumentRegParams = documents;
        m_panel.Rebuild(false);
    }
}

CRegParamsFrame::CRegParamsFrame(CWorkspace& workspace, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"RegParamsPane"_s);
    auto* caption = new QWidget(this);
    caption->setBackgroundRole(QPalette::Mid);
    caption->setAutoFillBackground(true);
    auto* captionLayout = new QHBoxLayout(caption);
    captionLayout->setContentsMargins(4, 1, 1, 1);
    captionLayout->addWidget(new QLabel(Messages::Text(u"MSG_PY_REG_PARAMS_PANEL_TITLE"_s), caption), 1);
    auto* close = new QToolButton(caption);
    close->setObjectName(u"RegParamsClose"_s);
    close->setAutoRaise(true);
    close->setText(u"\u00d7"_s);
    // Without a focus of its own the button leaves the keyboard where it is when clicked.
    close->setFocusPolicy(Qt::NoFocus);
    captionLayout->addWidget(close);
    connect(close, &QToolButton::clicked, this, [this] {
        if (OnClose)
            OnClose();
    });

    m_commentBox = new QPlainTextEdit(this);
    m_commentBox->setReadOnly(true);
    m_commentBox->setFixedHeight(50);
    m_commentBox->setFont(PanelFont(13));
    m_commentBox->setFocusPolicy(Qt::NoFocus);
    m_commentBox->setBackgroundRole(QPalette::Button);
    // The order of creation follows the need: the panel takes the comment box, and the tab header
    // takes the panel.
    m_panel = new CRegParamsPanel(workspace, m_commentBox, this);
    m_tabs = new CRegParamsTabHeader(*m_panel, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(caption);
    layout->addWidget(m_tabs);
    layout->addWidget(m_panel, 1);
    layout->addWidget(m_commentBox);
}

void CRegParamsFrame::SwitchTab()
{
    // The tab bar's change signal does the rest: OnActiveTabChanged stores the setting and
    // rebuilds the panel.
    m_tabs->setCurrentIndex(GetAppSettings().ShowDocumentRegParams ? 0 : 1);
}
