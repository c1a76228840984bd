// Times writing and reading the workspace file of a workspace whose batches hold 100 pages each, in ten
// documents of ten pages, at 1,000 and at 10,000 pages. Reading is the whole start-up of the workspace:
// the file, the identifiers in use and the check of the page files on disk. The last two lines are the
// figures at 10,000 pages.

#include "BenchServices.h"
#include "Platform/Objects/FileSystem.h"
#include "Shared/AppFolders.h"
#include "Shared/SharedDefs.h"
#include "Shared/WorkspaceFiles.h"
#include "Workspace/Batch.h"
#include "Workspace/Document.h"
#include "Workspace/Page.h"
#include "Workspace/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{
constexpr int kPagesPerBatch = 100;
constexpr int kRepeats = 5;

// The median time of the work; what prepare and finish do is not counted.
double MedianMilliseconds(const std::function<void()>& work, const std::function<void()>& prepare = {},
                          const std::function<void()>& finish = {})
{
    std::vector<double> times;
    for (int i = 0; i < kRepeats; ++i) {
        if (prepare)
            prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (finish)
            finish();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void PointHomeAt(const QString& root)
{
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
        const QString path = root + u'/' + QLatin1String(variable);
        QDir().mkpath(path);
        qputenv(variable, QFile::encodeName(path));
    }
}

// A workspace of `batches` batches as the operator makes them, its page files present on disk.
void BuildWorkspace(int batches)
{
    CWorkspace workspace(nullptr);
    workspace.Open();
    const CUnicodeString folder = FileSystem::GetDrivePath(GetWorkspaceItemFilePath(0, PageFileProcessed));
    FileSystem::CreateFolder(folder);
    for (int b = 0; b < batches; ++b) {
        auto* batch = new CBatch(workspace.AllocateBatchItemID(), {}, u"Batch "_s + QString::number(b + 1), {}, 2, -1,
                                 false, u"Comment"_s);
        workspace.AppendChild(batch);
        workspace.RegisterBatch(batch);
        for (int d = 0; d < kPagesPerBatch / 10; ++d) {
            auto* document = new CDocument(workspace.AllocateDocumentItemID(), u"Document "_s + QString::number(d + 1),
                                           {}, 2, u"BC-"_s + QString::number(d), nullptr, -1, {}, {});
            batch->AppendChild(document);
            batch->RegisterItem(document);
            for (int p = 0; p < 10; ++p) {
                const int32_t id = workspace.AllocatePageID();
                auto* page = new CPage(workspace.AllocatePageItemID(), -1, 0, id, 0,
                                       CPageSourceInfo(u"/home/operator/scans/scan"_s + QString::number(id) + u".tif"_s, 0),
                                       -1, -1);
                document->AppendChild(page);
                batch->RegisterItem(page);
                QFile(GetWorkspaceItemFilePath(id, PageFileProcessed)).open(QIODevice::WriteOnly);
            }
        }
        batch->UpdateDocumentIndices();
        batch->UpdatePageIndices(true);
    }
    workspace.Modified = true;
    workspace.Save();
}

void Measure(int batches, double& save, double& load)
{
    QTemporaryDir home;
    PointHomeAt(home.path());
    BuildWorkspace(batches);

    CWorkspace workspace(nullptr);
    workspace.Open();
    if (workspace.GetBatchCount() != batches)
        std::fprintf(stderr, "read %d batches instead of %d\n", workspace.GetBatchCount(), batches);
    save = MedianMilliseconds([&] {
        workspace.Modified = true;
        workspace.Save();
    });
    // A workspace saves itself when it goes; that is not part of reading.
    std::unique_ptr<CWorkspace> reader;
    load = MedianMilliseconds([&] { reader->Open(); }, [&] { reader = std::make_unique<CWorkspace>(nullptr); },
                              [&] { reader.reset(); });
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const CBenchServices programServices;
    FileSystem::SetRelativeApplicationPath(RelativeApplicationPath);
    double save1 = 0, load1 = 0, save10 = 0, load10 = 0;
    Measure(10, save1, load1);
    Measure(100, save10, load10);
    std::printf("pages  save ms  load ms\n");
    std::printf("%5d  %7.1f  %7.1f\n", 10 * kPagesPerBatch, save1, load1);
    std::printf("%5d  %7.1f  %7.1f\n", 100 * kPagesPerBatch, save10, load10);
    std::printf("save 10000 pages: %.1f ms\n", save10);
    std::printf("load 10000 pages: %.1f ms\n", load10);
    return 0;
}
