// Imports a hot folder of single-page A4 black-and-white TIFF files (G4, 300 dots per inch) through the
// image adder with the files moved, as the hot folder does: a batch every 10 pages, each file copied into
// the workspace, the workspace saved durably after each group of files (every copy synced before) and
// each file removed once its page is saved. Its peer does the same work with the same durability: cp of
// the same files into an empty folder followed by one `sync -f` over them. Runs at 1,000, 4,000 and 16,000
// files, several rounds each, the import and cp taking turns so that both meet the same load of the
// machine; the import of files that have a second name elsewhere is timed in the same rounds. Prints per
// page the median and the range of each, the ratio of the medians of the import to cp (goal: within 3
// times) and of the import of files with a second name to cp, and the ratio of the import's time per page
// at 16,000 to that at 1,000 files (goal: flat, at most 1.5).

#include "A4TextPage.h"
#include "BenchHome.h"
#include "BenchServices.h"
#include "BenchSupport.h"
#include "BestTime.h"
#include "ImagesImport/ImageAdder.h"
#include "Platform/Forms/FormsClasses.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Objects/FileSystem.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SharedDefs.h"
#include "Workspace/PageImages/PageImageLibrary.h"
#include "Workspace/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{
struct CSize
{
    int Files;
    int Rounds;
};
constexpr CSize kSizes[] = {{1000, 5}, {4000, 3}, {16000, 3}};
constexpr int kDistinctPages = 8;
constexpr double kGoal = 3.0;
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const CBenchServices programServices;
    const CBenchHome home;
    Image::RegisterImageClasses();
    FormAnalyzer::RegisterFormsClasses();

    const CPtr<Image::IImageServices> services = PageImageLibrary::ImageServices();
    const CPtr<Image::IImageFileFormat> format = services->GetExtensionsManager()->GetFileFormatByCode(Image::FF_Tiff);
    const CPtr<Image::IImageSaveParams> params = PageImageLibrary::SaveParams(*services, Image::FF_Tiff, 4);
    QStringList distinct;
    for (uint32_t seed = 1; seed <= kDistinctPages; ++seed) {
        distinct << home.filePath(u"page%1.tif"_s.arg(seed));
        format->CreatePageWriter(distinct.last())
            ->Write(*MakeA4TextPage(seed, "Pellary scanning workstation: pages from a hot folder"), *params);
    }

    CSeparationOptions separation;
    separation.BatchSeparationType = BatchSeparation::EveryNPages;
    separation.PagesInBatchCount = 10;

    std::printf("ms per page: median [least-most] of the rounds; ratios of the medians\n");
    std::printf("%-6s %6s %24s %24s %24s %16s %11s\n", "files", "rounds", "import", "import, 2nd names", "cp + sync -f",
                "import/cp", "2nd names/cp");
    double perPage[std::size(kSizes)] = {};
    bool goalMet = true;
    for (size_t size = 0; size < std::size(kSizes); ++size) {
        const int count = kSizes[size].Files;
        const QString sources = home.filePath(u"sources"_s);
        const QString hot = home.filePath(u"hot"_s);
        const QString otherNames = home.filePath(u"other-names"_s);
        const QString copies = home.filePath(u"copies"_s);
        QStringList files;
        for (int i = 0; i < count; ++i)
            files << sources + u"/scan%1.tif"_s.arg(i + 1, 5, 10, QChar(u'0'));
        // The files, filled in without timing: copies of the distinct pages under the names a scanner gives.
        const auto fillSources = [&] {
            QDir(sources).removeRecursively();
            QDir().mkpath(sources);
            for (int i = 0; i < count; ++i) {
                if (!QFile::copy(distinct[i % kDistinctPages], files[i]))
                    Fail("cannot prepare the files");
            }
        };

        // Fills the hot folder with the files (and, for the second case, a second name of each elsewhere)
        // and empties the application-data folder, without timing; then times the import.
        const auto timeImport = [&](bool secondNames) {
            QDir(hot).removeRecursively();
            QDir(otherNames).removeRecursively();
            fillSources();
            if (!QDir().rename(sources, hot))
                Fail("cannot fill the hot folder");
            CArray<CUnicodeString> hotFiles;
            QDir().mkpath(otherNames);
            for (const QString& file : files) {
                hotFiles.Add(hot + u'/' + FileSystem::GetFileName(file));
                if (secondNames &&
                    ::link(QFile::encodeName(hotFiles[hotFiles.GetSize() - 1]).constData(),
                           QFile::encodeName(otherNames + u'/' + FileSystem::GetFileName(file)).constData()) != 0)
                    Fail("cannot give the files a second name");
            }
            QDir(GetApplicationDataPath()).removeRecursively();
            FileSystem::CreateFolder(GetApplicationDataPath());
            ::sync();
            const double milliseconds = BestMilliseconds(
                [&] {
                    CWorkspace workspace(nullptr);
                    workspace.Open();
                    CImageAdder adder(&workspace, separation, {}, nullptr, ImageAdderMode::Append, {});
                    adder.AddFiles(hotFiles, true);
                    if (adder.GetPageReferences().GetSize() != count)
                        Fail("the import did not add every page");
                    adder.ReleaseHeldItems();
                },
                1);
            if (!QDir(hot).isEmpty())
                Fail("the import left files in the hot folder");
            QDir(otherNames).removeRecursively();
            return milliseconds;
        };
        // The same files copied by cp into an empty folder and put on the disk by one sync of them.
        const auto timeCopy = [&] {
            fillSources();
            QDir(copies).removeRecursively();
            QDir().mkpath(copies);
            ::sync();
            const double milliseconds = BestMilliseconds([&] { CopyAndSync(files, copies); }, 1);
            QDir(copies).removeRecursively();
            QDir(sources).removeRecursively();
            return milliseconds;
        };

        const std::vector<CTimeSpread> times = AlternatingRounds(
            kSizes[size].Rounds, {[&] { return timeImport(false); }, timeCopy, [&] { return timeImport(true); }});
        const CTimeSpread& import = times[0];
        const CTimeSpread& copy = times[1];
        const CTimeSpread& secondNames = times[2];

        perPage[size] = import.Median() / count;
        const double ratio = import.Median() / copy.Median();
        goalMet = goalMet && ratio <= kGoal;
        std::printf("%-6d %6d %24s %24s %24s %5.2f (<= %.2f) %11.2f\n", count, kSizes[size].Rounds,
                    SpreadText(import, count).c_str(), SpreadText(secondNames, count).c_str(),
                    SpreadText(copy, count).c_str(), ratio, kGoal, secondNames.Median() / copy.Median());
    }
    std::printf("import time per page at 16,000 / at 1,000 files: %.2f (goal: at most 1.50)\n",
                perPage[std::size(kSizes) - 1] / perPage[0]);
    std::printf("goal: import within %.2f times cp + sync -f of the same files: %s\n", kGoal,
                goalMet ? "met" : "missed");
    return 0;
}
