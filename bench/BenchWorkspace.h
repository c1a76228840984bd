#pragma once

#include "Platform/Objects/FileSystem.h"
#include "Shared/AppFolders.h"
#include "Workspace/Batch.h"
#include "Workspace/Page.h"
#include "Workspace/Workspace.h"

#include <QDir>

#include <memory>

// A fresh workspace in an empty application-data folder, and batches and pages put into it the way
// reading the file does: without undo and without files.
class CBenchWorkspace
{
public:
    CBenchWorkspace()
    {
        QDir(GetApplicationDataPath()).removeRecursively();
        FileSystem::CreateFolder(GetApplicationDataPath());
        Workspace = std::make_unique<CWorkspace>(nullptr);
        Workspace->Open();
    }

    ~CBenchWorkspace() { Workspace->UndoStack.Clear(); }

    CBatch* AddBatch(const CUnicodeString& name)
    {
        auto* batch = new CBatch(Workspace->AllocateBatchItemID(), {}, name, {}, 2, -1, false, {});
        Workspace->AppendChild(batch);
        Workspace->RegisterBatch(batch);
        return batch;
    }

    // count pages at the end of the parent (the batch or one of its documents), not yet numbered. They
    // have no files, and so no file identifiers, of which a workspace has fewer than the pages of two
    // batches here.
    void AppendPages(CBatch* batch, CWorkspaceItem* parent, int count)
    {
        for (int i = 0; i < count; ++i) {
            auto* page = new CPage(Workspace->AllocatePageItemID(), -1, 0, -1, 0, CPageSourceInfo(), -1, -1);
            parent->AppendChild(page);
            batch->RegisterItem(page);
        }
    }

    // count pages directly in the batch, numbered.
    void FillPages(CBatch* batch, int count)
    {
        AppendPages(batch, batch, count);
        batch->UpdatePageIndices(true);
    }

    std::unique_ptr<CWorkspace> Workspace;
};
