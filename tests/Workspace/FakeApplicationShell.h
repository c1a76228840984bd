#pragma once

#include "Workspace/ApplicationShell.h"

// The main window's side of a workstation that runs no export in place and whose batch types are
// writable and, unless a test locks them, not locked.
class CFakeApplicationShell : public IApplicationShell
{
public:
    bool AreBatchTypesWriteLocked() const override { return false; }
    bool AreBatchTypesLocked() const override { return batchTypesLocked; }
    int32_t GetInPlaceExportTaskId(const CBatch&) const override { return -1; }
    void ShowRegParamsPanel(bool) override {}

    bool batchTypesLocked = false;
};
