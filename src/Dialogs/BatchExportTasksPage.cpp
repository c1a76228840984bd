/*
 * Lists a batch's partly finished export tasks, one row each, and lets the operator resume or
 * remove the selected ones. A row holds its task's identifier, not the task, so the batch's list
 * may change while the rows are shown; SyncTasks, AddLastTask and RemoveTask bring the rows in
 * line again. Resuming goes through the sheet, which lets the batch go for the export, while
 * removing changes the batch directly and saves the workspace.
 */
#include "Dialogs/BatchExportTasksPage.h"

#include "Dialogs/BatchPropertiesDlg.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Window/DataExchange.h"
#include "Shell/ItemProperties.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceCallback.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CBatchExportTasksPage::CBatchExportTasksPage(CBatchPropertiesDlg& sheet, CBatch& batch, const ResumeExportTask& resume,
                                             const YesNoQuestion& ask)
    : CPropertyPage(Messages::Text(u"MSG_PY_PROP_EXPORT_TASKS_TAB"_s)), m_sheet(sheet), m_batch(batch),
      m_resume(resume), m_ask(ask)
{
    using namespace ItemPropertiesId;
    m_list = new QTreeWidget(this);
    SetControlId(m_list, TaskList);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({Messages::Text(u"MSG_PY_TASK_DEST_COL"_s), Messages::Text(u"MSG_PY_TASK_TIME_COL"_s),
                             Messages::Text(u"MSG_PY_TASK_PROGRESS_COL"_s), Messages::Text(u"MSG_PY_TASK_NOTE_COL"_s)});
    m_resumeButton = new QPushButton(Messages::Text(u"MSG_PY_PROP_RESUME_BUTTON"_s), this);
    SetControlId(m_resumeButton, ResumeTasks);
    m_removeButton = new QPushButton(Messages::Text(u"MSG_PY_PROP_REMOVE_BUTTON"_s), this);
    SetControlId(m_removeButton, RemoveTasks);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_resumeButton);
    buttons->addWidget(m_removeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    for (const CExportTask& task : m_batch.PartlyExportTasks)
        AddRow(task);
    // The columns share the width as 12, 8, 6 and 7 parts of 34.
    const int parts[] = {12, 8, 6, 7};
    // The product is divided last, in integers, so the columns get 197, 131, 98 and 115 pixels.
    for (int column = 0; column < 4; ++column)
        m_list->header()->resizeSection(column, 560 * parts[column] / 34);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateControls(); });
    connect(m_resumeButton, &QPushButton::clicked, this, [this] { ResumeSelected(); });
    connect(m_removeButton, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    // No row is selected yet, so both buttons start disabled.
    UpdateControls();
}

void CBatchExportTasksPage::AddRow(const CExportTask& task)
{
    const CUnicodeString destination =
        GetExportDestinationCaption(task.ResultPath, &task.ExportOptions, task.LastExportType);
    auto* row = new QTreeWidgetItem(
        m_list,
        {destination, task.Time, FormatExportTaskProgress(GetExportTaskProgress(m_batch, task.TaskID)), task.Reason});
    // The identifier is the row's only link to its task; removal, syncing and the selection all
    // read it from column 0.
    row->setData(0, Qt::UserRole, task.TaskID);
}

void CBatchExportTasksPage::AddLastTask()
{
    // The newest task is the last one in the array. No existing row is looked for, so a second
    // call for the same task would show it twice.
    if (!m_batch.PartlyExportTasks->IsEmpty())
        AddRow(m_batch.PartlyExportTasks[m_batch.PartlyExportTasks->GetSize() - 1]);
}

void CBatchExportTasksPage::RemoveTask(int32_t taskId)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        if (m_list->topLevelItem(i)->data(0, Qt::UserRole).toInt() == taskId) {
            // Taking the item out of the tree hands its ownership to the caller, hence the delete.
            // An identifier without a row changes nothing.
            delete m_list->takeTopLevelItem(i);
            return;
        }
    }
}

void CBatchExportTasksPage::SyncTasks()
{
    QSet<int32_t> shown;
    // Counts down because removing a row shifts those after it. With rows 3, 5, 8 and tasks 5, 8,
    // 9, row 3 goes, 5 and 8 are noted as shown, and 9 is appended below. Rows that stay keep
    // their old text.
    for (int i = m_list->topLevelItemCount() - 1; i >= 0; --i) {
        const int32_t taskId = m_list->topLevelItem(i)->data(0, Qt::UserRole).toInt();
        if (m_batch.HasPartlyExportTask(taskId))
            shown.insert(taskId);
        else
            delete m_list->takeTopLevelItem(i);
    }
    for (const CExportTask& task : m_batch.PartlyExportTasks)
        if (!shown.contains(task.TaskID))
            AddRow(task);
}

CArray<int32_t> CBatchExportTasksPage::TakeSelectedTasks()
{
    CArray<int32_t> taskIds;
    // selectedItems returns a list of its own, so deleting rows does not disturb the loop. The
    // identifier must be read before its row is deleted.
    for (QTreeWidgetItem* row : m_list->selectedItems()) {
        taskIds.Add(row->data(0, Qt::UserRole).toInt());
        delete row;
    }
    return taskIds;
}

void CBatchExportTasksPage::ResumeSelected()
{
    // The rows go before the export starts, without a question. A task the batch still holds
    // afterwards gets a row again from SyncTasks.
    const CArray<int32_t> taskIds = TakeSelectedTasks();
    // The main window holds the batch while the sheet is open; the export needs it free. The export may
    // delete the batch: the sheet then closes and nothing here touches it again.
    m_sheet.ResumeExportTasks(taskIds, m_resume);
}

void CBatchExportTasksPage::RemoveSelected()
{
    // The selection is tested first, so the question is not asked about nothing.
    if (m_list->selectedItems().isEmpty() ||
        !AskYesNo(m_ask, this, Messages::Text(u"MSG_PY_REMOVE_SELECTED_TASKS_PROMPT"_s)))
        return;
    RemovePartlyExportTasks(m_batch, TakeSelectedTasks());
    CWorkspace& workspace = m_batch.GetWorkspace();
    // A workspace may have no callback; the tasks are then removed and saved without a view
    // update.
    if (IWorkspaceCallback* callback = workspace.GetCallback())
        callback->UpdateViews();
    workspace.Save();
}

void CBatchExportTasksPage::UpdateControls()
{
    const bool selected = !m_list->selectedItems().isEmpty();
    m_resumeButton->setEnabled(selected);
    m_removeButton->setEnabled(selected);
}

void CBatchExportTasksPage::keyPressEvent(QKeyEvent* event)
{
    // Delete does the same as the remove button, question included. With nothing selected the
    // button is disabled and the key goes to the base class like the others.
    if (event->key() == Qt::Key_Delete && m_removeButton->isEnabled()) {
        RemoveSelected();
        return;
    }
    CPropertyPage::keyPressEvent(event);
}
