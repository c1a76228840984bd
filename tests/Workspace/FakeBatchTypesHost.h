/*
 * Gives code that needs a batch types host plain public fields to inspect: a freed identifier is
 * just listed and does not come round again.
 */
#pragma once

#include "Workspace/BatchTypes/BatchTypesHost.h"

#include <QList>

// Hands out identifiers from counters and records what was given back.
class CFakeBatchTypesHost : public IBatchTypesHost
{
public:
    int32_t AllocateScanProfileID() override { return nextScanProfileId++; }
    void FreeScanProfileID(int32_t id) override { freedScanProfileIds.append(id); }
    int32_t AllocateToolbarBitmapID() override { return nextToolbarBitmapId++; }
    void FreeToolbarBitmapID(int32_t id) override { freedToolbarBitmapIds.append(id); }
    bool AreBatchTypesWriteLocked() const override { return writeLocked; }

    // Starting 100 apart, the two counters overlap after 100 scan profiles.
    int32_t nextScanProfileId = 100;
    int32_t nextToolbarBitmapId = 200;
    QList<int32_t> freedScanProfileIds;
    QList<int32_t> freedToolbarBitmapIds;
    bool writeLocked = false;
};
