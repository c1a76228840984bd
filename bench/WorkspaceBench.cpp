// Times writing and reading the workspace file of a workspace whose batches hold 100 pages each, in ten
// documents of ten pages, from 1,000 to 50,000 pages: a save after a change (a record of the journal, as
// every edit saves) and the whole file written (as at the first save of a run and on close). Every page
// has its image file on disk, a small real G4 TIFF as an imported page leaves it. Reading is the whole
// start-up of the workspace: the file, the identifiers in use and the check of the page files on disk
// (which a start lets run behind the window; bench_startup times what the operator waits for). Prints
// each size's times and their cost per page (which should stay flat as the workspace grows); the last two
// lines are the figures at 50,000 pages.

#include "BenchServices.h"
#include "BenchWorkspace.h"
#include "Platform/Objects/FileSystem.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "SmallG4Page.h"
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
constexpr int kLargest = 50000;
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

void Measure(int batches, double& save, double& whole, double& load)
{
    QTemporaryDir home;
    PointHomeAt(home.path());
    const QString sourcePage = home.filePath(u"page.tif"_s);
    WriteSmallG4Page(sourcePage);
    BuildBenchWorkspace(batches, QFile::encodeName(sourcePage).toStdString());

    CWorkspace workspace(nullptr);
    workspace.Open();
    if (workspace.GetBatchCount() != batches)
        std::fprintf(stderr, "read %d batches instead of %d\n", workspace.GetBatchCount(), batches);
    // The smallest change: the next export task identifier.
    save = MedianMilliseconds([&] {
        workspace.AllocateTaskID();
        workspace.Save();
    });
    // Each reader goes without a closing save: only reading and the first save are timed.
    std::unique_ptr<CWorkspace> reader;
    whole = MedianMilliseconds([&] { reader->Save(); },
                               [&] {
                                   reader = std::make_unique<CWorkspace>(nullptr);
                                   reader->Open();
                                   reader->AllocateTaskID();
                               },
                               [&] { reader.reset(); });
    load = MedianMilliseconds(
        [&] {
            reader->Open();
            reader->FinishFileChecks();
        },
        [&] { reader = std::make_unique<CWorkspace>(nullptr); }, [&] { reader.reset(); });
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const CBenchServices programServices;
    FileSystem::SetRelativeApplicationPath(RelativeApplicationPath);
    std::printf("  pages  save ms  whole ms  load ms  whole us/page  load us/page\n");
    double save = 0, whole = 0, load = 0;
    for (const int pages : {1000, 5000, 10000, 25000, kLargest}) {
        Measure(pages / kBenchPagesPerBatch, save, whole, load);
        std::printf("%7d  %7.1f  %8.1f  %7.1f  %13.2f  %12.2f\n", pages, save, whole, load, whole * 1000 / pages,
                    load * 1000 / pages);
        std::fflush(stdout);
    }
    std::printf("save %d pages after a change: %.1f ms, whole file: %.1f ms\n", kLargest, save, whole);
    std::printf("load %d pages: %.1f ms\n", kLargest, load);
    return 0;
}
