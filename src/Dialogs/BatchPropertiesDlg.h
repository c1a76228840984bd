#pragma once

#include "Dialogs/BatchExportTasksPage.h"
#include "Dialogs/ItemPropertiesControls.h"
#include "Dialogs/ItemPropertiesSheet.h"
#include "Shell/ItemProperties.h"

class CBatch;
class CBatchPropertiesGeneralPage;
class CItemPropertiesRegParamsPage;
class CWorkspace;

// What the batch property sheet asks of the main window; tests answer for it.
struct CBatchPropertiesHooks
{
    ResumeExportTask resume;
    YesNoQuestion ask;
};

// The property sheet of a batch: general facts and name, priority and type; the partly finished export
// tasks; the registration values. OK stores name, priority, type and values as one undo step; Cancel
// changes nothing. Resuming or removing export tasks acts at once.
class CBatchPropertiesDlg : public CItemPropertiesSheet
{
public:
    CBatchPropertiesDlg(CBatch* batch, QWidget* parent, const CBatchPropertiesHooks& hooks = {});
    ~CBatchPropertiesDlg() override;

    // The batch shown; null once an export that the sheet resumed removed it (the sheet then closes).
    CBatch* GetBatch() const { return m_batch; }
    int32_t GetBatchId() const { return m_batchId; }
    const CItemPropertiesValues& GetValues() const { return m_values; }

    // An export of the batch progressed: the task rows and the last export shown follow it.
    void AddLastExportTask();
    void RemoveExportTask(int32_t taskId);
    void UpdateGeneralPage();
    // The batch changed while the sheet is open (an export of it went on): its export facts are shown again.
    void OnBatchChanged();
    // The batch leaves the workspace (an export removed it): the sheet closes and never touches it again.
    void OnBatchRemoved();
    // The registration page shows the values copy again, or stores its list into the copy.
    void RefreshRegParamsPage();
    void SaveRegParamsPage();

    // Resumes the tasks one after another with the batch let go; a batch that an export removed is never
    // touched again and the sheet closes.
    void ResumeExportTasks(const CArray<int32_t>& taskIds, const ResumeExportTask& resume);

    CBatchPropertiesGeneralPage* GetGeneralPage() const { return m_generalPage; }
    CBatchExportTasksPage* GetExportTasksPage() const { return m_exportTasksPage; }
    CItemPropertiesRegParamsPage* GetRegParamsPage() const { return m_regParamsPage; }

    void accept() override;

protected:
    void OnApply() override;

private:
    CBatch* m_batch;
    CWorkspace& m_workspace;
    int32_t m_batchId;
    CItemPropertiesValues m_values;
    CBatchPropertiesGeneralPage* m_generalPage;
    CBatchExportTasksPage* m_exportTasksPage;
    CItemPropertiesRegParamsPage* m_regParamsPage;
};
