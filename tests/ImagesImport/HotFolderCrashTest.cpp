// An import that moves the files of a hot folder into the workspace is killed (SIGKILL) at random moments;
// after each kill the workspace is read again: every page whose save had finished is there, every file is
// in the workspace or still in the hot folder, and no file came in twice.

#include "ImagesImport/ImageAdderTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSet>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

using namespace ImageAdderTest;
using namespace Qt::StringLiterals;

namespace
{
constexpr char kChildHome[] = "PELLARY_TEST_HOT_FOLDER_HOME";
constexpr int kFiles = 40;
constexpr int kKills = 8;

CSeparationOptions BatchEveryThreePages()
{
    CSeparationOptions separation;
    separation.BatchSeparationType = BatchSeparation::EveryNPages;
    separation.PagesInBatchCount = 3;
    return separation;
}

// Run by KilledImportsLoseNoPage in a second process: imports the hot folder of that test's home, moving
// the files, and prints a line each time a page's save has finished.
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
    // The adder pumps once a page is saved.
    pages.onPump = [](int32_t) {
        std::printf("saved\n");
        std::fflush(stdout);
    };
    CArray<CUnicodeString> files;
    for (const QString& name : QDir(home + u"/hot"_s).entryList(QDir::Files, QDir::Name))
        files.Add(home + u"/hot/"_s + name);
    CImageAdder adder(&workspace, BatchEveryThreePages(), {}, &pages, ImageAdderMode::Append, {});
    adder.AddFiles(files, true);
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
        QStringList names;
        for (const CPage* page : Pages())
            names << page->SourceInfo.SourceFile;
        workspace.reset();
        return names;
    }

    QStringList HotFiles() const { return QDir(Path(u"hot"_s)).entryList(QDir::Files, QDir::Name); }

    // Runs the child until it has reported the given number of saved pages, waits a random moment more
    // and kills it; or lets it finish when pages is negative. Gives the number of saves it reported.
    int RunChild(int pages, std::chrono::microseconds extra)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildHome), Root());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {u"--gtest_filter=HotFolderCrashChild.ImportsTheHotFolder"_s});
        EXPECT_TRUE(child.waitForStarted(60000));
        const QDeadlineTimer bound(std::chrono::minutes(3));
        int saved = 0;
        const auto readLines = [&] {
            while (child.canReadLine())
                saved += child.readLine() == "saved\n" ? 1 : 0;
        };
        while (pages >= 0 && saved < pages && child.state() == QProcess::Running && !bound.hasExpired()) {
            child.waitForReadyRead(1000);
            readLines();
        }
        EXPECT_FALSE(bound.hasExpired());
        if (pages >= 0) {
            // The kill falls anywhere in the work on the next pages.
            std::this_thread::sleep_for(extra);
            child.kill();
        }
        EXPECT_TRUE(child.waitForFinished(180000));
        child.setReadChannel(QProcess::StandardOutput);
        readLines();
        if (pages < 0) {
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();
        }
        return saved;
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
        const int pages = std::uniform_int_distribution<int>(0, int(HotFiles().size()) - 1)(random);
        const int reported =
            RunChild(pages, std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random)));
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
