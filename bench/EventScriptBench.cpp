// Times what a page-added event script adds to an import, on the path the main window's import from a
// folder takes: the image adder copies 1,000 and then 10,000 one-page files into a fresh workspace, every
// page into one batch, and saves the workspace durably at its end. Once with no script, once with a
// VBScript page-added script of the batch's type that changes an item on every page: it renames the
// batch after its page count, so that every run of it leaves something to save. The two imports take
// turns over several rounds. Prints per page, in microseconds, the median and the range of each and of the
// script's cost (in each round, the import with it less the import without it beside it), the ratio of
// the medians of the imports, and the goal: the script costs at most 1,000 microseconds per page over the
// import without it.

#include "BenchHome.h"
#include "BenchServices.h"
#include "BenchSupport.h"
#include "BestTime.h"
#include "ImagesImport/ImageAdder.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Objects/FileSystem.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Services/Settings/AppFolders.h"
#include "SmallG4Page.h"
#include "Support/SavedWorkspace.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <iterator>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{
struct CSize
{
    int Pages;
    int Rounds;
};
constexpr CSize kSizes[] = {{1000, 9}, {10000, 5}};
constexpr double kGoalMicroseconds = 1000;

const QString kScript = u"Set page = ScriptItems.Item(0)\n"
                        u"Set batch = page.Parent\n"
                        u"batch.Name = \"Import \" & batch.BatchInfo.PageCount\n"_s;

// The milliseconds of one import of the files into a fresh workspace in an empty application-data folder;
// emptying the folder and putting what the run before wrote on the disk are not timed.
double Import(const CArray<CUnicodeString>& files, bool withScript)
{
    QDir(GetApplicationDataPath()).removeRecursively();
    FileSystem::CreateFolder(GetApplicationDataPath());
    ::sync();
    CWorkspace workspace(nullptr);
    workspace.Open();
    if (withScript) {
        CBatchTypeScript script;
        script.Name = u"Page added"_s;
        script.Event = ScriptEvent::OnPageAdded;
        script.Script = kScript;
        script.Language = ScriptLanguage::VBScript;
        workspace.BatchTypes.FindByUID({})->Scripts.Add(script);
    }
    CImageAdder adder(&workspace, CSeparationOptions(), CImageProcessingOptions(), nullptr, ImageAdderMode::Append, {});
    const double milliseconds = BestMilliseconds([&] { adder.AddFiles(files, false); }, 1);

    const CBatch* batch = workspace.GetActiveBatch();
    if (adder.GetPageReferences().GetSize() != files.GetSize() || !batch || batch->GetPageCount() != files.GetSize())
        Fail("the import did not add every page");
    if (withScript) {
        const QString name = u"Import %1"_s.arg(files.GetSize());
        if (batch->GetName() != name || !SavedWorkspaceText().contains(name))
            Fail("the page-added script's change is not in the saved workspace");
    }
    adder.ReleaseHeldItems();
    return milliseconds;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const CBenchServices programServices;
    const CBenchHome home;
    Image::RegisterImageClasses();
    RegisterScriptingSupportClasses();

    const QString sources = home.filePath(u"sources"_s);
    QDir().mkpath(sources);
    const QString page = home.filePath(u"page.tif"_s);
    WriteSmallG4Page(page);
    CArray<CUnicodeString> allFiles;
    for (int i = 0; i < kSizes[std::size(kSizes) - 1].Pages; ++i) {
        allFiles.Add(sources + u"/scan%1.tif"_s.arg(i + 1, 5, 10, QChar(u'0')));
        if (!QFile::copy(page, allFiles[i]))
            Fail("cannot prepare the files");
    }

    std::printf("microseconds per page: median [least-most] of the rounds\n");
    std::printf("%-6s %6s %28s %28s %28s %7s\n", "pages", "rounds", "import, no script", "import, page-added script",
                "script's cost (per round)", "ratio");
    bool goalMet = true;
    for (const CSize& size : kSizes) {
        CArray<CUnicodeString> files;
        for (int i = 0; i < size.Pages; ++i)
            files.Add(allFiles[i]);
        const std::vector<CTimeSpread> times =
            AlternatingRounds(size.Rounds, {[&] { return Import(files, false); }, [&] { return Import(files, true); }});
        // The script's cost in each round: the import with it less the import without it that ran beside it.
        CTimeSpread cost;
        for (int round = 0; round < size.Rounds; ++round)
            cost.Add(times[1].Runs[round] - times[0].Runs[round]);
        // Milliseconds per run divided by thousands of pages: microseconds per page.
        const double thousands = size.Pages / 1000.0;
        goalMet = goalMet && cost.Median() / thousands <= kGoalMicroseconds;
        std::printf("%-6d %6d %28s %28s %28s %7.2f\n", size.Pages, size.Rounds,
                    SpreadText(times[0], thousands, 1).c_str(), SpreadText(times[1], thousands, 1).c_str(),
                    SpreadText(cost, thousands, 1).c_str(), times[1].Median() / times[0].Median());
    }
    std::printf("goal: the page-added script costs at most %.0f us per page over the import without it, at 1,000 "
                "and 10,000 pages: %s\n",
                kGoalMicroseconds, goalMet ? "met" : "missed");
    QDir(GetApplicationDataPath()).removeRecursively();
    return 0;
}
