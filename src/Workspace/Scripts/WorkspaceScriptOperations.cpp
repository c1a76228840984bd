// The members of the workspace script object that scan, export and run other scripts.
#include "Workspace/Scripts/WorkspaceScriptObject.h"

#include "Platform/Objects/CheckedCast.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Scripts/ScriptArguments.h"
#include "Workspace/Workspace.h"

using namespace Qt::StringLiterals;

namespace
{
// Nested runs each hold a workspace script object; beyond this many, RunScript refuses.
constexpr int32_t kMostScriptObjects = 128;

// With no application shell nothing counts as locked, so Scan and SendBatch then apply none of
// their operator restrictions.
bool AreBatchTypesLocked()
{
    return HasApplicationShell() && GetApplicationShell().AreBatchTypesLocked();
}

// The reference points at the workspace's own type, so a write through it changes that type for
// everyone. It must not be held across a call that may change the batch types. A current type that
// exists is a precondition, guarded by the assertion.
CBatchType& CurrentBatchType(const CWorkspace& workspace)
{
    CBatchType* type = workspace.BatchTypes.FindByUID(workspace.GetCurrentBatchTypeUID());
    PY_ASSERT(type);
    return *type;
}
} // namespace

// An empty folder argument scans from the type's own source. A given folder is written into the
// current type, because the shell's scan reads its source from there, and is taken out again
// however the scan ends.
void CWorkspaceScriptObject::Scan(const CVariant& folder)
{
    CheckOpen();
    CheckNoDrag();
    if (HasApplicationShell() && GetApplicationShell().IsScanning())
        GenerateCheck(u"ERR_PY_SCAN_ALREADY_STARTED"_s);
    if (AreBatchTypesLocked() && m_workspace.GetCurrentBatchTypeUID().isEmpty())
        GenerateCheck(u"ERR_PY_UNAVAILABLE_FOR_OPERATOR"_s);
    // The identifier and the old source are saved before anything changes; restore finds the type
    // by this identifier instead of keeping a reference through the scan.
    const CUnicodeString uid = m_workspace.GetCurrentBatchTypeUID();
    const CScanSourceOptions remembered = CurrentBatchType(m_workspace).ScanSource;
    const bool fromFolder = !folder.Deref().IsEmpty();
    if (fromFolder) {
        // Naming a folder edits the type for a while, so it is refused while types are locked,
        // even when a current type is set.
        if (AreBatchTypesLocked())
            GenerateCheck(u"ERR_PY_UNAVAILABLE_FOR_OPERATOR"_s);
        CScanSourceOptions& source = CurrentBatchType(m_workspace).ScanSource;
        source.SourceType = ScanSourceType::VirtualScan;
        source.SourceName = VariantToString(folder);
    }
    // The folder stands in for the type's own source for this scan only; it never reaches the file.
    const auto restore = [&] {
        // If the type has gone during the scan there is nothing to put back. Only the two
        // overwritten fields are restored, so a change made meanwhile to another scan option
        // survives.
        if (CBatchType* type = m_workspace.BatchTypes.FindByUID(uid)) {
            type->ScanSource.SourceType = remembered.SourceType;
            type->ScanSource.SourceName = remembered.SourceName;
        }
    };
    try {
        if (HasApplicationShell())
            GetApplicationShell().ScanWithCurrentBatchType();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// Refusals before the run go through GenerateCheck, while the outcome of the run itself comes back
// in the result object as a success flag and a message.
CPtr<CScriptResult> CWorkspaceScriptObject::RunNestedScript(const CUnicodeString& name, const CVariant& info,
                                                            const CVariant& skipShowError)
{
    CheckOpen();
    if (m_workspace.GetScriptObjects().GetSize() > kMostScriptObjects)
        GenerateCheck(u"ERR_PY_TOO_MANY_SCRIPTS"_s);
    const CUnicodeString text = info.Deref().IsEmpty() ? CUnicodeString() : VariantToString(info);
    const bool silent = !skipShowError.Deref().IsEmpty() && VariantToBool(skipShowError);
    const CBatchType& type = CurrentBatchType(m_workspace);
    // The first script is the type's global module, which no name reaches.
    const int32_t index = type.Scripts.IndexOfName(name);
    // Index 0, the global module, is refused like a missing name, so the lowest index that can run
    // is 1.
    if (index < 1)
        GenerateCheck(u"ERR_PY_SCRIPT_ABSENT"_s, name);
    // Copies: the nested script may change the batch types.
    const CBatchTypeScript script = type.Scripts[index];
    const CBatchTypeScript globalModule = type.Scripts[0];
    CWorkspaceItemArray selection;
    m_workspace.GetSelection(selection);
    const CPtr<CScriptResult> result = MakeObject<CScriptResult>();
    CUnicodeString message;
    result->Succeeded = m_workspace.RunScript(script, globalModule, 0, text, selection, silent, message);
    result->ErrorMessage = message;
    return result;
}

void CWorkspaceScriptObject::SendBatch(const CVariant& batch, ExportCommand command,
                                       const CVariant& skipShowExportOptions)
{
    const CVariant& value = batch.Deref();
    // The argument is checked before the workspace's state, so a bad batch is reported as such
    // even when the workspace is closed.
    if (value.IsEmpty() || value.IsNull() || !value.ObjectValue())
        GenerateCheck(u"ERR_PY_INVALID_ARGUMENT"_s, u"0"_s, QString(), QString());
    CheckOpen();
    CheckNoDrag();
    CBatch* target = CheckedCast<CBatch>(ItemArgument(batch, ItemType::Batch));
    const bool skipOptions = !skipShowExportOptions.Deref().IsEmpty() && VariantToBool(skipShowExportOptions);
    // With types locked, a batch whose type no longer exists cannot be sent.
    if (AreBatchTypesLocked() && !target->DoesTypeExist())
        GenerateCheck(u"ERR_PY_UNAVAILABLE_FOR_OPERATOR"_s);
    // Without a shell there is nothing to export with, which is reported like a batch that cannot
    // take this command.
    if (!HasApplicationShell() || !GetApplicationShell().CanExportBatch(*target, command))
        GenerateCheck(u"ERR_PY_EXPORT_BATCH_IMPOSSIBLE"_s);
    GetApplicationShell().ExportBatch(*target, command, skipOptions);
}
