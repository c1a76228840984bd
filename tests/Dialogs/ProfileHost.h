/*
 * Hands out scan-profile numbers from 100 upwards and records those in use and those freed, so
 * that a test can check both.
 */
#pragma once

#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/BatchTypes/BatchTypesHost.h"

#include <QFile>

#include <set>
#include <vector>

// The workspace's side: identifiers handed out and freed; freeing deletes the identifier's files.
class CProfileHost : public IBatchTypesHost
{
public:
    int32_t AllocateScanProfileID() override
    {
        const int32_t id = m_next++;
        allocated.insert(id);
        return id;
    }
    void FreeScanProfileID(int32_t id) override
    {
        // Keeps the order and repeats of the calls, while the set above forgets the number.
        freed.push_back(id);
        allocated.erase(id);
        // The results are ignored, as files that do not exist cannot be removed.
        QFile::remove(GetScanProfilePath(id, 0));
        QFile::remove(GetScanProfilePath(id, 1));
        QFile::remove(GetScanPreviewPath(id));
    }
    int32_t AllocateToolbarBitmapID() override { return 0; }
    void FreeToolbarBitmapID(int32_t) override {}
    bool AreBatchTypesWriteLocked() const override { return false; }

    std::set<int32_t> allocated;
    std::vector<int32_t> freed;

private:
    int32_t m_next = 100;
};
