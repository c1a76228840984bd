/*
 * Checks that a preview job can do its work away from the page's own thread and hand the result
 * over in one later step. Run decodes and leaves the images in the job and temporary files beside
 * the previews; Apply then gives the page its geometry and puts the preview files in place. The
 * tests look at the page and the preview folders between the two calls, after Apply, and after a
 * job was refused or destroyed without being applied.
 */
#include "Workspace/PageImages/PagePreviewJob.h"
#include "Workspace/PageTestSupport.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace
{
class PagePreviewJobTest : public PageImageTest
{
protected:
    // The files beside the previews whose names mark them as unfinished.
    static QStringList LeftOverFiles()
    {
        // Page 1 serves just to find the two folders. Hidden files are listed too, because the
        // names of the temporaries begin with a dot.
        QStringList found;
        for (const TPageFileKind kind : {PageFileTinyThumbnail, PageFileSmallThumbnail}) {
            const QString folder = FileSystem::GetDrivePath(GetWorkspaceItemFilePath(1, kind));
            for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
                if (name.endsWith(u".part"))
                    found << name;
            }
        }
        return found;
    }

    // Runs the job on another thread, as the page view does.
    static void RunElsewhere(CPagePreviewJob& job)
    {
        // The job is captured by reference, so the wait is needed: Run has ended before this
        // returns and the caller reads the results.
        QThread* thread = QThread::create([&job] { job.Run(); });
        thread->start();
        thread->wait();
        delete thread;
    }
};
} // namespace

TEST_F(PagePreviewJobTest, OneDecodeMakesBothPreviewsWhichThePageGetsOnlyWhenApplied)
{
    const struct
    {
        const char* name;
        bool tiny, small;
        bool previewsBefore;
    } cases[] = {
        {"tiny, previews to make", true, false, false},
        {"small, previews to make", false, true, false},
        {"both, previews to make", true, true, false},
        {"both, previews there", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPage* page = NewImagePage(Pattern(Image::CT_Color, 1240, 1754));
        // Asking for the small preview makes the tiny file as well; the checks of both kinds below
        // rely on that.
        if (c.previewsBefore) {
            ASSERT_TRUE(page->GetPreviewImage(false));
        }
        // Wrong on purpose, so that the real 1240x1754 found after Apply must have come from the
        // job.
        page->IsGeometryKnown = false;
        page->ImageRect = QRect(0, 0, 210, 297);

        CPagePreviewJob job(*page, c.tiny, c.small);
        RunElsewhere(job);
        // Nothing of the page and no preview file changed before the job is applied.
        EXPECT_FALSE(page->IsGeometryKnown);
        EXPECT_EQ(Exists(page->Id, PageFileTinyThumbnail), c.previewsBefore);
        EXPECT_EQ(Exists(page->Id, PageFileSmallThumbnail), c.previewsBefore);
        // Temporaries lie here when Run had previews to make; with both previews there it writes
        // none.
        EXPECT_EQ(LeftOverFiles().isEmpty(), c.previewsBefore);
        EXPECT_EQ(job.Tiny.isNull(), !c.tiny);
        EXPECT_EQ(job.Small.isNull(), !c.small);
        if (c.tiny) {
            // The height limits the tiny preview: 1240 * 150 / 1754 gives a width of 106.
            EXPECT_EQ(job.Tiny.size(), QSize(106, 150));
        }
        if (c.small) {
            // Here the width is the limit: 1754 * 777 / 1240 gives a height of 1099.
            EXPECT_EQ(job.Small.size(), QSize(777, 1099));
        }

        EXPECT_TRUE(job.Apply(*page));
        EXPECT_TRUE(page->IsGeometryKnown);
        EXPECT_EQ(page->ImageRect, QRect(0, 0, 1240, 1754));
        // Both files appear, also in the cases that asked the job for one size.
        EXPECT_TRUE(Exists(page->Id, PageFileTinyThumbnail));
        EXPECT_TRUE(Exists(page->Id, PageFileSmallThumbnail));
        EXPECT_TRUE(LeftOverFiles().isEmpty());
        EXPECT_EQ(SizeOf(page->GetPreviewImage(true)), (CImageSize{106, 150}));
    }
}

TEST_F(PagePreviewJobTest, AJobForFilesThePageNoLongerHasLeavesNothingBehind)
{
    CPage* page = NewImagePage(Pattern(Image::CT_Gray, 600, 800));
    {
        CPagePreviewJob job(*page, true, true);
        job.Run();
        // The page has moved on since Run, so Apply has to refuse and leave the geometry unknown.
        page->ModificationNumber = page->ModificationNumber + 1;
        EXPECT_FALSE(job.Apply(*page));
        EXPECT_FALSE(page->IsGeometryKnown);
    }
    {
        // Never applied (the view went meanwhile).
        CPagePreviewJob job(*page, true, true);
        job.Run();
        EXPECT_FALSE(LeftOverFiles().isEmpty());
    }
    // Checked outside the blocks, because a job that was not applied removes its temporaries when
    // it is destroyed.
    EXPECT_FALSE(Exists(page->Id, PageFileTinyThumbnail));
    EXPECT_FALSE(Exists(page->Id, PageFileSmallThumbnail));
    EXPECT_TRUE(LeftOverFiles().isEmpty());
}

TEST_F(PagePreviewJobTest, APageWithoutAnImageOrWithADamagedPreviewIsMarkedMissing)
{
    const struct
    {
        const char* name;
        bool damagedPreview;
        int warnings;
    } cases[] = {
        {"no file", false, 0},
        {"damaged tiny preview", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sink for each case, so that the count starts at zero.
        RecordingWarningSink warnings;
        CPage* page = c.damagedPreview ? NewImagePage(Pattern(Image::CT_Color, 300, 400)) : NewPage(batch);
        const QString tiny = GetWorkspaceItemFilePath(page->Id, PageFileTinyThumbnail);
        if (c.damagedPreview) {
            FileSystem::CreateFolder(FileSystem::GetDrivePath(tiny));
            QFile file(tiny);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // A PNG signature with no image data behind it. The page's own image is intact, yet
            // the page counts as missing.
            file.write("\x89PNG\r\n\x1a\n broken");
        }
        CPagePreviewJob job(*page, true, false);
        RunElsewhere(job);
        EXPECT_TRUE(job.Tiny.isNull());
        EXPECT_TRUE(job.Apply(*page));
        EXPECT_TRUE(page->IsImageMissing);
        EXPECT_EQ(warnings.warnings.size(), c.warnings);
        // A damaged preview goes, so that the next request makes it again.
        EXPECT_FALSE(QFile::exists(tiny));
    }
}
