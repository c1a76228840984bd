#pragma once

#include "Workspace/ApplicationShell.h"
#include "Workspace/Items/Batch.h"

#include <QStringList>

#include <functional>

// The main window's side of a workstation that runs no export in place and whose batch types are
// writable and, unless a test locks them, not locked. What scripts start through the main window is
// recorded: scans run the test's action, exports are listed as "batch name:command:skip options".
class CFakeApplicationShell : public IApplicationShell
{
public:
    bool AreBatchTypesWriteLocked() const override { return false; }
    bool AreBatchTypesLocked() const override { return batchTypesLocked; }
    int32_t GetInPlaceExportTaskId(const CBatch&) const override { return -1; }
    void ShowRegParamsPanel(bool) override {}

    bool IsMainWindowAlive() const override { return mainWindowAlive; }
    void RunIdleProcessing() override { ++idleRuns; }
    bool MayCloseMainWindow() override { return mayClose; }
    void QuitApplication() override { ++quits; }
    bool IsScanning() const override { return scanning; }
    void ScanWithCurrentBatchType() override
    {
        if (scan)
            scan();
    }
    bool CanExportBatch(const CBatch& batch, ExportCommand command) const override
    {
        return !canExport || canExport(batch, command);
    }
    void ExportBatch(CBatch& batch, ExportCommand command, bool skipOptions) override
    {
        exports << batch.GetName() + u':' + QString::number(int(command)) + u':' + (skipOptions ? u'1' : u'0');
    }

    bool batchTypesLocked = false;
    bool mainWindowAlive = true;
    bool mayClose = false;
    int quits = 0;
    int idleRuns = 0;
    bool scanning = false;
    std::function<void()> scan;
    std::function<bool(const CBatch&, ExportCommand)> canExport;
    QStringList exports;
};
