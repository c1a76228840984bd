#pragma once

#include "Platform/Objects/Array.h"
#include "Services/Server/RescanTaskRules.h"
#include "Services/Server/ServerSession.h"

#include <QDialog>

class CWorkspace;
class QPushButton;
class QTreeWidget;

// What the rescan-task list needs of the main window.
class IRescanTaskHost
{
public:
    virtual ~IRescanTaskHost() = default;
    virtual CWorkspace& GetRescanWorkspace() = 0;
    // Sends the local batch of the task back to the server.
    virtual void ExportRescanTaskBatch(int32_t taskId) = 0;
    // Takes a complete list of the tasks that the list just read.
    virtual void UpdateRescanTasks(const CArray<CRescanTaskRecord>& tasks) = 0;
};

// The list of the rescan tasks of the data-capture server. The operator takes one task for rescanning
// (OK), sends the batches of taken tasks back, cancels taken tasks, or sends tasks to the exception queue
// with a comment. Every command that talks to the server opens its own session and ends with a refresh.
// The local batches of tasks are brought in line with the list only after a refresh that read the whole
// list: a failed refresh deletes nothing.
class CRescanTaskDialog : public QDialog
{
public:
    CRescanTaskDialog(IRescanTaskHost& host, QWidget* parent);
    ~CRescanTaskDialog() override;

    // Reads the tasks again, keeping the selection; true when the whole list was read.
    bool RefreshTasks();
    void SyncLocalBatches();
    // The task OK chose (opened and postponed on the server); null without one.
    const CRescanTaskRecord* GetChosenTask() const;
    // An export of a task's batch ended.
    void OnTaskBatchExported(int32_t taskId, bool success);

    const CArray<CRescanTaskRecord>& GetTasks() const { return m_tasks; }
    QTreeWidget* TaskList() const { return m_list; }
    QPushButton* Button(int controlId) const;
    // Selects the rows of these tasks only.
    void SelectTasks(const QList<int32_t>& taskIds);
    const CRescanTaskSortOrder& GetSortOrder() const { return m_order; }
    void SortByColumn(int32_t column);

    void accept() override;
    void SendBack();
    void showEvent(QShowEvent* event) override;
    void CancelTasks();
    void SendToException();
    void EditBatchInfo();

private:
    QList<int32_t> SelectedTaskIds() const;
    CRescanTaskRecord* FindTask(int32_t taskId);
    void FillList();
    void UpdateButtons();
    // Forgets the server batch of the task's local batch (the task no longer holds it).
    void DropServerBatch(int32_t taskId);
    std::unique_ptr<CServerSession> OpenSession() const;

    IRescanTaskHost& m_host;
    CUnicodeString m_serverRoot;
    CUnicodeString m_userName;
    CUnicodeString m_password;
    CArray<CRescanTaskRecord> m_tasks;
    bool m_complete = false;
    bool m_columnsSized = false;
    int32_t m_chosen = -1;
    CRescanTaskSortOrder m_order;
    QTreeWidget* m_list;
    QList<QPushButton*> m_buttons;
};
