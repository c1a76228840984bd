#pragma once

#include "Dialogs/ItemPropertiesControls.h"
#include "Platform/Objects/Array.h"
#include "Platform/Window/PropertySheet.h"

#include <cstdint>
#include <functional>

class CBatch;
class CBatchPropertiesDlg;
class CExportTask;
class QPushButton;
class QTreeWidget;

// Resumes one export task through the main window (which may export, and then delete, the batch).
using ResumeExportTask = std::function<void(int32_t taskId)>;

// The export-tasks page of the batch property sheet: the batch's partly finished export tasks, which the
// operator resumes or removes at once (independently of OK and Cancel).
class CBatchExportTasksPage : public CPropertyPage
{
public:
    CBatchExportTasksPage(CBatchPropertiesDlg& sheet, CBatch& batch, const ResumeExportTask& resume,
                          const YesNoQuestion& ask);

    // A row for the batch's newest partly-export task, or none for the task any more.
    void AddLastTask();
    void RemoveTask(int32_t taskId);
    // The rows follow the batch's tasks: rows of tasks it no longer holds go, its new tasks get rows.
    void SyncTasks();
    QTreeWidget* GetList() const { return m_list; }

    void ResumeSelected();
    void RemoveSelected();

    void DoDataExchange(CDataExchange&) override {}
    void UpdateControls() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void AddRow(const CExportTask& task);
    // The identifiers of the selected rows, whose rows are then deleted.
    CArray<int32_t> TakeSelectedTasks();

    CBatchPropertiesDlg& m_sheet;
    CBatch& m_batch;
    ResumeExportTask m_resume;
    YesNoQuestion m_ask;
    QTreeWidget* m_list;
    QPushButton* m_resumeButton;
    QPushButton* m_removeButton;
};
