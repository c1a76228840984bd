/*
 * Edits an ordered list of names, loaded from the application settings and written back only by
 * accept(). Adding, deleting and selecting work on the list widget, which holds the working state
 * until then. Deleting and selecting all depend on the focus: with the edit focused they act on
 * its text, otherwise on the list, and UpdateButtons() enables the buttons by the same rule.
 */
#include "Dialogs/TaskBatchInfoDlg.h"

#include "Platform/Objects/Messages.h"
#include "Platform/Window/DataExchange.h"
#include "Services/Settings/AppSettings.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>

using namespace Qt::StringLiterals;

namespace
{
constexpr int NameEditId = 1245;
constexpr int NameListId = 1246;
} // namespace

CTaskBatchInfoDlg::CTaskBatchInfoDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Messages::Text(u"MSG_PY_TASK_BATCH_INFO_TITLE"_s));
    m_edit = new QLineEdit(this);
    SetControlId(m_edit, NameEditId);
    m_list = new QListWidget(this);
    SetControlId(m_list, NameListId);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const CUnicodeString& name : GetAppSettings().RescanTaskBatchParams)
        m_list->addItem(name);
    m_add = new QPushButton(Messages::Text(u"MSG_PY_TASK_BATCH_INFO_ADD"_s), this);
    m_delete = new QPushButton(Messages::Text(u"MSG_PY_TASK_BATCH_INFO_DELETE"_s), this);
    m_selectAll = new QPushButton(Messages::Text(u"MSG_PY_TASK_BATCH_INFO_SELECT_ALL"_s), this);
    // The edit takes the standard edit commands itself; the buttons act on the list otherwise.
    m_delete->setFocusPolicy(Qt::NoFocus);
    // A button that took the focus on a click would make hasFocus() false for the edit, and the
    // command would always act on the list.
    m_selectAll->setFocusPolicy(Qt::NoFocus);
    connect(m_add, &QPushButton::clicked, this, &CTaskBatchInfoDlg::AddName);
    connect(m_delete, &QPushButton::clicked, this, &CTaskBatchInfoDlg::DeleteNames);
    connect(m_selectAll, &QPushButton::clicked, this, &CTaskBatchInfoDlg::SelectAll);
    connect(m_edit, &QLineEdit::textChanged, this, &CTaskBatchInfoDlg::UpdateButtons);
    connect(m_edit, &QLineEdit::returnPressed, this, &CTaskBatchInfoDlg::AddName);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &CTaskBatchInfoDlg::UpdateButtons);
    // The state of the buttons depends on which widget has the focus, and neither the text nor the
    // selection signal reports a focus change.
    connect(qApp, &QApplication::focusChanged, this, &CTaskBatchInfoDlg::UpdateButtons);
    auto* deleteKey = new QShortcut(QKeySequence::Delete, m_list);
    // Limits the key to the list itself, so that Delete in the edit still removes a character.
    deleteKey->setContext(Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, &CTaskBatchInfoDlg::DeleteNames);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Enter in the edit adds the name; it does not close the dialog.
    buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Ok)->setDefault(false);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(Messages::Text(u"MSG_PY_TASK_BATCH_INFO_PROMPT"_s), this), 0, 0, 1, 2);
    layout->addWidget(m_edit, 1, 0);
    layout->addWidget(m_add, 1, 1);
    layout->addWidget(m_list, 2, 0, 3, 1);
    layout->addWidget(m_delete, 2, 1);
    layout->addWidget(m_selectAll, 3, 1);
    layout->setRowStretch(4, 1);
    layout->addWidget(buttons, 5, 0, 1, 2);
    UpdateButtons();
}

void CTaskBatchInfoDlg::UpdateButtons()
{
    const bool editFocused = m_edit->hasFocus();
    m_add->setEnabled(!m_edit->text().trimmed().isEmpty());
    // With the edit focused the button stays enabled even when the text is empty; clearing then
    // changes nothing.
    m_delete->setEnabled(editFocused || !m_list->selectedItems().isEmpty());
    m_selectAll->setEnabled(editFocused || m_list->count() > 0);
}

void CTaskBatchInfoDlg::AddName()
{
    const QString name = m_edit->text().trimmed();
    if (name.isEmpty())
        return;
    m_edit->clear();
    QListWidgetItem* entry = nullptr;
    // Stops at the first name equal in any letter case, so typing "batch" selects a listed "Batch"
    // and leaves its spelling alone.
    for (int row = 0; row < m_list->count() && !entry; ++row) {
        if (m_list->item(row)->text().compare(name, Qt::CaseInsensitive) == 0)
            entry = m_list->item(row);
    }
    if (!entry) {
        int row = m_list->count();
        // Searches from the bottom for the last selected row. With A, B, C and D listed and A and
        // C selected, it stops at 2 and the new name goes to row 3, before D.
        for (int i = m_list->count() - 1; i >= 0; --i) {
            if (m_list->item(i)->isSelected()) {
                row = i + 1;
                break;
            }
        }
        entry = new QListWidgetItem(name);
        m_list->insertItem(row, entry);
    }
    m_list->clearSelection();
    entry->setSelected(true);
    // Makes the entry the current one as well, so that moving by keyboard continues from it.
    m_list->setCurrentItem(entry, QItemSelectionModel::Current);
    m_list->scrollToItem(entry);
    UpdateButtons();
}

void CTaskBatchInfoDlg::DeleteNames()
{
    if (m_edit->hasFocus()) {
        m_edit->clear();
        return;
    }
    // Runs from the bottom up, because removing a row shifts only the rows below it, which have
    // already been checked.
    for (int row = m_list->count() - 1; row >= 0; --row) {
        // takeItem() hands the item over to the caller, so it has to be deleted here.
        if (m_list->item(row)->isSelected())
            delete m_list->takeItem(row);
    }
    UpdateButtons();
}

void CTaskBatchInfoDlg::SelectAll()
{
    if (m_edit->hasFocus())
        m_edit->selectAll();
    else
        m_list->selectAll();
}

void CTaskBatchInfoDlg::accept()
{
    // Must run before the names are collected, or a name still in the edit would be lost. It does
    // nothing when the edit is blank.
    AddName();
    CArray<CUnicodeString> names;
    for (int row = 0; row < m_list->count(); ++row)
        names.Add(m_list->item(row)->text());
    // The row order becomes the stored order, and an empty list is stored too.
    GetAppSettings().RescanTaskBatchParams = std::move(names);
    QDialog::accept();
}
