/*
 * Lists the workspace's batch types and runs the commands on them. Each row keeps a plain pointer
 * to its type, so rows and types have to be added, removed and refilled together. The button
 * commands go through Run, where each first passes the password lock, then asks its questions
 * through the prompts object, and only then changes the workspace's list and the rows. The flag
 * m_filling marks changes to rows made by the code, so that they are not taken for a rename by the
 * operator.
 */
#include "Dialogs/BatchTypeListDlg.h"

#include "Dialogs/BatchTypePasswordDlg.h"
#include "Dialogs/BatchTypePropertiesDlg.h"
#include "Dialogs/BatchTypeWizard.h"
#include "Dialogs/ExportBatchTypeDlg.h"
#include "Dialogs/SelectBatchTypesStorageDlg.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Platform/Window/DataExchange.h"
#include "ScanSupport/ScanSourceChoice.h"
#include "ScanSupport/ScanSupport.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Settings/Setup.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/BatchTypes/BatchTypesExchange.h"
#include "Workspace/Workspace.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{
constexpr int kTypeRole = Qt::UserRole;

// A row compares by the text of the sorted column, whatever the letter case.
class CBatchTypeRow : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // sortItems compares rows through this operator. "alpha" comes before "Zeta", which a
        // comparison by character codes would reverse. A row outside a tree has no sorted column
        // and uses the first.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

CBatchType* TypeOf(const QTreeWidgetItem* row)
{
    // The value must be read as the same void pointer that AddRow stored. It is valid only as long
    // as the type lives, which the row does not ensure.
    return static_cast<CBatchType*>(row->data(0, kTypeRole).value<void*>());
}

CUnicodeString SourceText(const CBatchType& type)
{
    const CScanSourceOptions& source = type.ScanSource;
    // The virtual scanner shows its source name alone; other source types get a suffix that tells
    // them apart.
    if (source.SourceType == ScanSourceType::VirtualScan)
        return source.SourceName;
    return source.SourceName + GetScanSourceTypeSuffix(source.SourceType);
}

// The prompts used when the caller passes none: each opens a real dialog over the parent. The
// commands see only the interface, so their logic does not depend on windows.
class CDialogPrompts : public IBatchTypeListPrompts
{
public:
    CDialogPrompts(QWidget* parent, CWorkspace& workspace) : m_parent(parent), m_workspace(workspace) {}

    bool Confirm(const CUnicodeString& text, bool yesNo) override
    {
        const auto buttons = yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok | QMessageBox::Cancel;
        const auto answer = QMessageBox::question(m_parent, QString(), text, buttons);
        // Only one of the two button pairs is ever shown, so testing for both accepting answers is
        // enough. Closing the box counts as a refusal.
        return answer == QMessageBox::Yes || answer == QMessageBox::Ok;
    }
    bool AskPassword() override { return AskBatchTypesPassword(m_parent, m_workspace); }
    bool RunWizard(CBatchType& type) override
    {
        // Scan support may be absent. GetScanSupport is called only when there is one, and the
        // wizard gets null otherwise.
        CBatchTypeWizard wizard(type, m_workspace.BatchTypes, m_parent, HasScanSupport() ? &GetScanSupport() : nullptr);
        return wizard.exec() == QDialog::Accepted;
    }
    bool EditProperties(CBatchType& type) override
    {
        CBatchTypePropertiesDlg sheet(
            type, m_workspace.BatchTypes, [this] { m_workspace.UpdateAllBatchTypes(); }, m_parent,
            HasScanSupport() ? &GetScanSupport() : nullptr);
        return sheet.exec() == QDialog::Accepted;
    }
    bool ChooseStorage(bool import, CUnicodeString& location, bool& requiredSet) override
    {
        CSelectBatchTypesStorageDlg dialog(m_parent, import);
        // The output arguments are written only after OK; on Cancel the caller's values stay as
        // they were.
        if (dialog.exec() != QDialog::Accepted)
            return false;
        location = dialog.GetResult().Location;
        requiredSet = dialog.GetResult().RequiredSet;
        return true;
    }
    bool ChooseExport(bool hasSelection, bool& exportAll, CUnicodeString& password) override
    {
        CExportBatchTypeDlg dialog(m_parent, hasSelection);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        exportAll = dialog.GetResult().ExportAll;
        password = dialog.GetResult().Password;
        return true;
    }

private:
    QWidget* m_parent;
    CWorkspace& m_workspace;
};
} // namespace

CBatchTypeListDlg::CBatchTypeListDlg(CWorkspace& workspace, QWidget* parent,
                                     std::unique_ptr<IBatchTypeListPrompts> prompts)
    : QDialog(parent), m_workspace(workspace),
      m_prompts(prompts ? std::move(prompts) : std::make_unique<CDialogPrompts>(this, workspace)),
      m_list(new QTreeWidget(this))
{
    setWindowTitle(Messages::Text(u"MSG_PY_BATCH_TYPES_TITLE"_s));
    SetControlId(m_list, ListId);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels(
        {Messages::Text(u"MSG_PY_PROFILE_NAME_COL"_s), Messages::Text(u"MSG_PY_PROFILE_SOURCE_COL"_s)});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Turns off the view's own ways to start editing, so the editor opens only through
    // StartRename, which checks the lock first.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view's automatic sorting is not turned on. Rows therefore stay where they are while a
    // command adds or changes them, until it calls Sort.
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setSortIndicatorShown(true);
    m_list->header()->setSectionResizeMode(QHeaderView::Stretch);
    m_list->setMinimumSize(420, 260);

    const auto button = [this](int id, const char* caption) {
        auto* b = new QPushButton(Messages::Text(QString::fromLatin1(caption)), this);
        SetControlId(b, id);
        return b;
    };
    auto* newType = button(NewId, "MSG_PY_BATCH_TYPE_NEW");
    m_copy = button(CopyId, "MSG_PY_BATCH_TYPE_COPY");
    m_properties = button(PropertiesId, "MSG_PY_BATCH_TYPE_PROPERTIES");
    m_delete = button(DeleteId, "MSG_PY_BATCH_TYPE_DELETE");
    m_export = button(ExportId, "MSG_PY_BATCH_TYPES_EXPORT");
    QPushButton* import = button(ImportId, "MSG_PY_BATCH_TYPES_IMPORT");
    QPushButton* reset = button(ResetId, "MSG_PY_BATCH_TYPES_RESET");
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {newType, m_copy, m_properties, m_delete})
        buttons->addWidget(b);
    buttons->addSpacing(12);
    for (QPushButton* b : {m_export, import, reset})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(close);

    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(newType, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(m_copy, &QPushButton::clicked, this, [this] { OnCopy(); });
    connect(m_properties, &QPushButton::clicked, this, [this] { OnProperties(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_export, &QPushButton::clicked, this, [this] { OnExport(); });
    connect(import, &QPushButton::clicked, this, [this] { OnImport(); });
    connect(reset, &QPushButton::clicked, this, [this] { OnReset(); });
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClicked(column); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    // The count is checked because OnProperties asserts exactly one selected row.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (m_list->selectedItems().size() == 1)
            OnProperties();
    });
    // The signal also comes from setText and setData in the code, which is why AddRow and
    // UpdateRow set m_filling around their changes.
    connect(m_list, &QTreeWidget::itemChanged, this, &CBatchTypeListDlg::OnRenamed);

    FillList();
    Sort();
}

CBatchTypeListDlg::~CBatchTypeListDlg() = default;

void CBatchTypeListDlg::FillList()
{
    m_filling = true;
    // Drops every old row first, as after an import or a reset their pointers may belong to types
    // that are gone.
    m_list->clear();
    const CBatchTypes& types = m_workspace.BatchTypes;
    // The entry at index 0 gets no row, so a list of size 1 is shown as empty and the checks of
    // the row count treat it so.
    for (int32_t i = 1; i < types.Types.GetSize(); ++i) {
        QTreeWidgetItem* row = AddRow(types.Types[i]);
        if (types.Types[i]->UID == m_workspace.GetCurrentBatchTypeUID()) {
            row->setSelected(true);
            m_list->setCurrentItem(row);
        }
    }
    m_filling = false;
    UpdateButtons();
}

QTreeWidgetItem* CBatchTypeListDlg::AddRow(CBatchType* type)
{
    // The former value is restored instead of false, since FillList calls this with the flag
    // already set and needs it to stay set for the rows that follow.
    const bool filling = m_filling;
    m_filling = true;
    auto* row = new CBatchTypeRow(m_list);
    row->setData(0, kTypeRole, QVariant::fromValue<void*>(type));
    // editItem opens an editor only on a row with this flag, even when the code itself asks for
    // it.
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    UpdateRow(row);
    m_filling = filling;
    return row;
}

void CBatchTypeListDlg::UpdateRow(QTreeWidgetItem* row)
{
    // Without the flag, setting the name here would raise itemChanged and enter OnRenamed, which
    // itself calls this method.
    const bool filling = m_filling;
    m_filling = true;
    const CBatchType* type = TypeOf(row);
    row->setText(0, type->Name);
    row->setText(1, SourceText(*type));
    m_filling = filling;
}

void CBatchTypeListDlg::Sort()
{
    // A positive direction means ascending. The indicator is set by hand because the header does
    // not follow sortItems.
    const Qt::SortOrder order = m_directions[size_t(m_sortColumn)] > 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
    m_list->header()->setSortIndicator(m_sortColumn, order);
    m_list->sortItems(m_sortColumn, order);
}

void CBatchTypeListDlg::OnColumnClicked(int column)
{
    if (column < 0 || column > 1)
        return;
    m_sortColumn = column;
    // Each column remembers its own direction, and a click turns it before sorting. From 1 and 1,
    // a click on column 1 gives 1 and -1 and sorts the sources descending; a click on column 0
    // then gives -1 and -1.
    m_directions[size_t(column)] = -m_directions[size_t(column)];
    Sort();
}

std::vector<CBatchType*> CBatchTypeListDlg::GetSelectedTypes() const
{
    std::vector<CBatchType*> types;
    // Goes through the rows from top to bottom, so copying and exporting take the types in the
    // order shown.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        if (m_list->topLevelItem(i)->isSelected())
            types.push_back(TypeOf(m_list->topLevelItem(i)));
    }
    return types;
}

void CBatchTypeListDlg::UpdateButtons()
{
    const auto selected = m_list->selectedItems().size();
    m_copy->setEnabled(selected > 0);
    m_properties->setEnabled(selected == 1);
    m_delete->setEnabled(selected > 0);
    // Export depends on rows being there, not on a selection, because the operator can also export
    // all types.
    m_export->setEnabled(m_list->topLevelItemCount() > 0);
}

bool CBatchTypeListDlg::PassLock(bool writeLock)
{
    const IApplicationShell& shell = GetApplicationShell();
    // Import and reset, which replace the whole list, ask about the write lock; the other commands
    // ask about the general one. The password is requested only if that lock is on.
    const bool locked = writeLock ? shell.AreBatchTypesWriteLocked() : shell.AreBatchTypesLocked();
    return !locked || m_prompts->AskPassword();
}

void CBatchTypeListDlg::SaveList()
{
    m_workspace.BatchTypes.Save({}, nullptr, {}, false);
}

// A return inside a command leaves only the lambda, so the buttons are updated after every
// outcome. A cancel ends the command silently, while a CException is shown as a warning. Steps
// completed before the exception are not undone.
void CBatchTypeListDlg::Run(const std::function<void()>& command)
{
    try {
        command();
    } catch (const CUserCancelException&) {
    } catch (const CException& failure) {
        Warning(failure);
    }
    UpdateButtons();
}

void CBatchTypeListDlg::OnNew()
{
    Run([this] {
        if (!PassLock(false))
            return;
        CBatchTypes& list = m_workspace.BatchTypes;
        // The new type belongs to this pointer until the wizard is confirmed. On Cancel it is
        // handed to DiscardNewBatchType; on OK it is released to the list, and the row then refers
        // to the list's object.
        std::unique_ptr<CBatchType> type = MakeNewBatchType(list);
        if (!m_prompts->RunWizard(*type)) {
            DiscardNewBatchType(list, std::move(type));
            return;
        }
        CBatchType* added = type.release();
        list.Add(added, false);
        m_list->clearSelection();
        QTreeWidgetItem* row = AddRow(added);
        row->setSelected(true);
        m_list->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
        Sort();
        SaveList();
    });
}

void CBatchTypeListDlg::OnCopy()
{
    Run([this] {
        if (!PassLock(false))
            return;
        // Must be read before the selection is cleared below, which would leave nothing to copy.
        const std::vector<CBatchType*> selected = GetSelectedTypes();
        PY_ASSERT(!selected.empty());
        m_list->clearSelection();
        for (const CBatchType* type : selected) {
            QTreeWidgetItem* row = AddRow(&CopyBatchType(m_workspace.BatchTypes, *type));
            row->setSelected(true);
            // NoUpdate moves the current row without touching the selection. A plain
            // setCurrentItem would select this row alone, so after copying three types only the
            // last copy would stay selected.
            m_list->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
        }
        Sort();
        SaveList();
    });
}

void CBatchTypeListDlg::OnProperties()
{
    Run([this] {
        if (!PassLock(false))
            return;
        const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
        PY_ASSERT(selected.size() == 1);
        if (!m_prompts->EditProperties(*TypeOf(selected[0])))
            return;
        // The sheet may have changed both the name and the source, so the row is rewritten before
        // sorting, which may move it.
        UpdateRow(selected[0]);
        Sort();
        SaveList();
    });
}

void CBatchTypeListDlg::OnDelete()
{
    Run([this] {
        if (!PassLock(false))
            return;
        if (!m_prompts->Confirm(Messages::Text(u"MSG_PY_DELETE_SELECTED_ITEMS_PROMPT"_s), true))
            return;
        const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
        PY_ASSERT(!selected.isEmpty());
        for (QTreeWidgetItem* row : selected) {
            // The pointer is read before the row holding it is deleted, and the row goes before
            // the type, so no row ever refers to a removed type. The loop runs over a copied list
            // of rows and is not disturbed by the deletions.
            CBatchType* type = TypeOf(row);
            delete row;
            m_workspace.BatchTypes.Remove(type);
        }
        // Runs once after all removals and before saving, so it sees the final list.
        RefreshBatchTypeUsers(m_workspace);
        SaveList();
    });
}

void CBatchTypeListDlg::OnExport()
{
    Run([this] {
        if (!PassLock(false))
            return;
        CArray<CBatchType*> selection;
        for (CBatchType* type : GetSelectedTypes())
            selection.Add(type);
        bool exportAll = true;
        CUnicodeString password;
        if (!m_prompts->ChooseExport(!selection.IsEmpty(), exportAll, password))
            return;
        CUnicodeString location;
        bool requiredSet = false;
        if (!m_prompts->ChooseStorage(false, location, requiredSet))
            return;
        // A null selection means all types. Both prompts come before this call, so cancelling
        // either one leaves nothing exported.
        ExportBatchTypes(m_workspace, location, exportAll ? nullptr : &selection, password, requiredSet);
    });
}

void CBatchTypeListDlg::OnImport()
{
    Run([this] {
        if (!PassLock(true))
            return;
        // The question about replacing is left out when no types are shown, as there is nothing to
        // lose.
        if (m_list->topLevelItemCount() > 0 &&
            !m_prompts->Confirm(Messages::Text(u"MSG_PY_REPLACE_BATCH_TYPES"_s), false))
            return;
        CUnicodeString location;
        bool requiredSet = false;
        if (!m_prompts->ChooseStorage(true, location, requiredSet))
            return;
        const bool imported = ImportBatchTypes(m_workspace, location);
        // The rows are rebuilt whatever the import returned, because they point into the list it
        // works on. The result matters only for the password below.
        FillList();
        Sort();
        // A set that brings a password the operator did not give stays locked unless it is given now.
        if (imported && GetApplicationShell().AreBatchTypesLocked())
            m_prompts->AskPassword();
    });
}

void CBatchTypeListDlg::OnReset()
{
    Run([this] {
        if (!PassLock(true))
            return;
        if (m_list->topLevelItemCount() > 0 && !m_prompts->Confirm(Messages::Text(u"MSG_PY_RESET_BATCH_TYPES"_s), true))
            return;
        ResetBatchTypes(m_workspace,
                        GetServerRootFromUrl(CSetup<CUnicodeString>(u"Shell"_s, u"LogServer"_s, {}).Get()));
        // As after an import, the old rows must not outlive the types they point to, so the list
        // is refilled before anything else uses it.
        FillList();
        Sort();
        if (GetApplicationShell().AreBatchTypesLocked())
            m_prompts->AskPassword();
    });
}

void CBatchTypeListDlg::StartRename()
{
    // Unlike the button commands, this does not ask for the password: while the types are locked,
    // or unless exactly one row is selected, nothing happens.
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.size() != 1 || GetApplicationShell().AreBatchTypesLocked())
        return;
    m_list->editItem(selected[0], 0);
}

void CBatchTypeListDlg::OnRenamed(QTreeWidgetItem* row, int column)
{
    if (m_filling || column != 0)
        return;
    CBatchType* type = TypeOf(row);
    const CUnicodeString typed = row->text(0).trimmed();
    // Typing " Invoices " over "Scan" stores "Invoices" if that name is free. Otherwise the type
    // keeps "Scan", and UpdateRow puts the old name back in the row, as it also removes the typed
    // spaces.
    if (typed != type->Name && IsBatchTypeNameFree(typed)) {
        type->Name = typed;
        type->Modified = true;
    }
    UpdateRow(row);
    // Leaves the renamed row as the single selected and current one.
    m_list->clearSelection();
    row->setSelected(true);
    m_list->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
}

void CBatchTypeListDlg::keyPressEvent(QKeyEvent* event)
{
    // F2 reaches the dialog because the list has its own edit triggers turned off.
    if (event->key() == Qt::Key_F2) {
        StartRename();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        m_list->selectAll();
        return;
    }
    // The remaining keys keep their usual meaning in a dialog, such as Escape to close it.
    QDialog::keyPressEvent(event);
}
