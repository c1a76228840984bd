// An import that moves the files of a hot folder into the workspace in groups (one save per group, then the
// group's files removed) is killed (SIGKILL) at random moments; after each kill the workspace is read
// again: every page whose save had finished is there, every file is in the workspace or still in the hot
// folder, and no file came in twice.

#include "ImagesImport/ImageAdderTestSupport.h"
#include "Support/KilledChild.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

using namespace ImageAdderTest;
using namespace Qt::StringLiterals;

namespace
{
constexpr char kChildHome[] = "PELLARY_TEST_HOT_FOLDER_HOME";
constexpr int kFiles = 100;
constexpr int kKills = 10;

CSeparationOptions BatchEveryThreePages()
{
    CSeparationOptions separation;
    separation.BatchSeparationType = BatchSeparation::EveryNPages;
    separation.PagesInBatchCount = 3;
    return separation;
}

// Run by KilledImportsLoseNoPage in a second process: imports the hot folder of that test's home, moving
// the files, a few at a time so that the groups end often, and prints the count of pages it saved each time
// a group's save has finished.
TEST(HotFolderCrashChild, ImportsTheHotFolder)
{
    const QString home = qEnvironmentVariable(kChildHome);
    if (home.isEmpty())
        GTEST_SKIP() << "run as the child of KilledImportsLoseNoPage";
    PointProcessHomeAt(home);
    Image::RegisterImageClasses();
    VexaBarcodes::RegisterBarcodeClasses();
    FormAnalyzer::RegisterFormsClasses();
    CFakeWorkspaceCallback callback;
    CWorkspace workspace(&callback);
    workspace.Open();
    CFakePageCallback pages;
    const QStringList names = QDir(home + u"/hot"_s).entryList(QDir::Files, QDir::Name);
    CImageAdder adder(&workspace, BatchEveryThreePages(), {}, &pages, ImageAdderMode::Append, {});
    // The adder reports its progress once a group is saved: every page it added so far is in the file.
    pages.onProgress = [&adder](int32_t) {
        std::printf("saved %d\n", int(adder.GetPageReferences().GetSize()));
        std::fflush(stdout);
    };
    std::mt19937 random(names.size());
    for (qsizetype first = 0; first < names.size();) {
        CArray<CUnicodeString> files;
        const qsizetype count = std::uniform_int_distribution<qsizetype>(1, 5)(random);
        for (; first < names.size() && files.GetSize() < count; ++first)
            files.Add(home + u"/hot/"_s + names[first]);
        adder.AddFiles(files, true);
    }
    adder.ReleaseHeldItems();
}

class HotFolderCrashTest : public CImageAdderTest
{
protected:
    // The source file names of the pages of the workspace as the next start reads it.
    QStringList SavedPages()
    {
        workspace = std::make_unique<CWorkspace>(&scanCallback);
        workspace->Open();
        workspace->FinishFileChecks();
        QStringList names;
        for (const CPage* page : Pages())
            names << page->SourceInfo->SourceFile;
        workspace->Close();
        workspace.reset();
        // The page files of a group cut by the kill, which no page names, were kept aside by the start.
        EXPECT_EQ(QDir(GetApplicationDataPath()).entryList({u"*.tif"_s}, QDir::Files).size(), names.size());
        return names;
    }

    QStringList HotFiles() const { return QDir(Path(u"hot"_s)).entryList(QDir::Files, QDir::Name); }

    int RunChild(int pages, std::chrono::microseconds extra)
    {
        return RunKilledChild(u"HotFolderCrashChild.ImportsTheHotFolder"_s, kChildHome, Root(), pages, extra);
    }
};

TEST_F(HotFolderCrashTest, KilledImportsLoseNoPage)
{
    CPixPtr page = TextPage(600, 800, 100);
    QStringList all;
    for (int i = 1; i <= kFiles; ++i) {
        const QString name = QStringLiteral("%1.tif").arg(i, 2, 10, QLatin1Char('0'));
        WriteImageFile(Path(u"hot/"_s + name), {page.get()});
        all << name;
    }
    // The child holds the workspace alone.
    workspace.reset();

    const auto expectWhole = [&](const QStringList& now) {
        EXPECT_EQ(QSet<QString>(now.begin(), now.end()).size(), now.size()) << "a file came in twice";
        const QStringList hot = HotFiles();
        for (const QString& name : all)
            EXPECT_TRUE(now.contains(name) || hot.contains(name)) << name.toStdString() << " was lost";
    };
    std::mt19937 random(46);
    QStringList saved;
    for (int kill = 0; kill < kKills && !HotFiles().isEmpty(); ++kill) {
        SCOPED_TRACE(kill);
        // A kill within the next few groups, so that several fall on an import.
        const int pages = std::uniform_int_distribution<int>(0, std::min(int(HotFiles().size()) - 1, 15))(random);
        const int reported =
            RunChild(pages, std::chrono::microseconds(std::uniform_int_distribution<int>(0, 10000)(random)));
        const QStringList now = SavedPages();
        // What was saved before stays saved, and so does every page whose save the child reported.
        for (const QString& name : saved)
            EXPECT_TRUE(now.contains(name)) << name.toStdString();
        EXPECT_GE(now.size(), saved.size() + reported);
        expectWhole(now);
        saved = now;
    }
    RunChild(-1, {});
    const QStringList last = SavedPages();
    EXPECT_TRUE(HotFiles().isEmpty());
    EXPECT_EQ(last.size(), all.size());
    expectWhole(last);
}
} // namespace
