/*
 * Answers a script's reads and writes on one batch. Each member tests the deleted mark first, then
 * asks the batch itself or, for the export path and text, the run whose event is being handled.
 * Which of the two answers depends on the run's event and on whether this batch is the event's
 * own.
 */
#include "Workspace/Scripts/ScriptBatchInfo.h"

#include "Platform/Objects/Exceptions.h"
#include "Services/ScriptingSupport/ScriptBatchType.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Scripts/EventScriptRunner.h"
#include "Workspace/Scripts/ScriptArguments.h"
#include "Workspace/Scripts/WorkspaceScriptObject.h"

using namespace Qt::StringLiterals;

CScriptBatchInfo::CScriptBatchInfo(CBatch* batch, CWorkspaceScriptObject* run)
    : CScriptItemInfo(batch), m_batch(batch), m_run(run)
{
    // The members use the run without a null test, so it has to be there from the start.
    PY_ASSERT(run);
}

CBatch& CScriptBatchInfo::Batch() const
{
    CheckAlive();
    return *m_batch;
}

CUnicodeString CScriptBatchInfo::GetResultPath() const
{
    const CBatch& batch = Batch();
    // The run's path counts only for the batch its event is about; a script that looks at another
    // batch gets that batch's stored result.
    if (const CUnicodeString* path = m_run->GetResultPath(); path && m_run->IsEventBatch(&batch))
        return *path;
    return batch.ExportResult;
}

void CScriptBatchInfo::SetResultPath(const CUnicodeString& path)
{
    const CBatch& batch = Batch();
    CUnicodeString* resultPath = m_run->GetResultPath();
    // GenerateCheck throws, so past this test the path pointer is not null.
    if (m_run->GetEvent() != ScriptEvent::OnBatchExporting || !resultPath || !m_run->IsEventBatch(&batch))
        GenerateCheck(u"ERR_PY_SCRIPT_CHANGE_EXPORT_RESULT_FAILED"_s);
    *resultPath = path;
}

CUnicodeString CScriptBatchInfo::GetExportError() const
{
    CBatch& batch = Batch();
    const int32_t event = m_run->GetEvent();
    // In both export events the run's text is returned even when it is empty; the batch's stored
    // reason is not consulted.
    if ((event == ScriptEvent::OnBatchExporting || event == ScriptEvent::OnBatchExported) &&
        m_run->IsEventBatch(&batch))
        return m_run->GetExportText();
    // Otherwise only a partly exported batch has an error to show. The current task is looked up
    // first, because its id need not have an entry; without one the result is empty.
    if (batch.GetExportStage() == ExportStage::PartlyExported) {
        const int32_t taskId = batch.GetCurrentExportTaskId();
        if (batch.HasPartlyExportTask(taskId))
            return batch.GetPartlyExportTask(taskId).Reason;
    }
    return {};
}

const CMemberTable& CScriptBatchInfo::MemberTable()
{
    using Self = CScriptBatchInfo;
    static const CMemberTable table =
        CMembers<Self>()
            // A batch whose type is gone shows the unsorted type.
            .Get(u"Type"_s, 0x60020000,
                 [](Self& self) { return CVariant(self.m_run->GetBatchType(self.Batch().GetTypeUID(false))); })
            .Get(u"Priority"_s, 0x60020001,
                 [](Self& self) { return CVariant(ScriptPriority(self.Batch().GetPriority())); })
            .Put(u"Priority"_s, 0x60020001, VarType::I4,
                 [](Self& self, const CVariant& v) {
                     // Fetched before the value is converted, so a deleted batch is reported ahead
                     // of a bad priority.
                     CBatch& batch = self.Batch();
                     batch.SetPriority(StoredPriority(int32_t(v.IntValue())));
                 })
            .Get(u"PageCount"_s, 0x60020003, [](Self& self) { return CVariant(self.Batch().GetPageCount()); })
            .Get(u"RegistrationProperties"_s, 0x60020004, [](Self& self) { return self.RegistrationProperties(); })
            .Get(u"ResultPath"_s, 0x60020005, [](Self& self) { return CVariant(self.GetResultPath()); })
            .Put(u"ResultPath"_s, 0x60020005, VarType::String,
                 [](Self& self, const CVariant& v) { self.SetResultPath(v.StringValue()); })
            .Get(u"ExportError"_s, 0x60020007, [](Self& self) { return CVariant(self.GetExportError()); })
            .Table();
    return table;
}
