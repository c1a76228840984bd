#pragma once

#include <cstdint>

// What the batch types need of the workspace that owns them: the identifiers that name their scanning
// profiles and toolbar bitmaps (freeing one deletes its files), and whether the application's batch-types
// file may be written.
class IBatchTypesHost
{
public:
    virtual ~IBatchTypesHost() = default;

    virtual int32_t AllocateScanProfileID() = 0;
    virtual void FreeScanProfileID(int32_t id) = 0;
    virtual int32_t AllocateToolbarBitmapID() = 0;
    virtual void FreeToolbarBitmapID(int32_t id) = 0;

    // True while the workstation runs on a password-protected batch-types file other than its default
    // one: the list is then never written.
    virtual bool AreBatchTypesWriteLocked() const = 0;
};
