#pragma once

#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

#include <QString>

// An empty batch named "Bench" at the end of the workspace.
inline CBatch* AppendBenchBatch(CWorkspace& workspace)
{
    auto* batch = new CBatch(workspace.AllocateBatchItemID(), {}, QStringLiteral("Bench"), {}, 2, -1, false, {});
    workspace.AppendChild(batch);
    workspace.RegisterBatch(batch);
    return batch;
}
