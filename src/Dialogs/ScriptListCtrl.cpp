/*
 * Lists the scripts of a batch type, one row each with name and event, and writes every edit
 * straight into the caller's script collection. Entry 0 of the collection has no row, so row r
 * shows script r + 1 and each method converts between the two. The collection is the master copy:
 * methods change it first and then redraw a row with ShowRow or the whole list with FillList. Both
 * raise m_filling meanwhile, so that their own writes are not taken for a rename by the user.
 * Dialogs, questions and the script editor go through replaceable functions.
 */
#include "Dialogs/ScriptListCtrl.h"

#include "Dialogs/NewScriptDlg.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "ScriptEditor/ScriptEditor.h"
#include "Workspace/BatchTypes/ScriptListEdits.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

namespace
{
constexpr int kNameColumn = 0;
constexpr int kEventColumn = 1;

// The event column's drop-down list; the choice goes to the list, which binds the event.
class CEventDelegate : public QStyledItemDelegate
{
public:
    explicit CEventDelegate(CScriptListCtrl* list) : QStyledItemDelegate(list), m_list(list) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* events = new QComboBox(parent);
        // Relies on the event values being consecutive; each is stored as item data, so the choice
        // is read back by value and not by position.
        for (int32_t e = ScriptEvent::None; e <= ScriptEvent::OnBatchExported; ++e)
            events->addItem(CScriptListCtrl::GetEventCaption(e), e);
        return events;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* events = static_cast<QComboBox*>(editor);
        // The current event comes from the UserRole data that ShowRow stores, since the cell's
        // text is only a translated caption.
        events->setCurrentIndex(events->findData(index.data(Qt::UserRole)));
        events->showPopup();
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        // Does not write to the model: SetEvent changes the scripts and then refreshes the rows
        // concerned, including that of a script that lost the event.
        m_list->SetEvent(index.row(), static_cast<QComboBox*>(editor)->currentData().toInt());
    }

private:
    CScriptListCtrl* m_list;
};
} // namespace

CScriptListCtrl::CScriptListCtrl(CBatchTypeScripts& scripts, CScriptToolbar& toolbar, QWidget* parent,
                                 TNewScript newScript, TConfirm confirm, TEditScripts editScripts)
    : QTreeWidget(parent), m_scripts(scripts), m_toolbar(toolbar), m_newScript(std::move(newScript)),
      m_confirm(std::move(confirm)), m_editScripts(std::move(editScripts))
{
    if (!m_editScripts) {
        m_editScripts = [](QWidget* parent, CBatchTypeScripts& scripts, int32_t index) {
            EditBatchTypeScripts(parent, scripts, index);
        };
    }
    if (!m_newScript) {
        m_newScript = [this](QWidget* parent, CUnicodeString& name, int32_t& event) {
            CNewScriptDlg dialog(parent, m_scripts, name, event);
            return dialog.exec() == QDialog::Accepted;
        };
    }
    if (!m_confirm) {
        m_confirm = [this](const CUnicodeString& text) {
            return QMessageBox::question(this, QString(), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        };
    }
    setColumnCount(2);
    setHeaderLabels({Messages::Text(u"MSG_PY_COL_NAME"_s), Messages::Text(u"MSG_PY_COL_EVENT"_s)});
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Turns off the view's own ways to start editing, so an editor opens only through the editItem
    // calls below and in keyPressEvent.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setSectionResizeMode(QHeaderView::Stretch);
    setItemDelegateForColumn(kEventColumn, new CEventDelegate(this));
    connect(this, &QTreeWidget::itemChanged, this, &CScriptListCtrl::OnRenamed);
    // A double click on the name opens the script itself, which is why renaming is left to F2.
    // With several rows selected it does nothing.
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int column) {
        if (column == kNameColumn && selectedItems().size() == 1)
            EditScript();
    });
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* row, int column) {
        if (column == kEventColumn)
            editItem(row, kEventColumn);
    });
    FillList();
}

QString CScriptListCtrl::GetEventCaption(int32_t event)
{
    // Indexed by event value, so the order must match ScriptEvent, and a new event needs an entry
    // here. Entry 0, no event, gives an empty caption.
    static const char* const captions[] = {
        nullptr,
        "MSG_PY_SCRIPT_EVENT_AFTER_START",
        "MSG_PY_SCRIPT_EVENT_BEFORE_EXIT",
        "MSG_PY_SCRIPT_EVENT_AFTER_SCAN_COMPLETE",
        "MSG_PY_SCRIPT_EVENT_AFTER_PAGE_ADD",
        "MSG_PY_SCRIPT_EVENT_AFTER_BATCH_CREATE",
        "MSG_PY_SCRIPT_EVENT_AFTER_DOCUMENT_CREATE",
        "MSG_PY_SCRIPT_EVENT_BEFORE_ITEM_DELETE",
        "MSG_PY_SCRIPT_EVENT_BEFORE_PAGE_TRANSFORM",
        "MSG_PY_SCRIPT_EVENT_AFTER_PAGE_TRANSFORM",
        "MSG_PY_SCRIPT_EVENT_BEFORE_EXPORT",
        "MSG_PY_SCRIPT_EVENT_AFTER_EXPORT",
    };
    PY_ASSERT(event >= 0 && event < int32_t(std::size(captions)));
    return captions[event] ? Messages::Text(QString::fromLatin1(captions[event])) : QString();
}

void CScriptListCtrl::ShowRow(int row)
{
    // The former value is put back at the end instead of false, so a call from within FillList
    // does not end its protection early.
    const bool filling = m_filling;
    m_filling = true;
    QTreeWidgetItem* item = topLevelItem(row);
    const CBatchTypeScript& script = m_scripts[row + 1];
    item->setText(kNameColumn, script.Name);
    item->setText(kEventColumn, GetEventCaption(script.Event));
    item->setData(kEventColumn, Qt::UserRole, script.Event);
    m_filling = filling;
}

void CScriptListCtrl::FillList()
{
    m_filling = true;
    clear();
    // Starts at 1 to skip the entry without a row; each new item is appended, so script i lands in
    // row i - 1 as ShowRow expects.
    for (int32_t i = 1; i < m_scripts.GetSize(); ++i) {
        auto* item = new QTreeWidgetItem(this);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        ShowRow(i - 1);
    }
    if (topLevelItemCount() > 0) {
        topLevelItem(0)->setSelected(true);
        // NoUpdate moves only the current item and leaves the selection made above as it is.
        setCurrentItem(topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
    }
    m_filling = false;
}

void CScriptListCtrl::SetEvent(int row, int32_t event)
{
    PY_ASSERT(row >= 0 && row < topLevelItemCount());
    // The result is the index of the script that had the event before, or negative if no other row
    // needs redrawing.
    const int32_t loser = BindScriptEvent(m_scripts, row + 1, event);
    if (loser >= 0)
        ShowRow(loser - 1);
    ShowRow(row);
}

void CScriptListCtrl::OnRenamed(QTreeWidgetItem* item, int column)
{
    // Text set by ShowRow and FillList also raises itemChanged; without this test, filling the
    // list would run as a series of renames.
    if (m_filling || column != kNameColumn)
        return;
    const int row = indexOfTopLevelItem(item);
    if (!RenameScript(m_scripts, m_toolbar, row + 1, item->text(kNameColumn)))
        Warning(Messages::Text(u"MSG_PY_NAME_IS_BAD"_s));
    // Redrawn after success and refusal alike, so the cell shows the name the script really holds
    // and not the text that was typed.
    ShowRow(row);
}

void CScriptListCtrl::AddScript()
{
    int last = -1;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->isSelected())
            last = i;
    }
    // Row last is script last + 1, so the place after it is last + 2: with five scripts and row 2
    // selected, the new one gets index 4 and row 3. Without a selection it gets index 6, the size,
    // and goes to the end.
    const int32_t index = last >= 0 ? last + 2 : m_scripts.GetSize();
    CUnicodeString name;
    int32_t event = ScriptEvent::None;
    if (!m_newScript(this, name, event))
        return;
    InsertScript(m_scripts, index, name, event);
    FillList();
    // FillList selects the first row; that has to be cleared, or EditScript would open the first
    // script instead of the new one.
    clearSelection();
    QTreeWidgetItem* added = topLevelItem(index - 1);
    added->setSelected(true);
    setCurrentItem(added, 0, QItemSelectionModel::NoUpdate);
    EditScript();
}

// Takes the topmost selected row, whatever order the rows were selected in, and does nothing
// without a selection.
void CScriptListCtrl::EditScript()
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->isSelected()) {
            m_editScripts(this, m_scripts, i + 1);
            return;
        }
    }
}

void CScriptListCtrl::DeleteScripts()
{
    std::vector<int32_t> indexes;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->isSelected())
            indexes.push_back(i + 1);
    }
    // The question is skipped when nothing is selected. The indexes are in ascending order, as the
    // rows are walked from the top.
    if (indexes.empty() || !m_confirm(Messages::Text(u"MSG_PY_DELETE_SELECTED_ITEMS_PROMPT"_s)))
        return;
    ::DeleteScripts(m_scripts, m_toolbar, indexes);
    FillList();
}

void CScriptListCtrl::SelectAllListItems()
{
    selectAll();
    setFocus();
}

QLineEdit* CScriptListCtrl::GetNameEditor() const
{
    // An open event list is also an editing state, so the column is tested as well.
    if (state() != QAbstractItemView::EditingState || currentIndex().column() != kNameColumn)
        return nullptr;
    return qobject_cast<QLineEdit*>(indexWidget(currentIndex()));
}

void CScriptListCtrl::keyPressEvent(QKeyEvent* event)
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // With one row selected, F2 edits the name and Space opens the event list; otherwise both keys
    // keep their usual meaning in the tree.
    if (selected.size() == 1 && (event->key() == Qt::Key_F2 || event->key() == Qt::Key_Space)) {
        editItem(selected[0], event->key() == Qt::Key_F2 ? kNameColumn : kEventColumn);
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
