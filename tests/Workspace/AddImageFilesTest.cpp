/*
 * Exercises adding image files to a workspace: where the pages land, which files are kept for
 * them, how A3 sheets are cut in two, and what happens when a file fails, the operator stops or a
 * batch refuses pages. The fixture opens a workspace on a fake callback that supplies the
 * operator's answers and records questions and progress. Tests write source files, add them, and
 * then compare the page order, the identifiers and their reference counts, and the files on disk.
 * Answers, settings and script hooks have to be in place before the add, since it uses them while
 * it runs.
 */
#include "PageTestSupport.h"
#include "Platform/Objects/Messages.h"
#include "Services/Settings/Setup.h"
#include "Support/PageDrawing.h"
#include "ThreadStartFailures.h"
#include "Workspace/ImageFiles/ImageFileAdder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace
{
// A black-and-white page of the size with a black block in its left or top quarter, so that the first half
// of a split is the one with black in it.
CPtr<Image::IImage> Sheet(int width, int height, int resolution = 300)
{
    // A new 1-bit pix is all white. The block ends before the middle of the longer side, so
    // cutting the sheet there leaves the second half without any black.
    Image::CPixPtr pix(pixCreate(width, height, 1));
    pixSetResolution(pix.get(), resolution, resolution);
    if (width >= height)
        PageDrawing::FillRect(pix.get(), {width / 8, height / 4, width / 4, height / 2});
    else
        PageDrawing::FillRect(pix.get(), {width / 4, height / 8, width / 2, height / 4});
    return Image::CreateImage(std::move(pix));
}

bool HasBlack(const CPtr<Image::IImage>& image)
{
    // In a 1-bit pix the set pixels are the black ones. Leptonica refuses to count any other depth
    // and the count stays zero, so such an image reads as having no black.
    l_int32 count = 0;
    pixCountPixels(image->GetPix(), &count, nullptr);
    return count > 0;
}
} // namespace

class AddImageFilesTest : public PageImageTest
{
protected:
    void SetUp() override
    {
        PageImageTest::SetUp();
        // The base class's workspace has to be gone before the next one is constructed. The
        // assignment below would free the old one only after the new one had been made, and two
        // would exist for a moment.
        workspace.reset();
        workspace = std::make_unique<CWorkspace>(&answering);
        workspace->Open();
        // A batch belongs to its workspace, so the tests need one made in the workspace just
        // opened.
        batch = NewBatch(QStringLiteral("Mail"));
        sources = FileSystem::MergePath(QString::fromLocal8Bit(qgetenv("HOME")), QStringLiteral("sources"));
        FileSystem::CreateFolder(sources);
    }

    QString Source(const QString& name) const { return FileSystem::MergePath(sources, name); }

    // Writes a file of one page into the source folder and returns its full path, ready to be
    // passed to Add.
    QString Single(const QString& name, const CPtr<Image::IImage>& image, Image::TFileFormat format = Image::FF_Tiff)
    {
        WriteImages(Source(name), {image}, format);
        return Source(name);
    }

    // Page i is 40 + i pixels wide and 30 high, so a page can be recognised by its size: three
    // pages measure 40, 41 and 42 by 30.
    QString MultiPage(const QString& name, int pages)
    {
        const CPtr<Image::IImageServices> services = PageImageLibrary::ImageServices();
        const CPtr<Image::IImageFileFormat> format =
            services->GetExtensionsManager()->GetFileFormatByCode(Image::FF_Tiff);
        const CPtr<Image::IPageWriter> writer = format->CreatePageWriter(Source(name));
        for (int i = 0; i < pages; ++i)
            writer->Write(*Pattern(Image::CT_Gray, 40 + i, 30), *format->CreateSaveParams());
        return Source(name);
    }

    // Writes the bytes as they are under an image's name, so that the import meets a file whose
    // contents do not match its extension.
    QString Garbage(const QString& name, const QByteArray& bytes)
    {
        WriteFile(Source(name), bytes);
        return Source(name);
    }

    // Walks the whole batch in page order, including the pages that lie inside documents.
    QList<CPage*> Pages() const
    {
        QList<CPage*> pages;
        for (CPage* page = batch->GetFirstPage(); page; page = batch->GetNextPage(page))
            pages << page;
        return pages;
    }

    // Gives each page as "file#index", with the index counted from zero within the source file.
    // The two halves of a split page give the same text twice, for example "mixed.tif#0".
    QStringList PageSources() const
    {
        QStringList names;
        for (const CPage* page : Pages())
            names << page->SourceInfo->SourceFile + u'#' + QString::number(page->SourceInfo->SourceFilePageIndex);
        return names;
    }

    QStringList SelectedNames() const
    {
        CWorkspaceItemArray selection;
        workspace->GetSelection(selection);
        QStringList names;
        for (const CWorkspaceItem* item : selection)
            names << item->GetName();
        return names;
    }

    // With inside set the pages go into the target, otherwise they follow right after it.
    void Add(const QStringList& files, CWorkspaceItem* target, bool inside)
    {
        CArray<CUnicodeString> list;
        for (const QString& file : files)
            list.Add(file);
        workspace->AddImageFiles(list, target, inside);
    }

    // Has to be called before the add, which decides by this setting whether an A3 page is cut.
    static void SetSplitA3(bool on) { CSetup<bool>(u"Shell/Batch"_s, u"SplitA3Page"_s, false).Set(on); }

    // Files of the application-data folder's page kinds, as "kind:count".
    static int CountFiles(TPageFileKind kind)
    {
        // Identifier 1 serves only to find the folder of this kind; no such file needs to exist.
        const QString folder = FileSystem::GetDrivePath(GetWorkspaceItemFilePath(1, kind));
        return int(QDir(folder).entryList({u"*."_s + GetWorkspaceItemFileExtension(kind)}, QDir::Files).size());
    }

    CFakeWorkspaceCallback answering;
    QString sources;
};

TEST_F(AddImageFilesTest, SingleImagesGoInsideInFileOrderCopiedByteForByteAndSelected)
{
    CDocument* document = NewDocument(batch, QStringLiteral("Letter"));
    CFakeEventScriptRunner scripts;
    // The names are not in alphabetical order, so pages sorted by name would not pass for pages in
    // the order of the list.
    const QStringList files = {Single(u"b.png"_s, Pattern(Image::CT_Color, 30, 20), Image::FF_Png),
                               Single(u"a.tif"_s, Pattern(Image::CT_BlackWhite, 64, 48)),
                               Single(u"c.png"_s, Pattern(Image::CT_Gray, 20, 20), Image::FF_Png)};
    Add(files, document, true);

    const QList<CPage*> pages = Pages();
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(PageSources(), (QStringList{u"b.png#0"_s, u"a.tif#0"_s, u"c.png#0"_s}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i]->GetDocument(), document);
        // A file with a single page has no shared raw copy. Its bytes become the page's own image
        // file, which is compared with the source below.
        EXPECT_EQ(pages[i]->RawId, -1);
        EXPECT_EQ(pages[i]->SourceInfo->SourcePath, sources + u'/');
        EXPECT_EQ(ReadFile(GetWorkspaceItemFilePath(pages[i]->Id, PageFileImage)), ReadFile(files[i])) << i;
    }
    EXPECT_EQ(SelectedNames(), (QStringList{u"Page 1"_s, u"Page 2"_s, u"Page 3"_s}));
    EXPECT_EQ(scripts.runs, (QStringList{u"4 :Page 1"_s, u"4 :Page 2"_s, u"4 :Page 3"_s}));
    EXPECT_TRUE(answering.questions.isEmpty());
    // The text starts with the number of files finished, here all three.
    EXPECT_EQ(answering.progress.last(), u"3/0"_s);

    // One undo step takes all three away, and redo brings them back.
    workspace->UndoStack.Undo();
    EXPECT_EQ(batch->GetPageCount(), 0);
    workspace->UndoStack.Redo();
    EXPECT_EQ(PageSources(), (QStringList{u"b.png#0"_s, u"a.tif#0"_s, u"c.png#0"_s}));
}

// An import whose threads cannot all be started (the system's limit of threads, no memory) goes on with those
// that were, or on the window thread alone, and makes every page; so does the save that syncs their files.
TEST_F(AddImageFilesTest, AnImportWhoseThreadsCannotStartMakesEveryPage)
{
    QStringList files;
    for (int i = 0; i < 40; ++i)
        files << Single(u"page%1.png"_s.arg(i, 2, 10, QChar(u'0')), Pattern(Image::CT_Gray, 30 + i, 20), Image::FF_Png);
    files << MultiPage(u"pages.tif"_s, 3);
    // With 0 no thread starts and the calling thread has to do all the work; with 2 the import has
    // some helpers but fewer than it asks for.
    for (const int allowed : {0, 2}) {
        SCOPED_TRACE(allowed);
        const int32_t before = batch->GetPageCount();
        {
            // The limit holds until the end of this block, so it covers the save as well as the
            // import. The count of refusals is read while it is in force and proves that threads
            // really were refused; without that check the test could pass on an ordinary import.
            const CThreadStartFailures failures(allowed);
            Add(files, batch, true);
            workspace->Save();
            EXPECT_GT(CThreadStartFailures::Refused(), 0);
        }
        // 40 single images and the 3 pages of the TIFF make 43. Both rounds add to the same batch,
        // so it holds 43 pages after the first and 86 after the second.
        EXPECT_EQ(batch->GetPageCount(), before + 43);
        EXPECT_TRUE(answering.questions.isEmpty());
        // A page from a single image has a file under its own identifier, a page from the TIFF one
        // under the shared raw identifier.
        for (const CPage* page : Pages())
            EXPECT_TRUE(page->RawId == -1 ? Exists(page->Id, PageFileImage) : Exists(page->RawId, PageFileRaw))
                << page->Id;
    }
}

TEST_F(AddImageFilesTest, FilesAddedAfterAPageComeRightAfterItBeforeTheFollowingPages)
{
    CDocument* document = NewDocument(batch, QStringLiteral("Letter"));
    CPage* first = NewImagePage(Pattern(Image::CT_Gray, 10, 10), document);
    CPage* last = NewImagePage(Pattern(Image::CT_Gray, 10, 10), document);
    // The two files bring 1 + 2 pages, which go between the two existing ones: first, x, y page 0,
    // y page 1, last.
    Add({Single(u"x.tif"_s, Pattern(Image::CT_Gray, 12, 12)), MultiPage(u"y.tif"_s, 2)}, first, false);

    const QList<CPage*> pages = Pages();
    ASSERT_EQ(pages.size(), 5);
    EXPECT_EQ(pages.first(), first);
    EXPECT_EQ(pages.last(), last);
    EXPECT_EQ(PageSources().mid(1, 3), (QStringList{u"x.tif#0"_s, u"y.tif#0"_s, u"y.tif#1"_s}));
    EXPECT_EQ(pages[2]->GetDocument(), document);
}

TEST_F(AddImageFilesTest, MultiPageFileSharesOneRawCopyCountedOncePerPage)
{
    const QString file = MultiPage(u"four.tif"_s, 4);
    EXPECT_EQ(workspace->AddImageFile(file, batch, true), 4);

    const QList<CPage*> pages = Pages();
    ASSERT_EQ(pages.size(), 4);
    const int32_t rawId = pages[0]->RawId;
    ASSERT_NE(rawId, -1);
    // Each page holds one reference to the raw copy, so the file can stay until the last of the
    // four lets go of it.
    EXPECT_EQ(workspace->GetRawImageIDs().GetReferences(rawId), 4);
    EXPECT_EQ(ReadFile(GetWorkspaceItemFilePath(rawId, PageFileRaw)), ReadFile(file));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pages[i]->RawId, rawId);
        EXPECT_EQ(pages[i]->RawIndex, i);
        EXPECT_EQ(pages[i]->SourceInfo->SourceFilePageIndex, i);
        // No image is stored for the single page; it is read from the raw copy by its index.
        EXPECT_FALSE(Exists(pages[i]->Id, PageFileImage));
        // Each page shows its own page of the shared file.
        EXPECT_EQ(SizeOf(pages[i]->GetImage()), (CImageSize{40 + i, 30}));
    }
    // The one-file variant selects nothing.
    EXPECT_TRUE(SelectedNames().isEmpty());
}

struct SplitCase
{
    const char* name;
    int width;
    int height;
    int resolution;
    // Whether the page is expected to be cut; the landscape field then tells if the halves lie
    // side by side or one above the other.
    bool split;
    bool landscape;
};

void PrintTo(const SplitCase& c, std::ostream* out)
{
    *out << c.name;
}

class SplitA3Test : public AddImageFilesTest, public testing::WithParamInterface<SplitCase>
{
};

TEST_P(SplitA3Test, A3PagesBecomeTwoHalvesFirstHalfFirst)
{
    const SplitCase& c = GetParam();
    SetSplitA3(true);
    const QString file = Single(u"sheet.tif"_s, Sheet(c.width, c.height, c.resolution));
    // The result counts the pages of the file and not those made from them, so it is 1 even when
    // the sheet becomes two pages.
    EXPECT_EQ(workspace->AddImageFile(file, batch, true), 1);

    const QList<CPage*> pages = Pages();
    // A page that is not cut keeps the source file byte for byte.
    if (!c.split) {
        ASSERT_EQ(pages.size(), 1);
        EXPECT_EQ(ReadFile(GetWorkspaceItemFilePath(pages[0]->Id, PageFileImage)), ReadFile(file));
        return;
    }
    ASSERT_EQ(pages.size(), 2);
    // The cut goes across the longer side: 4960 x 3508 gives two halves of 2480 x 3508, and 3508 x
    // 4960 gives two of 3508 x 2480.
    const CImageSize half = c.landscape ? CImageSize{c.width / 2, c.height} : CImageSize{c.width, c.height / 2};
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(Exists(pages[i]->Id, PageFileImage)) << "the whole page's copy is left behind";
        ASSERT_TRUE(Exists(pages[i]->Id, PageFileProcessed));
        EXPECT_EQ(pages[i]->SourceInfo->SourceFile, u"sheet.tif"_s);
        const CPtr<Image::IImage> image = pages[i]->GetImage();
        EXPECT_EQ(SizeOf(image), half);
        EXPECT_EQ(image->GetColorType(), Image::CT_BlackWhite);
        // Black has to be in the first half and missing from the second, so this catches swapped
        // halves as well as a page that was copied twice.
        EXPECT_EQ(HasBlack(image), i == 0) << "the first half is the left or top one";
    }
}

// What counts is the size on paper, in tenths of an inch. 4960 x 3508 at 300 dpi is 165 x 116 and
// is cut, as is 2480 x 1754 at 150 dpi, which measures the same. At 600 dpi the larger pixel size
// is only 82 x 58 and stays whole.
INSTANTIATE_TEST_SUITE_P(Sizes, SplitA3Test,
                         testing::Values(SplitCase{"Landscape", 4960, 3508, 300, true, true},
                                         SplitCase{"Portrait", 3508, 4960, 300, true, false},
                                         SplitCase{"A4", 2480, 3508, 300, false, false},
                                         SplitCase{"NoResolutionCountsAs300", 4960, 3508, 0, true, true},
                                         SplitCase{"A3At150Dpi", 2480, 1754, 150, true, true},
                                         SplitCase{"A3PixelsAt600DpiIsSmall", 4960, 3508, 600, false, false}),
                         [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST_F(AddImageFilesTest, SplitPageOfMultiPageFileGivesBackItsShareOfTheRawImage)
{
    SetSplitA3(true);
    // The sheet of 1240 x 877 at 75 dpi measures 165 x 116 tenths of an inch, so it is cut, while
    // the small grey page after it is not. Two pages in the file thus become three in the batch.
    WriteImages(Source(u"mixed.tif"_s), {Sheet(1240, 877, 75), Pattern(Image::CT_Gray, 40, 30)});
    EXPECT_EQ(workspace->AddImageFile(Source(u"mixed.tif"_s), batch, true), 2);

    const QList<CPage*> pages = Pages();
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages[0]->RawId, -1);
    EXPECT_EQ(pages[1]->RawId, -1);
    ASSERT_NE(pages[2]->RawId, -1);
    // The index still counts pages in the raw file, where this one is second, although it is third
    // in the batch.
    EXPECT_EQ(pages[2]->RawIndex, 1);
    // Of the two pages in the file only the uncut one still reads the raw copy, so one reference
    // is left.
    EXPECT_EQ(workspace->GetRawImageIDs().GetReferences(pages[2]->RawId), 1);
    EXPECT_EQ(PageSources(), (QStringList{u"mixed.tif#0"_s, u"mixed.tif#0"_s, u"mixed.tif#1"_s}));
}

struct AnswerCase
{
    const char* name;
    // Given to the questions in this order, one for each time the file fails.
    QList<int32_t> answers;
    int questions;
    QStringList pages;
    // Files whose end the progress showed.
    int reported;
};

void PrintTo(const AnswerCase& c, std::ostream* out)
{
    *out << c.name;
}

class AbortRetryIgnoreTest : public AddImageFilesTest, public testing::WithParamInterface<AnswerCase>
{
};

TEST_P(AbortRetryIgnoreTest, FailingFileIsPutToTheOperator)
{
    const AnswerCase& c = GetParam();
    // The second file stays unreadable, so every retry fails again and uses up the next answer.
    answering.answers = c.answers;
    Add({Single(u"1.tif"_s, Pattern(Image::CT_Gray, 10, 10)), Garbage(u"2.tif"_s, "II*\0garbage"),
         Single(u"3.tif"_s, Pattern(Image::CT_Gray, 10, 10))},
        batch, true);

    EXPECT_EQ(answering.questions.size(), c.questions);
    // The good files around the damaged one must never be asked about.
    for (const QString& question : answering.questions)
        EXPECT_TRUE(question.contains(u"2.tif"_s)) << question.toStdString();
    EXPECT_EQ(PageSources(), c.pages);
    // Progress is reported once per file that was finished, retried or not.
    EXPECT_EQ(answering.progress.filter(QRegularExpression(u"^[1-9]"_s)).size(), c.reported);
    // The pages of the call, however many, are one undo step.
    workspace->UndoStack.Undo();
    EXPECT_EQ(batch->GetPageCount(), 0);
}

// With Retry, Retry, Ignore the second file is tried three times and asked about three times, then
// passed over, and the third file is still added. An ignored file counts as finished, so the
// progress reaches 3. Abort ends the call at the failing file: the third is not added, the
// progress stays at 1 and the first page remains.
INSTANTIATE_TEST_SUITE_P(
    Answers, AbortRetryIgnoreTest,
    testing::Values(AnswerCase{"Abort", {AbortRetryIgnore::Abort}, 1, {u"1.tif#0"_s}, 1},
                    AnswerCase{"Ignore", {AbortRetryIgnore::Ignore}, 1, {u"1.tif#0"_s, u"3.tif#0"_s}, 3},
                    AnswerCase{"RetryTwiceThenIgnore",
                               {AbortRetryIgnore::Retry, AbortRetryIgnore::Retry, AbortRetryIgnore::Ignore},
                               3,
                               {u"1.tif#0"_s, u"3.tif#0"_s},
                               3},
                    AnswerCase{"OtherAnswerCountsAsIgnore", {0}, 1, {u"1.tif#0"_s, u"3.tif#0"_s}, 3},
                    AnswerCase{
                        "RetryThenAbort", {AbortRetryIgnore::Retry, AbortRetryIgnore::Abort}, 2, {u"1.tif#0"_s}, 1}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// With nobody to ask, the failure works like the answer Abort: the first file's page stays and the
// third file is not added.
TEST_F(AddImageFilesTest, WithoutCallbackAFailureAbortsKeepingWhatWasAdded)
{
    workspace.reset();
    workspace = std::make_unique<CWorkspace>(nullptr);
    workspace->Open();
    // The earlier batch went with its workspace, so the pointer has to be set again before it is
    // used.
    batch = NewBatch(QStringLiteral("Mail"));
    Add({Single(u"1.tif"_s, Pattern(Image::CT_Gray, 10, 10)), Garbage(u"2.tif"_s, "junk"),
         Single(u"3.tif"_s, Pattern(Image::CT_Gray, 10, 10))},
        batch, true);
    EXPECT_EQ(PageSources(), (QStringList{u"1.tif#0"_s}));
}

TEST_F(AddImageFilesTest, EscConfirmedStopsBeforeTheNextFile)
{
    // The fake callback asks for the stop when the second file is due; the page of the first is
    // kept.
    answering.stopBeforeFile = 2;
    Add({Single(u"1.tif"_s, Pattern(Image::CT_Gray, 10, 10)), Single(u"2.tif"_s, Pattern(Image::CT_Gray, 10, 10))},
        batch, true);
    EXPECT_EQ(PageSources(), (QStringList{u"1.tif#0"_s}));
}

// Outside files that are damaged or no files at all: each is refused through the question, adds no page and
// leaves no file behind in the application-data folder.
TEST_F(AddImageFilesTest, HostileFilesAreRefusedWithoutTrace)
{
    // Garbage over the first third of a multi-page file: its first page or the file's structure is lost.
    QByteArray damaged = ReadFile(MultiPage(u"full.tif"_s, 3));
    // The first 8 bytes are the TIFF header and stay intact, so the file still looks like a TIFF
    // and fails only when its contents are read.
    damaged.replace(8, damaged.size() / 3, QByteArray(damaged.size() / 3, '\xa5'));
    QByteArray cut = ReadFile(Single(u"whole.tif"_s, Pattern(Image::CT_Gray, 300, 300)));
    cut.truncate(cut.size() / 2);
    QByteArray cutJpeg = ReadFile(Single(u"whole.jpg"_s, Pattern(Image::CT_Color, 300, 300), Image::FF_Jpeg));
    cutJpeg.truncate(cutJpeg.size() * 2 / 3);
    QByteArray wrongOffsets = ReadFile(Single(u"one.tif"_s, Pattern(Image::CT_Gray, 50, 50)));
    // Bytes 4 to 7 of a TIFF hold the offset of its first directory. In either byte order the new
    // value points far beyond the end of this small file.
    wrongOffsets.replace(4, 4, QByteArray("\xff\xff\xff\x7f", 4));

    const QString fifo = Source(u"pipe.tif"_s);
    // Opening a pipe for reading normally waits for a writer, and here there is none, so an import
    // that simply opened it would hang the test.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

    // The bytes of header.tif are given with their length because they contain zeros, at which a
    // plain string would end. Its directory claims 65535 entries and the file stops right there.
    // The last three entries are no regular files: the pipe, a folder and a path where nothing
    // exists.
    const QStringList files = {Garbage(u"empty.tif"_s, {}),
                               Garbage(u"text.png"_s, "not an image at all"),
                               Garbage(u"header.tif"_s, QByteArray("II*\0\x08\0\0\0\xff\xff", 10)),
                               Garbage(u"damaged.tif"_s, damaged),
                               Garbage(u"cut.tif"_s, cut),
                               Garbage(u"cut.jpg"_s, cutJpeg),
                               Garbage(u"offsets.tif"_s, wrongOffsets),
                               fifo,
                               sources,
                               Source(u"missing.tif"_s)};
    // One Ignore for each file lets the import go on to the last. The number of questions then has
    // to equal the number of files, which shows that none was accepted silently or asked about
    // twice.
    answering.answers = QList<int32_t>(files.size(), AbortRetryIgnore::Ignore);
    Add(files, batch, true);

    EXPECT_EQ(answering.questions.size(), files.size()) << answering.questions.join(u'\n').toStdString();
    EXPECT_EQ(batch->GetPageCount(), 0);
    for (const TPageFileKind kind : {PageFileImage, PageFileRaw, PageFileProcessed})
        EXPECT_EQ(CountFiles(kind), 0) << kind;
    // The identifiers reserved for raw copies have to be given back too, not only the files
    // removed.
    EXPECT_TRUE(workspace->GetRawImageIDs().IsEmpty());
}

TEST_F(AddImageFilesTest, RescanTaskBatchTakesPagesOnlyInsideADocumentOrAfterAPage)
{
    // The task number makes this a rescan batch, which restricts where pages may be added.
    batch->QVTaskID = 7;
    CDocument* document = NewDocument(batch, QStringLiteral("Letter"));
    CPage* page = NewImagePage(Pattern(Image::CT_Gray, 10, 10), document);
    const QString file = Single(u"1.tif"_s, Pattern(Image::CT_Gray, 10, 10));

    // Adding to the batch itself or after a document is refused, adding inside the document or
    // after its page is allowed. The last case repeats the first with NeedRescanEntirely set, and
    // that alone lifts the refusal.
    struct
    {
        CWorkspaceItem* target;
        bool inside;
        bool needRescanEntirely;
        bool allowed;
    } const cases[] = {
        {batch, true, false, false}, {document, false, false, false}, {document, true, false, true},
        {page, false, false, true},  {batch, true, true, true},
    };
    for (const auto& c : cases) {
        batch->NeedRescanEntirely = c.needRescanEntirely;
        const int32_t before = batch->GetPageCount();
        // Both ways out are checked: a call that returns must have been an allowed one, and a call
        // that throws must have been a forbidden one and carry this message.
        try {
            workspace->AddImageFile(file, c.target, c.inside);
            EXPECT_TRUE(c.allowed) << c.target->GetName().toStdString();
        } catch (const CCheckException& e) {
            EXPECT_FALSE(c.allowed) << c.target->GetName().toStdString();
            EXPECT_EQ(e.MessageId(), u"ERR_PY_MODIFY_QV_BATCH"_s);
        }
        // A refusal must leave the batch as it was. The same file is added again in each allowed
        // case, so a repeated source is no obstacle.
        EXPECT_EQ(batch->GetPageCount(), before + (c.allowed ? 1 : 0));
    }
}

// A file that fails after some of its pages were added (here the batch goes into export in the middle) and is
// retried goes on with its first page not added; given up, it gives back what it kept for the rest.
struct PartlyAddedCase
{
    const char* name;
    bool split;
    int32_t answer;
    QStringList pages;
    // References left on the shared raw copy; zero also means that its identifier and its file are
    // gone.
    int rawReferences;
};

void PrintTo(const PartlyAddedCase& c, std::ostream* out)
{
    *out << c.name;
}

class PartlyAddedFileTest : public AddImageFilesTest, public testing::WithParamInterface<PartlyAddedCase>
{
};

TEST_P(PartlyAddedFileTest, RetryAddsNoPageTwice)
{
    const PartlyAddedCase& c = GetParam();
    SetSplitA3(c.split);
    QString file;
    if (c.split) {
        file = Source(u"sheets.tif"_s);
        WriteImages(file, {Sheet(1240, 877, 75), Sheet(1240, 877, 75)});
    } else {
        file = MultiPage(u"sheets.tif"_s, 4);
    }
    CFakeEventScriptRunner scripts;
    // After the second page the batch is handed to an export; the operator's answer comes once it is back.
    int added = 0;
    // Counts the added pages and puts itself back for the next event until the second page, when
    // it changes the stage. The count passes 2 only once, so pages added after a retry do not
    // disturb the batch again. It refers to itself and to the counter, which therefore have to
    // live until the add returns.
    std::function<void()> exportAfterSecond = [&] {
        if (++added == 2)
            batch->SetExportStage(ExportStage::Process);
        else
            scripts.actions.insert(ScriptEvent::OnPageAdded, exportAfterSecond);
    };
    scripts.actions.insert(ScriptEvent::OnPageAdded, exportAfterSecond);
    // Runs when the question is put, so the batch accepts pages again by the time a Retry is
    // carried out.
    answering.onQuestion = [&] { batch->SetExportStage(ExportStage::Before); };
    answering.answers = {c.answer};

    // Without the split, pages 0 and 1 are added and page 2 fails. Retry goes on from page 2 and
    // ends with four pages and four references. Ignore keeps the two pages, and the references
    // held for the other two are given back.
    Add({file}, batch, true);

    ASSERT_EQ(answering.questions.size(), 1);
    EXPECT_TRUE(answering.questions[0].contains(Messages::Text(u"ERR_PY_MODIFY_EXPORTING_BATCH"_s)));
    EXPECT_EQ(PageSources(), c.pages);
    QSet<int32_t> ids;
    int32_t rawId = -1;
    for (const CPage* page : Pages()) {
        ids.insert(page->Id);
        if (page->RawId != -1)
            rawId = page->RawId;
    }
    // A set drops duplicates, so its size matches the number of pages only if no identifier occurs
    // twice.
    EXPECT_EQ(ids.size(), c.pages.size()) << "every page has its own identifier";
    EXPECT_EQ(workspace->GetPageIDs().GetCount(), c.pages.size()) << "no identifier is left without a page";
    if (c.rawReferences == 0) {
        EXPECT_TRUE(workspace->GetRawImageIDs().IsEmpty());
    } else {
        EXPECT_EQ(workspace->GetRawImageIDs().GetReferences(rawId), c.rawReferences);
    }
    EXPECT_EQ(CountFiles(PageFileRaw), c.rawReferences ? 1 : 0);
    // Each half of a split page has its own processed file, and none may be left over from the
    // failed attempt.
    EXPECT_EQ(CountFiles(PageFileProcessed), c.split ? c.pages.size() : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PartlyAddedFileTest,
    testing::Values(
        PartlyAddedCase{"MultiPageRetry",
                        false,
                        AbortRetryIgnore::Retry,
                        {u"sheets.tif#0"_s, u"sheets.tif#1"_s, u"sheets.tif#2"_s, u"sheets.tif#3"_s},
                        4},
        PartlyAddedCase{"MultiPageIgnore", false, AbortRetryIgnore::Ignore, {u"sheets.tif#0"_s, u"sheets.tif#1"_s}, 2},
        // The second page added is the first half of the file's first page: the failure comes at its second half.
        PartlyAddedCase{"SplitRetry",
                        true,
                        AbortRetryIgnore::Retry,
                        {u"sheets.tif#0"_s, u"sheets.tif#0"_s, u"sheets.tif#1"_s, u"sheets.tif#1"_s},
                        0},
        PartlyAddedCase{"SplitAbort", true, AbortRetryIgnore::Abort, {u"sheets.tif#0"_s, u"sheets.tif#0"_s}, 0}),
    [](const testing::TestParamInfo<PartlyAddedCase>& info) { return std::string(info.param.name); });

// Sizes are cut down to whole tenths: 3200 pixels at 300 dpi are 106 and fall outside, 3210 are
// 107 and fit. A missing resolution is taken as 300 dpi.
TEST(A3PageTest, MeasuresInTenthsOfAnInchAgainstTheA3SizeWithATenthLeeway)
{
    struct
    {
        Image::CImageInfo info;
        bool a3;
        bool landscape;
    } const cases[] = {
        {{4960, 3508, 300, 300}, true, true},  // 165 x 116 tenths
        {{3508, 4960, 300, 300}, true, false}, // portrait
        {{4500, 3200, 300, 300}, false, true}, // 150 x 106: the height lies on the edge, outside
        {{4530, 3210, 300, 300}, true, true},  // 151 x 107
        {{4470, 3210, 300, 300}, false, true}, // 149 tenths wide: outside
        {{5430, 3210, 300, 300}, false, true}, // 181 tenths wide: outside
        {{3508, 3508, 300, 300}, false, true}, // square counts as landscape and is no A3
        {{2480, 3508, 0, 0}, false, false},    // A4 measured at 300 dpi
        {{4960, 3508, 0, 0}, true, true},      // no resolution: 300 dpi
        {{2480, 1754, 150, 150}, true, true},  // A3 at 150 dpi
        {{0, 0, 300, 300}, false, true},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of what is expected, so the check passes only if the call sets
        // it, which it must do for pages that are no A3 as well.
        bool landscape = !c.landscape;
        const bool a3 = IsA3Page(c.info, landscape);
        EXPECT_EQ(a3, c.a3) << c.info.Width << 'x' << c.info.Height << '@' << c.info.XResolution;
        EXPECT_EQ(landscape, c.landscape) << c.info.Width << 'x' << c.info.Height;
    }
}
