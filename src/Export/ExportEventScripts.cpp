/*
 * Runs an export event's script through the workspace, lending it the result path in a record
 * object.
 */
#include "Export/ExportEventScripts.h"

#include "Workspace/Items/Batch.h"
#include "Workspace/Scripts/WorkspaceScriptObject.h"
#include "Workspace/Workspace.h"

bool CExportEventScripts::RunExportEvent(int32_t event, const CUnicodeString& info, CBatch& batch,
                                         CUnicodeString& resultPath, const CUnicodeString& text)
{
    CPtr<CExportResultPath> record = MakeObject<CExportResultPath>();
    record->Path = resultPath;
    const bool succeeded = m_workspace.RunEventScript(event, info, {&batch}, false, CPtr<IObject>(record.Get()), text);
    // The path is copied back whatever the call returned, so a false result can still come with a
    // changed path.
    resultPath = record->Path;
    return succeeded;
}
