/*
 * Holds the batch's properties in a copy that the general and registration pages edit, and stores
 * them in the batch on OK. The batch may vanish while the sheet is open, so its identifier is kept
 * beside the pointer, and a null pointer means that it is gone.
 */
#include "Dialogs/BatchPropertiesDlg.h"

#include "Dialogs/BatchPropertiesGeneralPage.h"
#include "Dialogs/ItemPropertiesRegParamsPage.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

#include <QScopeGuard>

using namespace Qt::StringLiterals;

// The pointer is asserted while m_batch is initialised because the members declared after it
// already dereference the batch.
CBatchPropertiesDlg::CBatchPropertiesDlg(CBatch* batch, QWidget* parent, const CBatchPropertiesHooks& hooks)
    : CItemPropertiesSheet(Messages::Text(u"MSG_PY_BATCH_PROPERTIES_STRING"_s), parent), m_batch([batch] {
          PY_ASSERT(batch);
          return batch;
      }()),
      m_workspace(batch->GetWorkspace()), m_batchId(batch->GetId()), m_values(ReadItemProperties(*batch))
{
    m_generalPage = new CBatchPropertiesGeneralPage(*this, *batch, m_values, hooks.ask);
    m_exportTasksPage = new CBatchExportTasksPage(*this, *batch, hooks.resume, hooks.ask);
    m_regParamsPage = new CItemPropertiesRegParamsPage(&m_values.Params);
    AddPage(m_generalPage);
    AddPage(m_exportTasksPage);
    AddPage(m_regParamsPage);
    resize(600, 440);
    LoadPages();
}

CBatchPropertiesDlg::~CBatchPropertiesDlg() = default;

void CBatchPropertiesDlg::AddLastExportTask()
{
    if (m_batch)
        m_exportTasksPage->AddLastTask();
}

void CBatchPropertiesDlg::RemoveExportTask(int32_t taskId)
{
    // Only rows are touched, so this works without a batch too.
    m_exportTasksPage->RemoveTask(taskId);
}

void CBatchPropertiesDlg::UpdateGeneralPage()
{
    if (m_batch)
        m_generalPage->RefreshExportInfo();
}

void CBatchPropertiesDlg::OnBatchChanged()
{
    if (!m_batch)
        return;
    m_generalPage->RefreshExportInfo();
    m_exportTasksPage->SyncTasks();
}

void CBatchPropertiesDlg::OnBatchRemoved()
{
    // Cleared before closing, so that nothing run by reject still sees the batch.
    m_batch = nullptr;
    reject();
}

void CBatchPropertiesDlg::RefreshRegParamsPage()
{
    m_regParamsPage->RefreshParams();
}

void CBatchPropertiesDlg::SaveRegParamsPage()
{
    m_regParamsPage->SaveParams();
}

void CBatchPropertiesDlg::ResumeExportTasks(const CArray<int32_t>& taskIds, const ResumeExportTask& resume)
{
    if (!m_batch || !resume)
        return;
    m_batch->Unlock();
    // Runs on an exception too. The old pointer may dangle by now, so the batch is looked up by
    // identifier, then locked again or the sheet closed.
    const auto relock = qScopeGuard([this] {
        m_batch = m_workspace.FindBatchByID(m_batchId);
        if (m_batch)
            m_batch->Lock();
        else
            reject();
    });
    for (const int32_t taskId : taskIds) {
        resume(taskId);
        // Once an export has removed the batch, the remaining tasks have nothing to resume.
        if (!m_workspace.FindBatchByID(m_batchId))
            break;
    }
}

void CBatchPropertiesDlg::accept()
{
    // Without a batch there is nothing to store, so OK ends like Cancel.
    if (!m_batch) {
        reject();
        return;
    }
    CItemPropertiesSheet::accept();
}

void CBatchPropertiesDlg::OnApply()
{
    StoreBatchProperties(*m_batch, m_values);
}
