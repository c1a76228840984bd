#include "Workspace/ImageFiles/ImageFileReadAhead.h"
#include "PageTestSupport.h"
#include "Support/RoundsWithinBudget.h"
#include "Support/TestFiles.h"
#include "ThreadStartFailures.h"
#include "Workspace/ImageFiles/ImageFilePipeline.h"

#include <QDir>

#include <leptonica/allheaders.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <thread>

using namespace Qt::StringLiterals;

namespace
{
class ImageFileReadAheadTest : public PageImageTest
{
protected:
    void SetUp() override
    {
        PageImageTest::SetUp();
        sources = FileSystem::MergePath(QString::fromLocal8Bit(qgetenv("HOME")), u"sources"_s);
        FileSystem::CreateFolder(sources);
    }

    QString Source(const QString& name) const { return FileSystem::MergePath(sources, name); }

    // The preview files written ahead and not put in place.
    static QStringList TemporaryPreviews()
    {
        QStringList found;
        for (const TPageFileKind kind : {PageFileTinyThumbnail, PageFileSmallThumbnail}) {
            const QString folder = FileSystem::GetDrivePath(GetWorkspaceItemFilePath(1, kind));
            for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                if (name.endsWith(u".part"_s))
                    found << name;
        }
        return found;
    }

    // What opening the file here raises; empty when it opens.
    static QString OpenFailure(const QString& path)
    {
        try {
            CImageFileSource source(path, false);
        } catch (const CException& e) {
            return e.GetMessage();
        }
        return {};
    }

    static QString Failure(const std::exception_ptr& error)
    {
        try {
            std::rethrow_exception(error);
        } catch (const CException& e) {
            return e.GetMessage();
        }
    }

    // Good, multipage, damaged, missing and non-image files, and a page of A3 size.
    QStringList WriteMixedFiles() const
    {
        WriteImages(Source(u"two.tif"_s), {Pattern(Image::CT_Gray, 400, 600), Pattern(Image::CT_BlackWhite, 300, 500)});
        WriteImages(Source(u"colour.jpg"_s), {Pattern(Image::CT_Color, 640, 480)}, Image::FF_Jpeg);
        WriteImages(Source(u"a3.tif"_s), {Pattern(Image::CT_BlackWhite, 3508, 4961)});
        QByteArray cut = ReadFile(Source(u"colour.jpg"_s));
        cut.chop(cut.size() / 2);
        WriteFile(Source(u"cut.jpg"_s), cut);
        WriteFile(Source(u"text.jpg"_s), "no picture");
        return {u"two.tif"_s, u"missing.png"_s, u"cut.jpg"_s, u"colour.jpg"_s, u"text.jpg"_s, u"a3.tif"_s};
    }

    CArray<CUnicodeString> Paths(const QStringList& names) const
    {
        CArray<CUnicodeString> paths;
        for (const QString& name : names)
            paths.Add(Source(name));
        return paths;
    }

    // Takes every file and page in order and checks each against what reading it here gives: the same
    // failure, or the page at full size where the plan wants its pixels (and for a page of A3 size to split).
    void ExpectAsReadHere(CImageFileReadAhead& ahead, const QStringList& names,
                          const CImageFileReadAhead::CPlan& plan) const
    {
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            const std::shared_ptr<CImageFileReadAhead::CFile> file = ahead.TakeFile(Source(name));
            ASSERT_TRUE(file);
            const QString openFailure = OpenFailure(Source(name));
            std::optional<CImageFileSource> source;
            try {
                source.emplace(ahead.TakeSource(*file));
            } catch (const CException& e) {
                EXPECT_EQ(e.GetMessage(), openFailure);
            }
            ASSERT_EQ(source.has_value(), openFailure.isEmpty());
            if (!source) {
                EXPECT_FALSE(ahead.TakePage(*file, 0));
                continue;
            }
            const int32_t read = plan.EveryPage ? source->GetPageCount() : 1;
            for (int32_t index = 0; index < source->GetPageCount(); ++index) {
                std::optional<CImageFileReadAhead::CPage> page = ahead.TakePage(*file, index);
                ASSERT_EQ(page.has_value(), index < read) << index;
                if (!page)
                    continue;
                std::exception_ptr direct;
                CPtr<Image::IImage> decoded;
                try {
                    decoded = source->GetDocument()->GetPage(index);
                } catch (...) {
                    direct = std::current_exception();
                }
                if (direct) {
                    ASSERT_TRUE(page->Error);
                    EXPECT_EQ(Failure(page->Error), Failure(direct));
                    continue;
                }
                ASSERT_FALSE(page->Error) << Failure(page->Error).toStdString();
                bool landscape = false;
                const bool full = plan.FullPages || (plan.SplitA3 && IsA3Page(decoded->GetImageInfo(), landscape));
                ASSERT_EQ(bool(page->Image), full);
                if (full) {
                    EXPECT_EQ(SizeOf(page->Image), SizeOf(decoded));
                }
                EXPECT_EQ(page->Previews.Small.isEmpty(), !plan.Previews);
                PagePreviews::RemovePreviewFiles(page->Previews);
            }
        }
    }

    // An uncompressed gray TIFF file of the size, as some scanners write: its bytes take as much as its page.
    QString WriteUncompressed(const QString& name, int width, int height) const
    {
        const QString path = Source(name);
        Pix* pix = pixCreate(width, height, 8);
        pixSetAllArbitrary(pix, 200);
        const int failed = pixWriteTiff(QFile::encodeName(path).constData(), pix, IFF_TIFF, "w");
        pixDestroy(&pix);
        EXPECT_EQ(failed, 0);
        return name;
    }

    QString sources;
};
} // namespace

// Each file comes in order as it was opened, with its pages read as the plan asks: at full size where their
// pixels are wanted, else only checked; a file or a page that cannot be read carries the failure that reading
// it here raises. A page of A3 size is read at full size to be split.
TEST_F(ImageFileReadAheadTest, FilesComeInOrderWithTheirPagesAndFailures)
{
    const QStringList names = WriteMixedFiles();
    const struct
    {
        const char* what;
        bool fullPages;
        bool everyPage;
    } cases[] = {{"checked only, every page", false, true},
                 {"at full size, every page", true, true},
                 {"checked only, first pages", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CImageFileReadAhead::CPlan plan;
        plan.FullPages = c.fullPages;
        plan.EveryPage = c.everyPage;
        plan.SplitA3 = true;
        CImageFileReadAhead ahead(plan, Paths(names), 3, 2);
        ExpectAsReadHere(ahead, names, plan);
    }
}

// Threads that cannot be started (the system's limit of threads, or no memory) leave their share to the
// workers that were, or, with none, to the taker, which reads each file and page as it asks for it.
TEST_F(ImageFileReadAheadTest, ThreadsThatCannotStartLeaveTheirShareToTheOthers)
{
    const QStringList names = WriteMixedFiles();
    for (const int allowed : {0, 1, 3}) {
        for (const bool fullPages : {false, true}) {
            SCOPED_TRACE(testing::Message() << allowed << " of 4 started, full pages " << fullPages);
            CImageFileReadAhead::CPlan plan;
            plan.FullPages = fullPages;
            plan.SplitA3 = true;
            plan.Previews = true;
            const CThreadStartFailures failures(allowed);
            CImageFileReadAhead ahead(plan, Paths(names), 4);
            EXPECT_EQ(ahead.GetThreadCount(), allowed);
            EXPECT_EQ(CThreadStartFailures::Refused(), 1);
            ExpectAsReadHere(ahead, names, plan);
        }
    }
}

// What is read ahead of the import stays within the budget of bytes, whatever the window of pages allows,
// but for the file that the import waits for and its page, which are read whatever their size: a file larger
// than the whole budget comes too, and so does everything after it.
TEST_F(ImageFileReadAheadTest, WhatIsHeldAheadStaysWithinTheBudget)
{
    constexpr int64_t kBudget = int64_t(1) << 20;
    constexpr int64_t kAhead = kBudget - kBudget / 4;
    QStringList small;
    for (int i = 0; i < 12; ++i)
        small << WriteUncompressed(u"small%1.tif"_s.arg(i), 600, 500);
    QStringList withLarge = small;
    withLarge.insert(5, WriteUncompressed(u"large.tif"_s, 1500, 1000));
    // The largest file and its page, at full size.
    const auto largest = [&](const QStringList& names) {
        int64_t most = 0;
        for (const QString& name : names)
            most = std::max<int64_t>(most, QFileInfo(Source(name)).size());
        return most;
    };
    for (const QStringList* names : {&small, &withLarge}) {
        for (const bool fullPages : {true, false}) {
            SCOPED_TRACE(testing::Message() << names->size() << " files, full pages " << fullPages);
            CImageFileReadAhead::CPlan plan;
            plan.FullPages = fullPages;
            plan.Previews = true;
            CImageFileReadAhead ahead(plan, Paths(*names), 4, 0, kBudget);
            for (const QString& name : *names) {
                const std::shared_ptr<CImageFileReadAhead::CFile> file = ahead.TakeFile(Source(name));
                ASSERT_TRUE(file);
                const CImageFileSource source = ahead.TakeSource(*file);
                std::optional<CImageFileReadAhead::CPage> page = ahead.TakePage(*file, 0);
                ASSERT_TRUE(page && !page->Error) << name.toStdString();
                EXPECT_EQ(bool(page->Image), fullPages);
                PagePreviews::RemovePreviewFiles(page->Previews);
                // A taker slower than the workers: they read as far ahead as they may.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // The page is held as large as the file while it is read, whether it is kept or reduced.
            const int64_t file = largest(*names);
            EXPECT_LE(ahead.GetMostHeldBytes(), kAhead + 2 * file);
        }
    }
}

// With previews wanted, each page read brings its small and tiny previews under temporary names; those of the
// pages taken are the taker's, those of the files passed over and of the pages not taken when the reading
// ends go, at whatever point it ends, whether the pages are read at full size (their memory serving the next
// ones) or only checked.
TEST_F(ImageFileReadAheadTest, PreviewsOfPagesNotTakenGoAtAnyPointTheReadingEnds)
{
    WriteImages(Source(u"page.jpg"_s), {Pattern(Image::CT_Gray, 620, 877)}, Image::FF_Jpeg);
    WriteImages(Source(u"pages.tif"_s), {Pattern(Image::CT_Gray, 200, 300), Pattern(Image::CT_Gray, 200, 300),
                                         Pattern(Image::CT_Gray, 200, 300)});
    CArray<CUnicodeString> paths;
    for (int i = 0; i < 24; ++i) {
        const QString path = Source(u"file%1.%2"_s.arg(i).arg(i % 3 ? u"jpg"_s : u"tif"_s));
        ASSERT_TRUE(QFile::copy(Source(i % 3 ? u"page.jpg"_s : u"pages.tif"_s), path));
        paths.Add(path);
    }
    CImageFileReadAhead::CPlan plan;
    plan.Previews = true;
    std::mt19937 random(20261218);
    // Rounds while they fit the time the test may take on a loaded machine, fewer under a sanitizer.
    CRoundsWithinBudget rounds(3, 25, std::chrono::seconds(20));
    for (int round = 0; rounds.Another(); ++round) {
        SCOPED_TRACE(round);
        QStringList placed;
        plan.FullPages = random() % 2 == 0;
        {
            CImageFileReadAhead ahead(plan, paths, 1 + int(random() % 6), 1 + int(random() % 5));
            // Some files taken, some passed over, some pages left, then the end at a random point.
            const int32_t end = int32_t(random() % uint32_t(paths.GetSize() + 1));
            for (int32_t i = 0; i < end; ++i) {
                if (random() % 3 == 0)
                    continue;
                const std::shared_ptr<CImageFileReadAhead::CFile> file = ahead.TakeFile(paths[i]);
                ASSERT_TRUE(file);
                const CImageFileSource source = ahead.TakeSource(*file);
                for (int32_t index = 0; index < source.GetPageCount(); ++index) {
                    if (random() % 4 == 0)
                        continue;
                    std::optional<CImageFileReadAhead::CPage> page = ahead.TakePage(*file, index);
                    ASSERT_TRUE(page && !page->Error);
                    ASSERT_TRUE(FileSystem::Exists(page->Previews.Small));
                    ASSERT_TRUE(FileSystem::Exists(page->Previews.Tiny));
                    const int32_t id = 1000 + i * 10 + index;
                    PagePreviews::PlacePreviewFiles(page->Previews, id);
                    placed << GetWorkspaceItemFilePath(id, PageFileSmallThumbnail)
                           << GetWorkspaceItemFilePath(id, PageFileTinyThumbnail);
                }
            }
        }
        EXPECT_EQ(TemporaryPreviews(), QStringList());
        for (const QString& path : placed) {
            EXPECT_TRUE(FileSystem::Exists(path)) << path.toStdString();
            RemoveFileIgnoreErrors(path);
        }
    }
}

// A file that the taker asks for out of order passes over the files before it; a path that is not ahead is
// left to the taker.
TEST_F(ImageFileReadAheadTest, AFileAskedForPassesOverTheOnesBeforeIt)
{
    WriteImages(Source(u"page.tif"_s), {Pattern(Image::CT_Gray, 200, 300)});
    CArray<CUnicodeString> paths;
    for (int i = 0; i < 6; ++i) {
        paths.Add(Source(u"file%1.tif"_s.arg(i)));
        ASSERT_TRUE(QFile::copy(Source(u"page.tif"_s), paths[i]));
    }
    CImageFileReadAhead ahead({}, paths, 2, 1);
    EXPECT_FALSE(ahead.TakeFile(Source(u"elsewhere.tif"_s)));
    const std::shared_ptr<CImageFileReadAhead::CFile> fourth = ahead.TakeFile(paths[3]);
    ASSERT_TRUE(fourth);
    EXPECT_TRUE(ahead.TakePage(*fourth, 0));
    // Passed over for good.
    EXPECT_FALSE(ahead.TakeFile(paths[1]));
    const std::shared_ptr<CImageFileReadAhead::CFile> last = ahead.TakeFile(paths[5]);
    ASSERT_TRUE(last);
    EXPECT_TRUE(ahead.TakePage(*last, 0));
}
