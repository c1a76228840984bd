#pragma once

#include "BenchSupport.h"
#include "Platform/Objects/FileSystem.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <filesystem>
#include <memory>
#include <string>

// Batches of the benchmarks' workspaces hold 100 pages each, in ten documents of ten pages.
inline constexpr int kBenchPagesPerBatch = 100;

// A workspace of `batches` batches as the operator makes them, in the application-data folder the XDG
// folders point at now, each page's image file (a copy of the source page) on disk.
inline void BuildBenchWorkspace(int batches, const std::string& sourcePage)
{
    CWorkspace workspace(nullptr);
    workspace.Open();
    FileSystem::CreateFolder(GetApplicationDataPath());
    for (int b = 0; b < batches; ++b) {
        auto* batch = new CBatch(workspace.AllocateBatchItemID(), {}, QStringLiteral("Batch ") + QString::number(b + 1),
                                 {}, 2, -1, false, QStringLiteral("Comment"));
        workspace.AppendChild(batch);
        workspace.RegisterBatch(batch);
        for (int d = 0; d < kBenchPagesPerBatch / 10; ++d) {
            auto* document =
                new CDocument(workspace.AllocateDocumentItemID(), QStringLiteral("Document ") + QString::number(d + 1),
                              {}, 2, QStringLiteral("BC-") + QString::number(d), nullptr, -1, {}, {});
            batch->AppendChild(document);
            batch->RegisterItem(document);
            for (int p = 0; p < 10; ++p) {
                const int32_t id = workspace.AllocatePageID();
                auto* page = new CPage(workspace.AllocatePageItemID(), -1, 0, id, 0,
                                       CPageSourceInfo(QStringLiteral("/home/operator/scans/scan") +
                                                           QString::number(id) + QStringLiteral(".tif"),
                                                       0),
                                       -1, -1);
                document->AppendChild(page);
                batch->RegisterItem(page);
                if (!std::filesystem::copy_file(
                        sourcePage, QFile::encodeName(GetWorkspaceItemFilePath(id, PageFileImage)).toStdString()))
                    Fail("cannot write a page file");
            }
        }
        batch->UpdateDocumentIndices();
        batch->UpdatePageIndices(true);
    }
    workspace.Close();
}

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
