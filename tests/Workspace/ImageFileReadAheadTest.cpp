#include "Workspace/ImageFiles/ImageFileReadAhead.h"
#include "PageTestSupport.h"
#include "Support/TestFiles.h"

#include <QDir>

#include <gtest/gtest.h>

#include <optional>
#include <random>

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

    QString sources;
};
} // namespace

// Each file comes in order as it was opened, with its pages read as the plan asks: at full size where their
// pixels are wanted, else only checked; a file or a page that cannot be read carries the failure that reading
// it here raises. A page of A3 size is read at full size to be split.
TEST_F(ImageFileReadAheadTest, FilesComeInOrderWithTheirPagesAndFailures)
{
    WriteImages(Source(u"two.tif"_s), {Pattern(Image::CT_Gray, 400, 600), Pattern(Image::CT_BlackWhite, 300, 500)});
    WriteImages(Source(u"colour.jpg"_s), {Pattern(Image::CT_Color, 640, 480)}, Image::FF_Jpeg);
    WriteImages(Source(u"a3.tif"_s), {Pattern(Image::CT_BlackWhite, 3508, 4961)});
    QByteArray cut = ReadFile(Source(u"colour.jpg"_s));
    cut.chop(cut.size() / 2);
    WriteFile(Source(u"cut.jpg"_s), cut);
    WriteFile(Source(u"text.jpg"_s), "no picture");
    const QStringList names{u"two.tif"_s, u"missing.png"_s, u"cut.jpg"_s, u"colour.jpg"_s, u"text.jpg"_s, u"a3.tif"_s};
    CArray<CUnicodeString> paths;
    for (const QString& name : names)
        paths.Add(Source(name));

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
        CImageFileReadAhead ahead(plan, paths, 3, 2);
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
            const int32_t read = c.everyPage ? source->GetPageCount() : 1;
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
                const bool full = c.fullPages || name == u"a3.tif"_s;
                ASSERT_EQ(bool(page->Image), full);
                if (full) {
                    EXPECT_EQ(SizeOf(page->Image), SizeOf(decoded));
                }
                EXPECT_TRUE(page->Previews.Small.isEmpty());
            }
        }
    }
}

// With previews wanted, each page read brings its small and tiny previews under temporary names; those of the
// pages taken are the taker's, those of the files passed over and of the pages not taken when the reading
// ends go, at whatever point it ends, whether the pages are read at full size (their memory serving the next
// ones) or only checked.
TEST_F(ImageFileReadAheadTest, PreviewsOfPagesNotTakenGoAtAnyPointTheReadingEnds)
{
    WriteImages(Source(u"page.jpg"_s), {Pattern(Image::CT_Gray, 1240, 1754)}, Image::FF_Jpeg);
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
    for (int round = 0; round < 25; ++round) {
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
