// Times the page-added event script of an import against the size of the workspace, on the path an operator
// meets: for batches of 1,000, 10,000 and 50,000 pages, pages are added one by one after the last page and the
// workspace is saved after each, as an import does; once without a script and once with a JScript page-added
// script of the batch's type that reads its page, the page's parent and the page before it, run through the
// workspace's event path (which saves the workspace after it). Prints the time per page of both (the best of
// three runs) and, last, the script's cost per page (with minus without) at 1,000 and 50,000 pages and their
// ratio (goal: 1,000 microseconds at most, ratio 2 at most).

#include "BenchHome.h"
#include "BenchServices.h"
#include "BenchSupport.h"
#include "Platform/Objects/FileSystem.h"
#include "Shared/AppFolders.h"
#include "Shared/ScriptingSupport/ScriptingEnvironment.h"
#include "Shared/SharedDefs.h"
#include "Workspace/Batch.h"
#include "Workspace/BatchType.h"
#include "Workspace/Page.h"
#include "Workspace/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{
constexpr int kSizes[] = {1000, 10000, 50000};
constexpr int kAdded = 100;
constexpr int kRepeats = 3;

const QString kScript = u"var p = ScriptItems.Item(0); var n = p.Name + p.Parent.Name + p.IsPage + p.Prev.Name; "
                        u"p.PageInfo;"_s;

double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A workspace in an empty application-data folder with one batch of `count` pages (without files).
std::unique_ptr<CWorkspace> FilledWorkspace(int count, CBatch*& batch)
{
    QDir(GetApplicationDataPath()).removeRecursively();
    FileSystem::CreateFolder(GetApplicationDataPath());
    auto workspace = std::make_unique<CWorkspace>(nullptr);
    workspace->Open();
    batch = new CBatch(workspace->AllocateBatchItemID(), {}, u"Import"_s, {}, 2, -1, false, {});
    workspace->AppendChild(batch);
    workspace->RegisterBatch(batch);
    for (int i = 0; i < count; ++i) {
        auto* page = new CPage(workspace->AllocatePageItemID(), -1, 0, -1, 0, CPageSourceInfo(), -1, -1);
        batch->AppendChild(page);
        batch->RegisterItem(page);
    }
    batch->UpdatePageIndices(true);
    workspace->Save();
    return workspace;
}

// Pages added one by one after the last page, the workspace saved after each as an import saves it; with the
// script, each addition also runs it, and the event path saves after it.
double AddPages(int count, bool withScript)
{
    CBatch* batch = nullptr;
    const std::unique_ptr<CWorkspace> workspace = FilledWorkspace(count, batch);
    if (withScript) {
        CBatchTypeScript script;
        script.Name = u"Added"_s;
        script.Event = ScriptEvent::OnPageAdded;
        script.Script = kScript;
        script.Language = ScriptLanguage::JavaScript;
        workspace->BatchTypes.FindByUID({})->Scripts.Add(script);
    }
    const double seconds = Seconds([&] {
        CWorkspaceItem* place = batch->GetLastPage();
        for (int i = 0; i < kAdded; ++i) {
            place = batch->AddPage(place, false, -1, 0, workspace->AllocatePageID(), CPageSourceInfo(), -1, -1, true);
            workspace->Save();
        }
    });
    workspace->UndoStack.Clear();
    return seconds;
}

double WithoutScript(int count)
{
    return AddPages(count, false);
}

double WithScript(int count)
{
    return AddPages(count, true);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const CBenchServices programServices;
    const CBenchHome home;
    RegisterScriptingSupportClasses();

    const struct
    {
        const char* Name;
        double (*Run)(int);
    } paths[] = {{"pages added and saved, no script", WithoutScript},
                 {"pages added and saved, page-added script", WithScript}};
    // The two paths take turns, so that a change in the machine's load reaches both alike.
    double perPage[std::size(paths)][std::size(kSizes)] = {};
    for (size_t i = 0; i < std::size(kSizes); ++i) {
        double best[std::size(paths)] = {1e300, 1e300};
        for (int repeat = 0; repeat < kRepeats; ++repeat) {
            for (size_t p = 0; p < std::size(paths); ++p)
                best[p] = std::min(best[p], paths[p].Run(kSizes[i]));
        }
        for (size_t p = 0; p < std::size(paths); ++p)
            perPage[p][i] = best[p] * 1e6 / kAdded;
    }
    std::printf("%-42s %12s %12s %12s  (microseconds per page added)\n", "path", "1,000", "10,000", "50,000");
    for (size_t p = 0; p < std::size(paths); ++p)
        std::printf("%-42s %12.1f %12.1f %12.1f\n", paths[p].Name, perPage[p][0], perPage[p][1], perPage[p][2]);
    const double first = perPage[1][0] - perPage[0][0];
    const double last = perPage[1][std::size(kSizes) - 1] - perPage[0][std::size(kSizes) - 1];
    std::printf("the script's cost per page: %.1f us at 1,000 pages, %.1f us at 50,000 pages, ratio %.2f "
                "(goal: 1000 us at most, ratio 2.00 at most)\n",
                first, last, last / first);
    return 0;
}
