/*
 * Shows the server's rescan tasks in a sortable tree and runs the operator's commands on the
 * selected ones. RefreshTasks fills m_tasks and FillList rebuilds the rows from it; a row carries
 * just the task id, and commands go from the selected ids back to the records through FindTask, so
 * the order of the rows need not match m_tasks. The states of the selected records decide which of
 * the command buttons are enabled. Failures are shown as warnings, after which the list is read
 * again. SyncLocalBatches relies on m_complete, so it must follow the refresh whose result it
 * uses.
 */
#include "Dialogs/RescanTaskDialog.h"

#include "Dialogs/TaskBatchInfoDlg.h"
#include "Dialogs/TaskCommentDlg.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Platform/Window/DataExchange.h"
#include "Platform/Window/WaitCursor.h"
#include "Services/Server/ServerLogin.h"
#include "Services/Settings/AppSettings.h"
#include "Shell/RescanTaskBatches.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{
constexpr int TaskListId = 1238;
// The ids are stored in each button's pellaryControlId property, by which Button() finds the
// button again.
enum ButtonId : int
{
    Take = 1,
    Close = 2,
    SendBackId = 1240,
    CancelId = 1241,
    InfoId = 1242,
    ExceptionId = 1243,
    RefreshId = 40102
};

// The order here is the column order: the index goes to GetRescanTaskColumnText and comes back
// from a header click to SortByColumn.
const char* const ColumnCaptions[] = {"MSG_PY_RESCAN_TASK_TIME_COL", "MSG_PY_RESCAN_TASK_STATUS_COL",
                                      "MSG_PY_RESCAN_TASK_PRIORITY_COL", "MSG_PY_RESCAN_TASK_INFO_COL",
                                      "MSG_PY_RESCAN_TASK_COMMENT_COL"};
// Shares of the list's width, one per caption above. They add up to 42, the divisor in showEvent,
// so a changed share needs a changed divisor. A viewport of 840 pixels gives columns of 160, 100,
// 100, 240 and 240.
const int ColumnWidths[] = {8, 5, 5, 12, 12};

// Turns a refused open, which the session reports by returning false, into an exception, so that
// callers handle it in the same catch as other failures and never go on to the next server call.
void OpenTask(CServerSession& session, int32_t taskId)
{
    if (!session.OpenTask(taskId))
        GenerateCheck(u"ERR_PY_OPENING_TASK_FAILED"_s);
}
} // namespace

CRescanTaskDialog::CRescanTaskDialog(IRescanTaskHost& host, QWidget* parent) : QDialog(parent), m_host(host)
{
    m_serverRoot = GetRescanServerRoot(GetAppSettings().RescanTaskServer);
    // The credentials are read once, here; each later OpenSession uses these same values.
    LoadServersAuth(m_userName, m_password);
    setWindowTitle(Messages::Text(u"MSG_PY_RESCAN_TASKS_TITLE"_s));
    setSizeGripEnabled(true);

    m_list = new QTreeWidget(this);
    SetControlId(m_list, TaskListId);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setColumnCount(CRescanTaskSortOrder::ColumnCount);
    QStringList captions;
    for (const char* caption : ColumnCaptions)
        captions << Messages::Text(QString::fromLatin1(caption));
    m_list->setHeaderLabels(captions);
    m_list->header()->setSectionsClickable(true);
    // The arrow stays hidden until FillList has a sort order to show.
    m_list->header()->setSortIndicatorShown(false);
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &CRescanTaskDialog::SortByColumn);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CRescanTaskDialog::UpdateButtons);
    // accept() does not check the state of the task itself, so a double click has to respect the
    // Take button, which UpdateButtons keeps in step with the selection.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (Button(Take)->isEnabled())
            accept();
    });

    // The order of the entries is the order of the buttons on screen. Refresh has no action here
    // because RefreshTasks returns a bool and does not fit the member pointer type; the loop
    // connects it through a lambda instead.
    const struct
    {
        int id;
        const char* caption;
        void (CRescanTaskDialog::*action)();
    } buttons[] = {
        {Take, "MSG_PY_RESCAN_TASK_TAKE", &CRescanTaskDialog::accept},
        {SendBackId, "MSG_PY_RESCAN_TASK_SEND_BACK", &CRescanTaskDialog::SendBack},
        {CancelId, "MSG_PY_RESCAN_TASK_CANCEL_TASKS", &CRescanTaskDialog::CancelTasks},
        {ExceptionId, "MSG_PY_RESCAN_TASK_EXCEPTION", &CRescanTaskDialog::SendToException},
        {InfoId, "MSG_PY_RESCAN_TASK_INFO", &CRescanTaskDialog::EditBatchInfo},
        {RefreshId, "MSG_PY_RESCAN_TASK_REFRESH", nullptr},
        {Close, "MSG_PY_RESCAN_TASK_CLOSE", &CRescanTaskDialog::reject},
    };
    auto* column = new QVBoxLayout;
    for (const auto& b : buttons) {
        auto* button = new QPushButton(Messages::Text(QString::fromLatin1(b.caption)), this);
        button->setProperty("pellaryControlId", b.id);
        // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would
        // then take Enter away from Take.
        button->setAutoDefault(false);
        // The stretch pushes Close to the bottom, apart from the commands.
        if (b.id == Close)
            column->addStretch(1);
        column->addWidget(button);
        m_buttons << button;
        if (b.action)
            connect(button, &QPushButton::clicked, this, b.action);
        else
            connect(button, &QPushButton::clicked, this, [this] { RefreshTasks(); });
    }
    Button(Take)->setDefault(true);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(column);

    auto* refreshKey = new QShortcut(QKeySequence::Refresh, this);
    connect(refreshKey, &QShortcut::activated, this, [this] { RefreshTasks(); });
    auto* selectAllKey = new QShortcut(QKeySequence::SelectAll, this);
    connect(selectAllKey, &QShortcut::activated, m_list, &QTreeWidget::selectAll);

    // At least 444 by 140 dialog units.
    const QFontMetrics metrics(font());
    // A horizontal dialog unit is a quarter of the average character width, a vertical one an
    // eighth of the character height. With characters of 8 by 16 pixels the minimum is 888 by 280.
    // Multiplying before dividing keeps the precision.
    const int unitX = metrics.averageCharWidth();
    const int unitY = metrics.height();
    setMinimumSize(444 * unitX / 4, 140 * unitY / 8);
    resize(minimumSize());

    // The buttons must exist by now: filling the list ends in UpdateButtons, which looks them up
    // and would raise an internal error.
    RefreshTasks();
    SyncLocalBatches();
}

CRescanTaskDialog::~CRescanTaskDialog() = default;

void CRescanTaskDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A show event comes each time the dialog is shown again; the flag keeps column widths that
    // the operator has dragged since.
    if (m_columnsSized)
        return;
    // The columns share the list's width when it first shows.
    m_columnsSized = true;
    const int width = m_list->viewport()->width();
    for (int i = 0; i < CRescanTaskSortOrder::ColumnCount; ++i)
        m_list->setColumnWidth(i, width * ColumnWidths[i] / 42);
}

// An id without a button is an internal error rather than a null result, so callers use the
// pointer unchecked.
QPushButton* CRescanTaskDialog::Button(int controlId) const
{
    for (QPushButton* button : m_buttons) {
        if (button->property("pellaryControlId").toInt() == controlId)
            return button;
    }
    PY_INTERNAL_ERROR();
}

std::unique_ptr<CServerSession> CRescanTaskDialog::OpenSession() const
{
    return std::make_unique<CServerSession>(m_serverRoot, m_userName, m_password);
}

// Gives the ids in the order of the rows, so commands work through the tasks from top to bottom.
// Ids are used because they survive a refresh, while rows and records do not.
QList<int32_t> CRescanTaskDialog::SelectedTaskIds() const
{
    QList<int32_t> ids;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (item->isSelected())
            ids << item->data(0, Qt::UserRole).toInt();
    }
    return ids;
}

// The pointer leads into m_tasks and is good only until the next refresh. Null means that the last
// list read does not hold the task. The id -1 stands for no task, as in FillList, and may not be
// looked up.
CRescanTaskRecord* CRescanTaskDialog::FindTask(int32_t taskId)
{
    PY_ASSERT(taskId != -1);
    for (CRescanTaskRecord& task : m_tasks) {
        if (task.taskId == taskId)
            return &task;
    }
    return nullptr;
}

bool CRescanTaskDialog::RefreshTasks()
{
    const CWaitCursor wait;
    const QList<int32_t> selected = SelectedTaskIds();
    // The old records go before the read, so after a failure the list does not show outdated tasks
    // as current.
    m_tasks.DeleteAt(0, m_tasks.GetSize());
    m_complete = false;
    try {
        // A missing server is raised into the same catch, so it shows as a warning and leaves
        // m_complete false.
        if (m_serverRoot.isEmpty())
            GenerateCheck(u"MSG_PY_INVALID_SERVER"_s);
        OpenSession()->GetRescanTasks(m_tasks);
        m_complete = true;
    } catch (const CException& failure) {
        Warning(failure);
    }
    // A local batch in the middle of its export overrides the state from the server. SendBack,
    // CancelTasks and SendToException skip tasks in the Sending state, so a batch on its way is
    // not touched twice.
    CWorkspace& workspace = m_host.GetRescanWorkspace();
    for (CRescanTaskRecord& task : m_tasks) {
        const CBatch* batch = workspace.FindBatchByServerTaskID(task.taskId);
        if (batch && batch->GetExportStage() == ExportStage::Process)
            task.state = RescanTaskState::Sending;
    }
    FillList();
    SelectTasks(selected);
    // The host gets complete lists only, with the Sending states already set.
    if (m_complete)
        m_host.UpdateRescanTasks(m_tasks);
    return m_complete;
}

void CRescanTaskDialog::FillList()
{
    const CArray<CUnicodeString>& names = GetAppSettings().RescanTaskBatchParams;
    QList<const CRescanTaskRecord*> rows;
    for (const CRescanTaskRecord& task : m_tasks)
        rows << &task;
    // Pointers are sorted, not records, so m_tasks keeps its order and an index into it, such as
    // m_chosen, is not upset by a click on a header. Being stable, the sort leaves tasks that
    // compare equal in the order they were read.
    std::stable_sort(rows.begin(), rows.end(), [&](const CRescanTaskRecord* a, const CRescanTaskRecord* b) {
        return m_order.Compare(*a, *b, names) < 0;
    });
    // The selection and the current row are noted as ids before clear() destroys the items.
    const QList<int32_t> selected = SelectedTaskIds();
    const QTreeWidgetItem* current = m_list->currentItem();
    const int32_t currentId = current ? current->data(0, Qt::UserRole).toInt() : -1;
    m_list->clear();
    for (const CRescanTaskRecord* task : rows) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setData(0, Qt::UserRole, task->taskId);
        for (int32_t column = 0; column < CRescanTaskSortOrder::ColumnCount; ++column) {
            const QString text = GetRescanTaskColumnText(*task, column, names);
            item->setText(column, text);
            item->setToolTip(column, text);
        }
    }
    SelectTasks(selected);
    // SelectTasks makes the last selected row current, so the former current row is restored after
    // it. NoUpdate moves the current row without changing the selection.
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (item->data(0, Qt::UserRole).toInt() == currentId)
            m_list->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    }
    const CRescanTaskSortOrder::CKey& first = m_order.GetKey(0);
    m_list->header()->setSortIndicatorShown(true);
    m_list->header()->setSortIndicator(first.column, first.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    // Refilling loses the scroll position; the current row, or else the first selected one, is
    // brought back into view.
    if (QTreeWidgetItem* shown = m_list->currentItem()
                                     ? m_list->currentItem()
                                     : (m_list->selectedItems().isEmpty() ? nullptr : m_list->selectedItems()[0]))
        m_list->scrollToItem(shown);
    UpdateButtons();
}

void CRescanTaskDialog::SelectTasks(const QList<int32_t>& taskIds)
{
    m_list->clearSelection();
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (taskIds.contains(item->data(0, Qt::UserRole).toInt())) {
            item->setSelected(true);
            m_list->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        }
    }
    // Needed even though selection changes call it too: when the selection stays empty no signal
    // comes, yet the states of the tasks may have changed.
    UpdateButtons();
}

void CRescanTaskDialog::SortByColumn(int32_t column)
{
    m_order.Click(column);
    FillList();
}

void CRescanTaskDialog::UpdateButtons()
{
    CArray<uint32_t> states;
    // Ids whose record is gone are left out, so the rules see only the states of known tasks.
    for (const int32_t id : SelectedTaskIds()) {
        if (const CRescanTaskRecord* task = FindTask(id))
            states.Add(task->state);
    }
    const CRescanTaskCommands commands = GetRescanTaskCommands(states);
    Button(Take)->setEnabled(commands.take);
    Button(SendBackId)->setEnabled(commands.sendBack);
    Button(CancelId)->setEnabled(commands.cancel);
    Button(ExceptionId)->setEnabled(commands.exception);
}

// The result points into m_tasks, so it must be used before the list is read again.
const CRescanTaskRecord* CRescanTaskDialog::GetChosenTask() const
{
    return m_chosen >= 0 ? &m_tasks[m_chosen] : nullptr;
}

// With no task or several selected it closes as accepted but chooses none, and GetChosenTask gives
// null. With one, the server calls come first, and the dialog closes only when both succeeded.
void CRescanTaskDialog::accept()
{
    const QList<int32_t> selected = SelectedTaskIds();
    if (selected.size() != 1) {
        QDialog::accept();
        return;
    }
    const int32_t taskId = selected[0];
    {
        const CWaitCursor wait;
        try {
            const std::unique_ptr<CServerSession> session = OpenSession();
            OpenTask(*session, taskId);
            session->PostponeTask(taskId);
        } catch (const CException& failure) {
            // Neither a refused open nor a failed postpone takes the task.
            Warning(failure);
            // The failure may mean that the list is out of date, so it is read again; returning
            // here keeps the dialog open for another choice.
            RefreshTasks();
            SyncLocalBatches();
            return;
        }
    }
    for (int32_t i = 0; i < m_tasks.GetSize(); ++i) {
        if (m_tasks[i].taskId == taskId)
            m_chosen = i;
    }
    QDialog::accept();
}

void CRescanTaskDialog::SendBack()
{
    for (const int32_t taskId : SelectedTaskIds()) {
        // The record is looked up anew for each id, so no pointer into m_tasks is held across the
        // host's export. A mixed selection is allowed: tasks in other states are skipped.
        const CRescanTaskRecord* task = FindTask(taskId);
        if (!task || task->state != RescanTaskState::Returned)
            continue;
        try {
            m_host.ExportRescanTaskBatch(taskId);
        } catch (const CException& failure) {
            Warning(failure);
        }
    }
    RefreshTasks();
}

void CRescanTaskDialog::DropServerBatch(int32_t taskId)
{
    if (CBatch* batch = m_host.GetRescanWorkspace().FindBatchByServerTaskID(taskId))
        batch->QVBatchID = -1;
}

void CRescanTaskDialog::CancelTasks()
{
    {
        // This block ends the wait cursor and the session before RefreshTasks opens a session of
        // its own.
        const CWaitCursor wait;
        std::unique_ptr<CServerSession> session;
        try {
            session = OpenSession();
        } catch (const CException& failure) {
            Warning(failure);
        }
        // Without a session the loop runs over an empty list, and the refresh below still happens.
        for (const int32_t taskId : session ? SelectedTaskIds() : QList<int32_t>()) {
            const CRescanTaskRecord* task = FindTask(taskId);
            if (!task || task->state != RescanTaskState::Returned)
                continue;
            try {
                OpenTask(*session, taskId);
                session->CancelTask(taskId);
            } catch (const CException& failure) {
                Warning(failure);
                continue;
            }
            // Reached only after the server cancelled the task; after a failure the local batch
            // keeps its server batch.
            DropServerBatch(taskId);
        }
    }
    RefreshTasks();
    SyncLocalBatches();
}

void CRescanTaskDialog::SendToException()
{
    const QList<int32_t> selected = SelectedTaskIds();
    if (selected.isEmpty())
        return;
    CUnicodeString comment;
    // A single task's earlier comment is quoted as the starting text. For several tasks the text
    // starts empty, since one comment goes to all of them.
    if (selected.size() == 1) {
        const CRescanTaskRecord* task = FindTask(selected[0]);
        if (task && !task->comment.isEmpty())
            comment = QuoteTaskComment(task->comment);
    }
    CTaskCommentDlg dialog(this, comment);
    if (dialog.exec() == QDialog::Accepted) {
        const CWaitCursor wait;
        CWorkspace& workspace = m_host.GetRescanWorkspace();
        // The guard spans the whole loop, so the deletion of several batches falls into one undo
        // group.
        const CUndoGroupGuard group(workspace.UndoStack);
        try {
            const std::unique_ptr<CServerSession> session = OpenSession();
            for (const int32_t taskId : selected) {
                const CRescanTaskRecord* task = FindTask(taskId);
                if (!task || task->state == RescanTaskState::Sending)
                    continue;
                // The inner try lets the loop go on after one task failed; the outer one catches a
                // session that cannot be opened, which ends the whole command.
                try {
                    OpenTask(*session, taskId);
                    session->SendTaskToException(taskId, comment);
                } catch (const CException& failure) {
                    Warning(failure);
                    continue;
                }
                // The local batch is deleted only once the server has moved its task.
                if (CBatch* batch = workspace.FindBatchByServerTaskID(taskId))
                    workspace.DeleteBatch(batch, true);
            }
        } catch (const CException& failure) {
            Warning(failure);
        }
    }
    RefreshTasks();
    SyncLocalBatches();
}

void CRescanTaskDialog::EditBatchInfo()
{
    CTaskBatchInfoDlg dialog(this);
    // A cancelled dialog leaves the list as it is, unlike the server commands, which refresh in
    // either case.
    if (dialog.exec() == QDialog::Accepted)
        RefreshTasks();
}

void CRescanTaskDialog::SyncLocalBatches()
{
    // RefreshTasks clears the flag before it reads, so a list left empty by a failure is not
    // mistaken for a server without tasks.
    if (!m_complete)
        return;
    try {
        SyncRescanTaskBatches(m_host.GetRescanWorkspace(), m_tasks);
    } catch (const CException& failure) {
        Warning(failure);
    }
}

// The refresh can still find the batch in its export stage and mark the task Sending although the
// export has ended. In that case the outcome sets the state: SentBack on success, Returned on
// failure, which lets the operator send it again. Any other state found by the refresh stands.
void CRescanTaskDialog::OnTaskBatchExported(int32_t taskId, bool success)
{
    RefreshTasks();
    CRescanTaskRecord* task = FindTask(taskId);
    if (!task || task->state != RescanTaskState::Sending)
        return;
    task->state = success ? RescanTaskState::SentBack : RescanTaskState::Returned;
    FillList();
}
