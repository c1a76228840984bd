#include "Frame/CommandRegistry.h"
#include "Frame/MainFrame.h"
#include "Platform/Objects/Exceptions.h"
#include "ScanSupport/ScanSupport.h"
#include "Shell/CommandTable.h"
#include "Shell/RescanTaskBatches.h"
#include "Workspace/Document.h"
#include "Workspace/Workspace.h"

void CMainFrame::RegisterRescanCommands(CCommandRegistry& c)
{
    using namespace Command;
    c.SetHandler(CancelScan, [] {
        PY_ASSERT(GetScanSupport().IsScanning());
        GetScanSupport().CancelScan();
    });
    for (const bool forward : {true, false}) {
        c.SetHandler(forward ? NextWaitingDocument : PreviousWaitingDocument, [this, forward] {
            CDocument* document = FindWaitingDocument(*m_workspace, forward);
            PY_ASSERT(document);
            m_workspace->SelectItem(document, false, false);
        });
    }
    c.SetHandler(ConfirmRescan, [this] {
        CDocument* document = GetRescanConfirmTarget(*m_workspace);
        PY_ASSERT(document);
        document->SetRescanConfirmed(true);
    }, CommandRules::EditsItems | CommandRules::ActiveBatch);
}
