#pragma once

#include "Export/ExportEngine.h"

class CWorkspace;

// The export events run as the batch type's event scripts, through the workspace: the exporting event's
// script sees the export's result path and may change it, which the export then uses.
class CExportEventScripts : public IExportEventScripts
{
public:
    explicit CExportEventScripts(CWorkspace& workspace) : m_workspace(workspace) {}

    bool RunExportEvent(int32_t event, const CUnicodeString& info, CBatch& batch, CUnicodeString& resultPath,
                        const CUnicodeString& text) override;

private:
    CWorkspace& m_workspace;
};
