// Times the page-added event script of an import against the size of the workspace: for batches of
// 1,000, 10,000 and 50,000 pages, pages are added one by one after the last page, each running a JScript
// page-added script through the script host that reads its page, the page's parent and the page before
// it. Prints the time per page (the best of three runs) with the workspace saved after each run, as the
// event-script dispatch does, and without that save (the script's own part, which must not grow with the
// workspace); the last line is the ratio of the script's own part at 50,000 to 1,000 pages (goal: 2 at most).

#include "BenchHome.h"
#include "BenchServices.h"
#include "BenchSupport.h"
#include "Platform/Objects/FileSystem.h"
#include "Shared/AppFolders.h"
#include "Shared/ScriptingSupport/Script.h"
#include "Shared/ScriptingSupport/ScriptingEnvironment.h"
#include "Shared/SharedDefs.h"
#include "Workspace/Batch.h"
#include "Workspace/BatchType.h"
#include "Workspace/Page.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceScriptObject.h"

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

// Pages added one by one; each runs the unsorted type's page-added script, and the workspace is saved.
double WithSave(int count)
{
    CBatch* batch = nullptr;
    const std::unique_ptr<CWorkspace> workspace = FilledWorkspace(count, batch);
    CBatchTypeScript script;
    script.Name = u"Added"_s;
    script.Event = ScriptEvent::OnPageAdded;
    script.Script = kScript;
    script.Language = ScriptLanguage::JavaScript;
    workspace->BatchTypes.FindByUID({})->Scripts.Add(script);
    const double seconds = Seconds([&] {
        CWorkspaceItem* place = batch->GetLastPage();
        for (int i = 0; i < kAdded; ++i)
            place = batch->AddPage(place, false, -1, 0, workspace->AllocatePageID(), CPageSourceInfo(), -1, -1, true);
    });
    workspace->UndoStack.Clear();
    return seconds;
}

// The script's own part: its workspace object and its run, for each page added.
double ScriptOnly(int count)
{
    CBatch* batch = nullptr;
    const std::unique_ptr<CWorkspace> workspace = FilledWorkspace(count, batch);
    const CPtr<IScriptSpace> space = CScriptingEnvironment().GetSpace(u"Main"_s);
    const double seconds = Seconds([&] {
        CWorkspaceItem* place = batch->GetLastPage();
        for (int i = 0; i < kAdded; ++i) {
            place = batch->AddPage(place, false, -1, 0, workspace->AllocatePageID(), CPageSourceInfo(), -1, -1, true);
            const CPtr<CWorkspaceScriptObject> run = MakeObject<CWorkspaceScriptObject>(
                *workspace, ScriptEvent::OnPageAdded, CUnicodeString(), CWorkspaceItemArray{place}, nullptr,
                CUnicodeString());
            const CPtr<IScript> script = space->CreateScript({});
            script->SetText(kScript);
            script->Run(CPtr<IDispatch>(run.Get()), u"Added"_s);
        }
    });
    workspace->UndoStack.Clear();
    return seconds;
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
    } paths[] = {{"page-added script, workspace saved", WithSave}, {"page-added script alone", ScriptOnly}};
    std::printf("%-38s %12s %12s %12s  (microseconds per page added)\n", "path", "1,000", "10,000", "50,000");
    double ratio = 0;
    for (const auto& path : paths) {
        double perPage[std::size(kSizes)] = {};
        for (size_t i = 0; i < std::size(kSizes); ++i) {
            double best = 1e300;
            for (int repeat = 0; repeat < kRepeats; ++repeat)
                best = std::min(best, path.Run(kSizes[i]));
            perPage[i] = best * 1e6 / kAdded;
        }
        std::printf("%-38s %12.1f %12.1f %12.1f\n", path.Name, perPage[0], perPage[1], perPage[2]);
        ratio = perPage[2] / perPage[0];
    }
    std::printf("ratio of the script's own time per page at 50,000 to 1,000 pages: %.2f (goal 2.00)\n", ratio);
    return 0;
}
