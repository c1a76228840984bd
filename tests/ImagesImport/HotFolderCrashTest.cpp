// An import that moves the files of a hot folder into the workspace in groups (one save per group, then the
// group's files removed) is killed (SIGKILL) at random moments, while saves of other changes come now and
// then in the middle of a file; after each kill the workspace is read again: every page whose save had
// finished is there, every page of a file that can be read is in the workspace or its file is still in the
// hot folder, and no page came in twice. Some files hold several pages, one of them that cannot be read,
// which the operator gives up.

#include "ImagesImport/ImageAdderTestSupport.h"
#include "Support/KilledChild.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMap>
#include <QProcess>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <utility>

using namespace ImageAdderTest;
using namespace Qt::StringLiterals;

namespace
{
constexpr char kChildHome[] = "PELLARY_TEST_HOT_FOLDER_HOME";
constexpr int kFiles = 100;
// Every fifth file holds three pages, and every other of those a damaged second one.
constexpr int kEveryMultipage = 5;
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
// a group's save has finished. Now and then a page is followed by a save, as of a value the operator stored;
// a page that cannot be read is given up.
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
    pages.onPump = [&](int32_t) {
        if (std::uniform_int_distribution<int>(0, 3)(random) == 0)
            workspace.Save();
    };
    pages.answers = QList<int32_t>(kFiles, AbortRetryIgnore::Ignore);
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
    // The pages of the workspace as the next start reads it, by source file and page.
    QStringList SavedPages()
    {
        workspace = std::make_unique<CWorkspace>(&scanCallback);
        workspace->Open();
        workspace->FinishFileChecks();
        QStringList names;
        int singles = 0;
        QSet<int32_t> raws;
        for (const CPage* page : Pages()) {
            names << PageName(page->SourceInfo->SourceFile, page->SourceInfo->SourceFilePageIndex);
            if (page->RawId == -1)
                ++singles;
            else
                raws.insert(page->RawId);
        }
        workspace->Close();
        workspace.reset();
        // The page files of a group cut by the kill, which no page names, were kept aside by the start.
        EXPECT_EQ(QDir(GetApplicationDataPath()).entryList({u"*.tif"_s}, QDir::Files).size(), singles);
        EXPECT_EQ(QDir(GetApplicationDataPath() + u"/Raw"_s).entryList(QDir::Files).size(), raws.size());
        return names;
    }

    static QString PageName(const QString& file, int32_t index) { return file + u':' + QString::number(index); }

    QStringList HotFiles() const { return QDir(Path(u"hot"_s)).entryList(QDir::Files, QDir::Name); }

    int RunChild(int pages, std::chrono::microseconds extra)
    {
        return RunKilledChild(u"HotFolderCrashChild.ImportsTheHotFolder"_s, kChildHome, Root(), pages, extra);
    }
};

TEST_F(HotFolderCrashTest, KilledImportsLoseNoPage)
{
    CPixPtr page = TextPage(600, 800, 100);
    // The pages that can be read, by file.
    QMap<QString, QStringList> all;
    for (int i = 1; i <= kFiles; ++i) {
        const QString name = QStringLiteral("%1.tif").arg(i, 2, 10, QLatin1Char('0'));
        const QString path = Path(u"hot/"_s + name);
        if (i % kEveryMultipage != 0) {
            WriteImageFile(path, {page.get()});
            all[name] << PageName(name, 0);
            continue;
        }
        WriteGrayPages(path, 3);
        const bool damaged = i % (2 * kEveryMultipage) == 0;
        if (damaged)
            DamagePage(path, 1, TPageDamage::Truncated);
        for (int index = 0; index < 3; ++index) {
            if (!damaged || index != 1)
                all[name] << PageName(name, index);
        }
    }
    // The child holds the workspace alone.
    workspace.reset();

    const auto expectWhole = [&](const QStringList& now) {
        EXPECT_EQ(QSet<QString>(now.begin(), now.end()).size(), now.size()) << "a page came in twice";
        const QStringList hot = HotFiles();
        for (auto file = all.cbegin(); file != all.cend(); ++file)
            for (const QString& name : file.value())
                EXPECT_TRUE(now.contains(name) || hot.contains(file.key())) << name.toStdString() << " was lost";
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
    qsizetype pages = 0;
    for (const QStringList& names : std::as_const(all))
        pages += names.size();
    EXPECT_EQ(last.size(), pages);
    expectWhole(last);
}
} // namespace
