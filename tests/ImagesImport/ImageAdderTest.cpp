#include "ImagesImport/FailingBarcodeReader.h"
#include "ImagesImport/ImageAdderTestSupport.h"
#include "ImagesImport/ImageFiles.h"
#include "Platform/Barcode/BarcodeTypes.h"
#include "Platform/Objects/DiskStepWatch.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Platform/Scripting/ScriptWatchdog.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypeScript.h"
#include "Workspace/EditsTestSupport.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/PageImages/PageTransformParams.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <functional>
#include <utility>

using namespace ImageAdderTest;
using namespace Qt::StringLiterals;

namespace
{
// Pages of the separation cases: 'p' text, 'S' a Code 128 separator "SEP-7", 'P' a patch code, 'E' empty;
// 'H' and 'A' a patch code on which the failing barcode reader hangs or aborts.
CPixPtr DrawPage(char kind)
{
    CPixPtr page = WhitePage();
    switch (kind) {
    case 'p':
        AddText(page.get(), 150, 300, "Invoice 2024");
        break;
    case 'S':
        AddSymbol(page.get(), ZXing::BarcodeFormat::Code128, "SEP-7", 150, 300);
        break;
    case 'P':
    case 'H':
    case 'A':
        AddPatch(page.get(), 0b1001, 300, 200);
        break;
    default:
        break;
    }
    if (kind == 'H')
        FailingBarcodeReader::MarkToHang(page.get());
    if (kind == 'A')
        FailingBarcodeReader::MarkToAbort(page.get());
    return page;
}

CSeparationOptions Separation(std::function<void(CSeparationOptions&)> set)
{
    CSeparationOptions options;
    set(options);
    return options;
}

TEST_F(CImageAdderTest, CutsPagesIntoBatchesAndDocumentsByTheSeparationOptions)
{
    using namespace VexaBarcodes;
    const struct
    {
        const char* name;
        CSeparationOptions options;
        const char* pages;
        const char* tree;
    } cases[] = {
        {"a batch every 3 pages, the first page starts one", Separation([](auto& o) {
             o.BatchSeparationType = BatchSeparation::EveryNPages;
             o.PagesInBatchCount = 3;
         }),
         "ppppppp", "[01 02 03] [04 05 06] [07]"},
        {"a document every 2 pages", Separation([](auto& o) {
             o.DocSeparationType = DocSeparation::EveryNPages;
             o.PagesInDocCount = 2;
         }),
         "ppppp", "[(01 02) (03 04) (05)]"},
        {"one document per batch", Separation([](auto& o) { o.DocSeparationType = DocSeparation::OnePerBatch; }), "ppp",
         "[(01 02 03)]"},
        {"documents running on into the next batch", Separation([](auto& o) {
             o.BatchSeparationType = BatchSeparation::EveryNPages;
             o.PagesInBatchCount = 2;
             o.DocSeparationType = DocSeparation::OnePerBatch;
         }),
         "ppp", "[(01 02)] [(03)]"},
        {"barcode separators deleted, their text passed on", Separation([](auto& o) {
             o.DocSeparationType = DocSeparation::Event;
             o.DocSeparationEvent = DocSeparationOn::Local;
             o.BarcodeType = BT_Code128;
             o.BarcodeValue = u"sep-*"_s;
             o.DeleteSeparationPages = true;
         }),
         "pSppSp", "[(01) (=SEP-7 03 04) (=SEP-7 06)]"},
        {"barcode separators kept as first pages", Separation([](auto& o) {
             o.DocSeparationType = DocSeparation::Event;
             o.DocSeparationEvent = DocSeparationOn::Local;
             o.BarcodeType = BT_Code128;
             o.BarcodeValue = u"SEP-*"_s;
         }),
         "pSp", "[(01) (=SEP-7 02 03)]"},
        {"a separator as the first page is deleted, its text kept", Separation([](auto& o) {
             o.DocSeparationType = DocSeparation::Event;
             o.DocSeparationEvent = DocSeparationOn::Local;
             o.BarcodeType = BT_Code128;
             o.DeleteSeparationPages = true;
         }),
         "Spp", "[(=SEP-7 02 03)]"},
        {"barcodes of another value do not separate", Separation([](auto& o) {
             o.DocSeparationType = DocSeparation::Event;
             o.DocSeparationEvent = DocSeparationOn::Local;
             o.BarcodeType = BT_Code128;
             o.BarcodeValue = u"INV*"_s;
             o.DeleteSeparationPages = true;
         }),
         "pSp", "[(01 02 03)]"},
        {"patch codes are left to the scanner", Separation([](auto& o) {
             o.DocSeparationType = DocSeparation::Event;
             o.DocSeparationEvent = DocSeparationOn::PatchCode;
             o.DeleteSeparationPages = true;
         }),
         "pPp", "[(01 02 03)]"},
        {"empty pages separate and are removed", Separation([](auto& o) {
             o.DocSeparationType = DocSeparation::Event;
             o.DocSeparationEvent = DocSeparationOn::Remote;
             o.DeleteSeparationPages = true;
         }),
         "pEpEEp", "[(01) (03) (06)]"},
        {"no separation", Separation([](auto& o) { o.BatchSeparationType = BatchSeparation::Never; }), "pp", "[01 02]"},
    };
    // Pages turned on the way in are searched and tested as they were stored, the same way.
    CImageProcessingOptions turned;
    turned.RotateImages = true;
    turned.ImageRotationType = ImageRotation::UpsideDown;
    for (const auto& c : cases)
        for (const CImageProcessingOptions& processing : {CImageProcessingOptions(), turned}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(processing.RotateImages ? "turned" : "as read");
            CArray<CUnicodeString> files;
            for (int i = 0; c.pages[i]; ++i)
                files.Add(
                    Source(QStringLiteral("%1.tif").arg(i + 1, 2, 10, QLatin1Char('0')), {DrawPage(c.pages[i]).get()}));

            MakeAdder(c.options, processing).AddFiles(files, false);

            EXPECT_EQ(Tree(), QString::fromUtf8(c.tree));
            const QList<CPage*> pages = Pages();
            EXPECT_EQ(adder->GetPageReferences().GetSize(), pages.size());
            // Only the pages' own identifiers stay in use: deleted separators gave theirs back with the files.
            EXPECT_EQ(workspace->GetPageIDs().GetCount(), pages.size());
            EXPECT_EQ(pageCallback.progress.last(), QStringLiteral("%1/0").arg(files.GetSize()));
            EXPECT_TRUE(pageCallback.questions.isEmpty());
            // The operator follows the scan: the last page added is selected.
            EXPECT_EQ(workspace->GetFocusItem(), pages.last());
            Restart();
        }
}

// The batch type separates at Patch II separators and asks for Code 128 too. The barcode reader hangs on or
// aborts at separator pages: the patch codes, read by the own decoders, still separate the batch.
TEST_F(CImageAdderTest, PatchCodeSeparatorsSeparateWhenTheBarcodeReaderFails)
{
    using namespace VexaBarcodes;
    const FailingBarcodeReader::CInUse reader;
    const CSeparationOptions options = Separation([](auto& o) {
        o.DocSeparationType = DocSeparation::Event;
        o.DocSeparationEvent = DocSeparationOn::Local;
        o.BarcodeType = BT_Patch | BT_Code128;
        o.BarcodeValue = u"Patch II"_s;
        o.DeleteSeparationPages = true;
    });
    const struct
    {
        const char* pages;
        const char* tree;
        int failures; // pages on which the reader fails
    } cases[] = {
        {"pHp", "[(01) (=Patch II 03)]", 1},
        {"pAp", "[(01) (=Patch II 03)]", 1},
        {"pHppAp", "[(01) (=Patch II 03 04) (=Patch II 06)]", 2},
        {"pSPp", "[(01 02) (=Patch II 04)]", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        CArray<CUnicodeString> files;
        for (int i = 0; c.pages[i]; ++i)
            files.Add(
                Source(QStringLiteral("%1.tif").arg(i + 1, 2, 10, QLatin1Char('0')), {DrawPage(c.pages[i]).get()}));

        MakeAdder(options).AddFiles(files, false);

        EXPECT_EQ(Tree(), QString::fromUtf8(c.tree));
        EXPECT_EQ(::LogText().count(u"The barcode libraries failed on page image"_s), c.failures);
        EXPECT_TRUE(pageCallback.questions.isEmpty());
        Restart();
    }
}

TEST_F(CImageAdderTest, EachPageIsOneUndoStepWithTheBatchAndDocumentItStarted)
{
    MakeAdder(Separation([](auto& o) {
        o.DocSeparationType = DocSeparation::OnePerBatch;
    })).AddFiles(TextFiles(2), false);
    adder->ReleaseHeldItems();
    ASSERT_EQ(Tree(), u"[(01 02)]"_s);

    workspace->UndoStack.Undo();
    EXPECT_EQ(Tree(), u"[(01)]"_s);
    workspace->UndoStack.Undo();
    EXPECT_EQ(Tree(), QString());
    EXPECT_FALSE(workspace->UndoStack.CanUndo());
}

TEST_F(CImageAdderTest, AppendsToTheEndOfTheSelectedBatchUnlessTheTypeSeparatesScans)
{
    CBatch* batch = NewBatch(u"Old"_s);
    NewPage(NewDocument(batch, u"D"_s));
    NewPage(batch);
    workspace->SelectItem(batch, false, false);

    for (const int32_t separation : {BatchSeparation::Never, BatchSeparation::ScanningIsInitiated}) {
        SCOPED_TRACE(separation);
        MakeAdder(Separation([&](auto& o) { o.BatchSeparationType = separation; })).AddFiles(TextFiles(1), false);
    }

    // The first scan went to the end of the selected batch; the second started a batch after it.
    EXPECT_EQ(workspace->GetBatchCount(), 2);
    EXPECT_EQ(batch->GetPageCount(), 3);
    EXPECT_EQ(PageText(batch->GetLastPage()), u"01"_s);
    EXPECT_EQ(batch->GetLastPage()->Parent(), batch);
}

TEST_F(CImageAdderTest, InsertPutsThePagesAfterTheSelectionWithoutSeparating)
{
    CBatch* batch = NewBatch(u"Old"_s);
    workspace->SetActiveBatch(batch);
    CDocument* document = NewDocument(batch, u"D"_s);
    CPage* first = NewPage(document);
    first->SourceInfo = CPageSourceInfo(u"/old/a.tif"_s, 0);
    NewPage(document)->SourceInfo = CPageSourceInfo(u"/old/b.tif"_s, 0);
    workspace->SelectItem(first, false, false);
    const CSeparationOptions options = Separation([](auto& o) {
        o.DocSeparationType = DocSeparation::EveryNPages;
        o.PagesInDocCount = 1;
    });

    MakeAdder(options, {}, ImageAdderMode::Insert).AddFiles(TextFiles(2), false);

    EXPECT_EQ(Tree(), u"[(a 01 02 b)]"_s);
}

TEST_F(CImageAdderTest, PageFilesTakeIdentifiersFromThePageIdentifierSpace)
{
    // Identifiers in use by files that belong to no page yet: the page item counter is still at 0.
    QList<int32_t> taken;
    for (int i = 0; i < 4; ++i)
        taken << workspace->AllocatePageID();
    CPixPtr page = TextPage(600, 800, 100);
    CArray<CUnicodeString> files = TextFiles(2);
    files.Add(Source(u"multi.tif"_s, {page.get(), page.get()}));

    MakeAdder().AddFiles(files, false);

    const QList<CPage*> pages = Pages();
    ASSERT_EQ(pages.size(), 4);
    QList<int32_t> ids;
    for (const CPage* p : pages) {
        EXPECT_FALSE(taken.contains(p->Id)) << p->Id;
        EXPECT_FALSE(ids.contains(p->Id)) << p->Id;
        EXPECT_TRUE(workspace->GetPageIDs().IsUsed(p->Id));
        ids << p->Id;
    }
    EXPECT_TRUE(Exists(pages[0]->Id, PageFileImage));
    EXPECT_TRUE(Exists(pages[1]->Id, PageFileImage));
    EXPECT_EQ(ReadFile(PageFile(pages[0]->Id, PageFileImage)), ReadFile(files[0]));
}

TEST_F(CImageAdderTest, MultipageFileBecomesOneRawFileSharedByItsPages)
{
    CPixPtr a = TextPage(600, 800, 100);
    CPixPtr b = WhitePage(600, 800, 100);
    for (const bool deskew : {false, true}) {
        SCOPED_TRACE(deskew);
        const QString path = Source(u"multi.tif"_s, {a.get(), b.get(), a.get()});
        CImageProcessingOptions processing;
        processing.Deskew = deskew;
        MakeAdder({}, processing).AddFiles({path}, false);

        EXPECT_EQ(Tree(), deskew ? u"[multi multi:1 multi:2]"_s : u"[multi:0 multi:1 multi:2]"_s);
        const QList<CPage*> pages = Pages();
        ASSERT_EQ(pages.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pages[i]->RawId, deskew ? -1 : pages[0]->RawId);
            EXPECT_EQ(pages[i]->RawIndex, deskew ? 0 : i);
            EXPECT_EQ(pages[i]->SourceInfo->SourceFilePageIndex, i);
            EXPECT_EQ(Exists(pages[i]->Id, PageFileProcessed), deskew);
            EXPECT_FALSE(Exists(pages[i]->Id, PageFileImage));
        }
        if (deskew) {
            // The raw file went with the adder's hold on it: no page refers to it.
            EXPECT_TRUE(workspace->GetRawImageIDs().IsEmpty());
            EXPECT_TRUE(FileSystem::ListFiles(FileSystem::GetDrivePath(PageFile(0, PageFileRaw)), u"*"_s).isEmpty());
        } else {
            EXPECT_EQ(workspace->GetRawImageIDs().GetReferences(pages[0]->RawId), 3);
            EXPECT_EQ(ReadFile(PageFile(pages[0]->RawId, PageFileRaw)), ReadFile(path));
        }
        Restart();
    }
}

TEST_F(CImageAdderTest, SplitsA3PagesWhenTheSettingAsksForIt)
{
    const struct
    {
        const char* name;
        int width, height, dpi;
        // The size of the first page; 0 by 0 when the page stays whole.
        int firstWidth, firstHeight;
    } cases[] = {
        {"A3 landscape at 300 dpi: left half first", 4961, 3508, 300, 2480, 3508},
        {"A3 portrait at 300 dpi: top half first", 3508, 4961, 300, 3508, 2480},
        {"the same pixels at 200 dpi are too large", 4961, 3508, 200, 0, 0},
        {"6 by 4 inches without a resolution", 1800, 1200, 0, 0, 0},
        {"A4 stays whole", 2480, 3508, 300, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSetup<bool>(u"Shell/Batch"_s, u"SplitA3Page"_s, false).Set(true);
        CPixPtr page = WhitePage(c.width, c.height, c.dpi);
        // A mark in the first half tells the halves apart.
        FillRect(page.get(), {10, 10, 110, 110});
        const QString path = Source(u"a3.tif"_s, {page.get()});
        CImageProcessingOptions processing;
        processing.Deskew = true;

        MakeAdder({}, processing).AddFiles({path}, false);

        const QList<CPage*> pages = Pages();
        if (c.firstWidth == 0) {
            EXPECT_EQ(pages.size(), 1);
            Restart();
            continue;
        }
        // Both halves in the one batch of the scan, as processed images, with the original gone.
        EXPECT_EQ(Tree(), u"[a3 a3]"_s);
        ASSERT_EQ(pages.size(), 2);
        for (const CPage* p : pages) {
            EXPECT_EQ(p->RawId, -1);
            EXPECT_TRUE(Exists(p->Id, PageFileProcessed));
            EXPECT_FALSE(Exists(p->Id, PageFileImage));
        }
        const CPtr<Image::IImage> first =
            Image::OpenImageDocument(PageFile(pages[0]->Id, PageFileProcessed), true)->GetPage(0);
        const CPtr<Image::IImage> second =
            Image::OpenImageDocument(PageFile(pages[1]->Id, PageFileProcessed), true)->GetPage(0);
        EXPECT_EQ(first->GetImageInfo().Width, c.firstWidth);
        EXPECT_EQ(first->GetImageInfo().Height, c.firstHeight);
        l_uint32 mark = 0;
        pixGetPixel(first->GetPix(), 50, 50, &mark);
        EXPECT_EQ(mark, 1u) << "the first page holds the mark";
        l_int32 black = 0;
        pixCountPixels(second->GetPix(), &black, nullptr);
        EXPECT_EQ(black, 0);
        Restart();
    }
}

TEST_F(CImageAdderTest, SplitPageOfAMultipageFileLeavesTheOtherPagesOnTheRawFile)
{
    CSetup<bool>(u"Shell/Batch"_s, u"SplitA3Page"_s, false).Set(true);
    CPixPtr a3 = WhitePage(4961, 3508, 300);
    CPixPtr a4 = TextPage(2480, 3508, 300);
    const QString path = Source(u"mixed.tif"_s, {a4.get(), a3.get()});

    MakeAdder().AddFiles({path}, false);

    EXPECT_EQ(Tree(), u"[mixed:0 mixed:1 mixed:1]"_s);
    const QList<CPage*> pages = Pages();
    ASSERT_EQ(pages.size(), 3);
    EXPECT_NE(pages[0]->RawId, -1);
    EXPECT_EQ(pages[1]->RawId, -1);
    EXPECT_EQ(pages[2]->RawId, -1);
    EXPECT_EQ(workspace->GetRawImageIDs().GetReferences(pages[0]->RawId), 1);
}

TEST_F(CImageAdderTest, ProcessingOptionsCleanThePagesUp)
{
    CPixPtr page = TextPage(600, 800, 100);
    const struct
    {
        const char* name;
        CImageProcessingOptions options;
        int width, height;
        Image::TColorType color;
    } cases[] = {
        {"turned clockwise",
         {false, false, false, false, true, ImageRotation::Clockwise, false},
         800,
         600,
         Image::CT_Gray},
        {"upside down", {false, false, false, false, true, ImageRotation::UpsideDown, false}, 600, 800, Image::CT_Gray},
        {"made black and white", {false, false, false, false, false, 0, true}, 600, 800, Image::CT_BlackWhite},
        {"despeckled", {true, false, false, false, false, 0, false}, 600, 800, Image::CT_Gray},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Source(u"page.tif"_s, {InGray(page.get()).get()});
        MakeAdder({}, c.options).AddFiles({path}, false);
        const QList<CPage*> pages = Pages();
        ASSERT_EQ(pages.size(), 1);
        const CPtr<Image::IImage> image =
            Image::OpenImageDocument(PageFile(pages[0]->Id, PageFileProcessed), true)->GetPage(0);
        EXPECT_EQ(image->GetImageInfo().Width, c.width);
        EXPECT_EQ(image->GetImageInfo().Height, c.height);
        EXPECT_EQ(image->GetColorType(), c.color);
        EXPECT_FALSE(Exists(pages[0]->Id, PageFileImage));
        Restart();
    }
}

TEST_F(CImageAdderTest, FailingFilesAreAbortedRetriedOrIgnored)
{
    const struct
    {
        const char* name;
        QList<int32_t> answers;
        bool withCallback;
        const char* tree;
        int questions;
        bool stopped;
    } cases[] = {
        {"abort keeps the pages before", {AbortRetryIgnore::Abort}, true, "[01]", 1, true},
        {"ignore goes on with the next file", {AbortRetryIgnore::Ignore}, true, "[01 03]", 1, false},
        {"any other answer counts as ignore", {2}, true, "[01 03]", 1, false},
        {"retry asks again",
         {AbortRetryIgnore::Retry, AbortRetryIgnore::Retry, AbortRetryIgnore::Ignore},
         true,
         "[01 03]",
         3,
         false},
        {"without a main window every failure aborts", {}, false, "[01]", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CArray<CUnicodeString> files = TextFiles(3);
        WriteFile(files[1], "not an image");
        pageCallback.answers = c.answers;

        MakeAdder({}, {}, ImageAdderMode::Append, c.withCallback).AddFiles(files, true);

        EXPECT_EQ(Tree(), QString::fromUtf8(c.tree));
        EXPECT_EQ(pageCallback.questions.size(), c.questions);
        if (c.questions > 0) {
            EXPECT_TRUE(pageCallback.questions[0].contains(files[1])) << pageCallback.questions[0].toStdString();
        }
        EXPECT_EQ(scanCallback.cancelRequests, c.stopped ? 1 : 0);
        EXPECT_EQ(pageCallback.hides, c.stopped && c.withCallback ? 1 : 0);
        // Failed files gave back their identifiers and are still where the operator left them.
        EXPECT_EQ(workspace->GetPageIDs().GetCount(), Pages().size());
        EXPECT_TRUE(QFile::exists(files[1]));
        EXPECT_EQ(QFile::exists(files[2]), c.stopped);
        EXPECT_FALSE(QFile::exists(files[0]));
        EXPECT_TRUE(QFile::exists(WorkspaceFile()));
        Restart();
    }
}

TEST_F(CImageAdderTest, RetryAfterAFailedCopyOrCleanupAddsThePageOnce)
{
    for (const bool deskew : {false, true}) {
        SCOPED_TRACE(deskew);
        const QString path = Path(u"in/01.tif"_s);
        WriteGrayPages(path, 1);
        const QByteArray good = ReadFile(path);
        CImageProcessingOptions processing;
        processing.Deskew = deskew;
        if (deskew) {
            // The page cannot be decoded for the cleanup until the operator mends the file.
            DamagePage(path, 0);
            pageCallback.onQuestion = [&] { WriteFile(path, good); };
        } else {
            // A folder stands where the copy should go until the operator removes it.
            const int32_t blocked = workspace->AllocatePageID();
            workspace->FreePageID(blocked);
            QDir().mkpath(PageFile(blocked, PageFileImage));
            pageCallback.onQuestion = [=] { QDir().rmdir(PageFile(blocked, PageFileImage)); };
        }
        pageCallback.answers = {AbortRetryIgnore::Retry};

        MakeAdder({}, processing).AddFiles({path}, false);

        EXPECT_EQ(Tree(), u"[01]"_s);
        EXPECT_EQ(pageCallback.questions.size(), 1);
        EXPECT_EQ(workspace->GetPageIDs().GetCount(), 1);
        const CPage* page = Pages().value(0);
        ASSERT_TRUE(page);
        EXPECT_TRUE(Exists(page->Id, deskew ? PageFileProcessed : PageFileImage));
        Restart();
    }
}

TEST_F(CImageAdderTest, FailingPagesOfAMultipageFile)
{
    const struct
    {
        const char* name;
        int damaged;
        int32_t answer;
        const char* tree;
    } cases[] = {
        {"the first page ignored: the others still refer to a placed raw file", 0, AbortRetryIgnore::Ignore,
         "[multi:1 multi:2]"},
        {"a middle page ignored", 1, AbortRetryIgnore::Ignore, "[multi:0 multi:2]"},
        {"a middle page retried once mended", 1, AbortRetryIgnore::Retry, "[multi:0 multi:1 multi:2]"},
        {"a middle page aborted", 1, AbortRetryIgnore::Abort, "[multi:0]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(u"in/multi.tif"_s);
        WriteGrayPages(path, 3);
        const QByteArray good = ReadFile(path);
        DamagePage(path, c.damaged);
        const QByteArray damaged = ReadFile(path);
        pageCallback.answers = {c.answer};
        if (c.answer == AbortRetryIgnore::Retry)
            pageCallback.onQuestion = [&] { OverwriteWorkspaceFiles(u"Raw"_s, u"*"_s, good); };

        MakeAdder().AddFiles({path}, true);

        EXPECT_EQ(Tree(), QString::fromUtf8(c.tree));
        EXPECT_EQ(pageCallback.questions.size(), 1);
        const QList<CPage*> pages = Pages();
        ASSERT_FALSE(pages.isEmpty());
        for (const CPage* p : pages) {
            EXPECT_EQ(p->RawId, pages[0]->RawId);
            EXPECT_EQ(ReadFile(PageFile(p->RawId, PageFileRaw)), c.answer == AbortRetryIgnore::Retry ? good : damaged);
        }
        EXPECT_EQ(workspace->GetRawImageIDs().GetReferences(pages[0]->RawId), pages.size());
        EXPECT_EQ(workspace->GetPageIDs().GetCount(), pages.size());
        // The original is removed once the pass went over all its pages; one that the pass stopped inside
        // stays for the next pass.
        const bool stopped = c.answer == AbortRetryIgnore::Abort;
        EXPECT_EQ(QFile::exists(path), stopped);
        EXPECT_EQ(adder->GetMovedFiles().Has(path), !stopped);
        Restart();
    }
}

// A multipage file of a hot folder with a page that cannot be read, that page ignored: the file is taken in
// once. Its readable pages are added, the operator is asked once, the original goes once its pages are
// saved, and the raw file holds the whole file as it was taken; the next pass finds nothing to add.
TEST_F(CImageAdderTest, DamagedMultipageFileOfAHotFolderIsTakenInOnce)
{
    const struct
    {
        const char* name;
        TPageDamage damage;
    } damages[] = {
        {"truncated", TPageDamage::Truncated},
        {"with flipped bytes", TPageDamage::FlippedBytes},
        {"with a bad offset", TPageDamage::BadOffset},
    };
    const struct
    {
        const char* name;
        int pages;
        int damaged;
        bool deskew;
        const char* added;
    } files[] = {
        {"the second of two", 2, 1, false, "multi:0"},
        {"the middle one of three", 3, 1, false, "multi:0 multi:2"},
        {"the first of three", 3, 0, false, "multi:1 multi:2"},
        {"the second of two, pages cleaned up", 2, 1, true, "multi"},
    };
    for (const auto& d : damages)
        for (const auto& f : files) {
            SCOPED_TRACE(d.name);
            SCOPED_TRACE(f.name);
            const QString path = Path(u"in/multi.tif"_s);
            WriteGrayPages(path, f.pages);
            DamagePage(path, f.damaged, d.damage);
            const QByteArray taken = ReadFile(path);
            ASSERT_EQ(FolderFiles().GetSize(), 1);
            CImageProcessingOptions processing;
            processing.Deskew = f.deskew;
            pageCallback.answers = {AbortRetryIgnore::Ignore, AbortRetryIgnore::Ignore};

            for (int pass = 0; pass < 2; ++pass)
                MakeAdder({}, processing).AddFiles(FolderFiles(), true);

            EXPECT_EQ(pageCallback.questions.size(), 1);
            EXPECT_TRUE(pageCallback.questions.value(0).contains(path))
                << pageCallback.questions.value(0).toStdString();
            EXPECT_FALSE(QFile::exists(path));
            Reopen();
            QStringList added;
            for (CPage* page : Pages()) {
                added << PageText(page);
                if (!f.deskew) {
                    EXPECT_EQ(ReadFile(PageFile(page->RawId, PageFileRaw)), taken);
                }
            }
            EXPECT_EQ(added.join(u' ').toStdString(), f.added);
            EXPECT_EQ(workspace->GetPageIDs().GetCount(), added.size());
            EXPECT_FALSE(SavedWorkspace().contains(u"PendingMoves"_s));
            Restart();
        }
}

// A pass that stops inside a file to move (Abort, a cancel, a crash after a save) leaves the file in place,
// and the next pass goes on from the first page, or the half of a split page, that it did not take: every
// page once, and the file goes then. A file changed since is imported anew.
TEST_F(CImageAdderTest, AFileLeftInsideIsGoneOnFromWhatWasNotTaken)
{
    const struct
    {
        const char* name;
        // The pages of the file: 'p' text, 'A' of A3 size (split), 'd' damaged.
        const char* pages;
        QList<int32_t> answers;
        // The first pass is cancelled at this pump; 0: never.
        int cancelAt;
        // The first pass saves at this pump and the process ends at once; 0: never.
        int crashAt;
        bool changed;
        const char* added;
        int questions;
    } cases[] = {
        {"aborted at a damaged page, ignored by the next pass",
         "pdp",
         {AbortRetryIgnore::Abort, AbortRetryIgnore::Ignore},
         0,
         0,
         false,
         "multi:0 multi:2",
         2},
        {"cancelled after its first page", "ppp", {}, 1, 0, false, "multi:0 multi:1 multi:2", 0},
        {"a crash after a save inside it", "ppp", {}, 0, 2, false, "multi:0 multi:1 multi:2", 0},
        {"changed after it was left", "ppp", {}, 1, 0, true, "multi:0 multi:0 multi:1 multi:2", 0},
        {"cancelled between the halves of a page", "pAp", {}, 2, 0, false, "multi:0 multi:1 multi:1 multi:2", 0},
        {"a single image cancelled between its halves", "A", {}, 1, 0, false, "multi multi", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSetup<bool>(u"Shell/Batch"_s, u"SplitA3Page"_s, false).Set(true);
        const QString path = Path(u"in/multi.tif"_s);
        const QByteArray pages = QByteArray(c.pages).replace('d', 'p');
        WriteGrayPages(path, pages);
        if (const qsizetype damaged = QByteArray(c.pages).indexOf('d'); damaged >= 0)
            DamagePage(path, int(damaged), TPageDamage::FlippedBytes);
        pageCallback.answers = c.answers;
        if (c.crashAt > 0) {
            workspace.reset();
            EXPECT_EXIT(
                {
                    Reopen();
                    pageCallback.onPump = [&](int32_t pumps) {
                        if (pumps == c.crashAt) {
                            workspace->Save();
                            std::_Exit(0);
                        }
                    };
                    MakeAdder().AddFiles({path}, true);
                    std::_Exit(1);
                },
                ::testing::ExitedWithCode(0), "");
            Reopen();
        } else {
            pageCallback.onPump = [&](int32_t pumps) {
                if (pumps == c.cancelAt)
                    adder->Cancel();
            };
            MakeAdder().AddFiles({path}, true);
        }
        pageCallback.onPump = nullptr;
        ASSERT_TRUE(QFile::exists(path));
        if (c.changed)
            WriteGrayPages(path, int(pages.size()));

        MakeAdder().AddFiles({path}, true);

        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(pageCallback.questions.size(), c.questions);
        Reopen();
        QStringList added;
        for (CPage* page : Pages()) {
            added << PageText(page);
            // A half cut from a single image keeps no copy of the whole image.
            if (Exists(page->Id, PageFileProcessed)) {
                EXPECT_FALSE(Exists(page->Id, PageFileImage));
            }
        }
        EXPECT_EQ(added.join(u' ').toStdString(), c.added);
        EXPECT_EQ(workspace->GetPageIDs().GetCount(), added.size());
        EXPECT_FALSE(SavedWorkspace().contains(u"PendingMoves"_s));
        Restart();
    }
}

// A page of a file to move goes in while its event scripts run, and one may wait while another save is made
// (a background export's result is handled). That save holds the page with its file's record, or neither:
// what it leaves to a crash, and a page refused after it, make every page once at the next pass.
TEST_F(CImageAdderTest, ASaveWhileAPageGoesInHoldsItWithItsRecord)
{
    const struct
    {
        const char* name;
        // The pages of the file: 'p' text, 'A' of A3 size (split).
        const char* pages;
        // The save comes in the script of this event at its run of this number (from 0). Each page, or half,
        // goes into a document of its own, made before it.
        int32_t event;
        int run;
        // The process ends at the save; else the page's add is refused after it (its batch goes into an
        // export) and the operator aborts the pass.
        bool crash;
        const char* added;
        // The page-added script turns the page before the save, which gives it a file of its own.
        bool turn = false;
    } cases[] = {
        {"the first page is in", "ppp", ScriptEvent::OnPageAdded, 0, true, "multi:0 multi:1 multi:2"},
        {"a middle page is in", "ppp", ScriptEvent::OnPageAdded, 1, true, "multi:0 multi:1 multi:2"},
        {"the last page is in", "ppp", ScriptEvent::OnPageAdded, 2, true, "multi:0 multi:1 multi:2"},
        {"the first half of a split page is in", "pAp", ScriptEvent::OnPageAdded, 1, true,
         "multi:0 multi:1 multi:1 multi:2"},
        {"the second half of a split page is in", "pAp", ScriptEvent::OnPageAdded, 2, true,
         "multi:0 multi:1 multi:1 multi:2"},
        {"a middle page is in, turned", "ppp", ScriptEvent::OnPageAdded, 1, true, "multi:0 multi:1 multi:2", true},
        {"a middle page is not in yet", "ppp", ScriptEvent::OnDocumentCreated, 1, true, "multi:0 multi:1 multi:2"},
        {"the first page is refused after", "ppp", ScriptEvent::OnDocumentCreated, 0, false, "multi:0 multi:1 multi:2"},
        {"a middle page is refused after", "ppp", ScriptEvent::OnDocumentCreated, 1, false, "multi:0 multi:1 multi:2"},
    };
    const CSeparationOptions options = Separation([](auto& o) {
        o.DocSeparationType = DocSeparation::EveryNPages;
        o.PagesInDocCount = 1;
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSetup<bool>(u"Shell/Batch"_s, u"SplitA3Page"_s, false).Set(true);
        const QString path = Path(u"in/multi.tif"_s);
        WriteGrayPages(path, QByteArray(c.pages));
        CFakeEventScripts scripts;
        int runs = 0;
        CBatch* exporting = nullptr;
        scripts.action = [&](int32_t event, const CWorkspaceItemArray& items) {
            if (event != c.event || runs++ != c.run)
                return;
            if (c.turn) {
                CPageTransformParams params;
                params.Angle = 90;
                CheckedCast<CPage>(items[0])->Transform(PageTransformKind::Rotate, params, false);
            }
            // The script waits, and the result of a background export is handled meanwhile, which saves.
            workspace->Save();
            if (c.crash)
                std::_Exit(0);
            exporting = items[0]->GetBatch();
            exporting->SetExportStage(ExportStage::Process);
        };
        if (c.crash) {
            workspace.reset();
            EXPECT_EXIT(
                {
                    Reopen();
                    MakeAdder(options).AddFiles({path}, true);
                    std::_Exit(1);
                },
                ::testing::ExitedWithCode(0), "");
            Reopen();
        } else {
            MakeAdder(options).AddFiles({path}, true);
            ASSERT_TRUE(exporting);
            ASSERT_EQ(pageCallback.questions.size(), 1);
            EXPECT_TRUE(pageCallback.questions[0].contains(Messages::Text(u"ERR_PY_MODIFY_EXPORTING_BATCH"_s)))
                << pageCallback.questions[0].toStdString();
            exporting->SetExportStage(ExportStage::Before);
        }
        scripts.action = nullptr;
        ASSERT_TRUE(QFile::exists(path));

        MakeAdder(options).AddFiles({path}, true);

        EXPECT_FALSE(QFile::exists(path));
        Reopen();
        QStringList added;
        for (CPage* page : Pages())
            added << PageText(page);
        EXPECT_EQ(added.join(u' ').toStdString(), c.added);
        EXPECT_EQ(workspace->GetPageIDs().GetCount(), added.size());
        EXPECT_FALSE(SavedWorkspace().contains(u"PendingMoves"_s));
        Restart();
    }
}

TEST_F(CImageAdderTest, FailedFirstPageLeavesTheNextOneFirst)
{
    CBatch* batch = NewBatch(u"Old"_s);
    NewPage(batch);
    workspace->SelectItem(batch, false, false);
    CArray<CUnicodeString> files = TextFiles(2);
    WriteFile(files[0], "not an image");
    pageCallback.answers = {AbortRetryIgnore::Ignore};
    const CSeparationOptions options = Separation([](auto& o) { o.DocSeparationType = DocSeparation::OnePerBatch; });

    MakeAdder(options).AddFiles(files, false);

    EXPECT_EQ(Tree(), u"[] [(02)]"_s);
}

TEST_F(CImageAdderTest, RescanReplacesTheSelectedPagesAndStops)
{
    CBatch* batch = NewBatch(u"Old"_s);
    CPage* first = NewPage(batch);
    CPage* second = NewPage(batch);
    CPage* third = NewPage(batch);
    workspace->SelectItem(third, false, false);
    workspace->SelectItem(first, true, false);
    const int32_t oldThirdId = third->Id;

    MakeAdder({}, {}, ImageAdderMode::Replace).AddFiles(TextFiles(3), false);

    EXPECT_EQ(PageText(first), u"01"_s);
    EXPECT_EQ(PageText(third), u"02"_s);
    EXPECT_EQ(PageText(second), QString());
    EXPECT_NE(third->Id, oldThirdId);
    EXPECT_EQ(batch->GetPageCount(), 3);
    EXPECT_EQ(workspace->GetBatchCount(), 1);
    EXPECT_EQ(scanCallback.cancelRequests, 1);
    ASSERT_EQ(adder->GetPageReferences().GetSize(), 2);
    EXPECT_EQ(adder->GetPageReferences()[0], first->GetItemKey());
    EXPECT_EQ(adder->GetPageReferences()[1], third->GetItemKey());
    EXPECT_EQ(pageCallback.progress.first(), u"0/2"_s);
    EXPECT_TRUE(pageCallback.progress.contains(u"1/1"_s));
}

TEST_F(CImageAdderTest, CancelKeepsThePagesAddedAndSavesTheWorkspace)
{
    CArray<CUnicodeString> files = TextFiles(4);
    pageCallback.onPump = [this](int32_t pumps) {
        if (pumps == 2)
            adder->Cancel();
    };

    MakeAdder().AddFiles(files, true);
    adder->AddFiles(files, true);

    EXPECT_EQ(Tree(), u"[01 02]"_s);
    EXPECT_TRUE(QFile::exists(WorkspaceFile()));
    EXPECT_FALSE(QFile::exists(files[1]));
    EXPECT_TRUE(QFile::exists(files[2]));
}

TEST_F(CImageAdderTest, LaterCallsContinueTheScan)
{
    const CSeparationOptions options = Separation([](auto& o) {
        o.DocSeparationType = DocSeparation::EveryNPages;
        o.PagesInDocCount = 2;
    });
    CArray<CUnicodeString> files = TextFiles(3);

    MakeAdder(options).AddFiles({files[0]}, false);
    adder->AddFiles({files[1], files[2]}, false);

    EXPECT_EQ(Tree(), u"[(01 02) (03)]"_s);
    EXPECT_EQ(pageCallback.progress, (QStringList{u"0/1"_s, u"1/0"_s, u"1/2"_s, u"2/1"_s, u"3/0"_s}));
}

TEST_F(CImageAdderTest, RescanTaskBatchesKeepTheirStructure)
{
    CBatch* batch = NewBatch(u"Task"_s);
    batch->QVTaskID = 12;
    CDocument* document = NewDocument(batch, u"D"_s);
    NewPage(document);
    workspace->SetActiveBatch(batch);

    workspace->SelectItem(batch, false, false);
    EXPECT_THROW(MakeAdder(), CCheckException);

    // Inside one of its documents pages may be added, but no batch or document is made.
    workspace->SelectItem(document, false, false);
    MakeAdder(Separation([](auto& o) {
        o.DocSeparationType = DocSeparation::OnePerBatch;
    })).AddFiles(TextFiles(2), false);
    EXPECT_EQ(workspace->GetBatchCount(), 1);
    EXPECT_EQ(batch->GetDocumentCount(), 1);
    EXPECT_EQ(batch->GetPageCount(), 3);
}

// A file to move is copied in, whether it has another name or not, and removed only while it is the file
// that was taken in: one that changed after (here while the page was being added), even to other bytes of
// the same size and time, is kept with a log line, and the next pass imports it again.
TEST_F(CImageAdderTest, OriginalThatChangedAfterItWasTakenInIsKeptForTheNextPass)
{
    const auto rewrite = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    // Modification times to the nanosecond, as the file system keeps them.
    const auto modifiedTime = [](const QString& path) {
        struct stat info
        {
        };
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        return info.st_mtim;
    };
    const auto setModified = [](const QString& path, const timespec& time) {
        const timespec times[2] = {{0, UTIME_OMIT}, time};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    const struct
    {
        const char* name;
        std::function<void(const QString& path)> change;
        bool kept;
    } cases[] = {
        {"left alone", [](const QString&) {}, false},
        {"other content of the same size and time",
         [&](const QString& path) {
             const timespec modified = modifiedTime(path);
             QByteArray bytes = ReadFile(path);
             bytes[bytes.size() / 2] = char(~bytes[bytes.size() / 2]);
             rewrite(path, bytes);
             setModified(path, modified);
         },
         true},
        {"written on", [&](const QString& path) { rewrite(path, ReadFile(path) + "more"); }, true},
        {"touched",
         [&](const QString& path) {
             timespec modified = modifiedTime(path);
             modified.tv_nsec = (modified.tv_nsec + 1) % 1000000000;
             setModified(path, modified);
         },
         true},
        {"another file with the same bytes and time put in its place",
         [&](const QString& path) {
             const timespec modified = modifiedTime(path);
             const QString other = path + u".new"_s;
             WriteFile(other, ReadFile(path));
             setModified(other, modified);
             ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
         },
         true},
    };
    const auto inode = [](const QString& path) {
        struct stat info
        {
        };
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        return info.st_ino;
    };
    for (const bool otherName : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(otherName ? "with another name" : "alone");
            const CArray<CUnicodeString> files = TextFiles(1);
            const QString path = files[0];
            const QByteArray taken = ReadFile(path);
            const QString otherPath = Path(u"other.tif"_s);
            if (otherName) {
                ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(otherPath).constData()), 0);
            }
            const ino_t original = inode(path);
            pageCallback.onPump = [&](int32_t) { c.change(path); };

            MakeAdder().AddFiles(files, true);

            EXPECT_EQ(Tree(), u"[01]"_s);
            const QString pageFile = PageFile(Pages().value(0)->Id, PageFileImage);
            EXPECT_NE(inode(pageFile), original);
            EXPECT_EQ(ReadFile(pageFile), taken);
            EXPECT_EQ(QFile::exists(path), c.kept);
            EXPECT_EQ(adder->GetMovedFiles().Has(path), !c.kept);
            const QString line = Messages::Format(u"MSG_PY_LOG_IMPORTED_FILE_CHANGED"_s, {path});
            EXPECT_EQ(::LogText().contains(line), c.kept) << ::LogText().toStdString();

            // The next pass takes the file as it is now.
            pageCallback.onPump = nullptr;
            adder->AddFiles(files, true);
            EXPECT_EQ(Pages().size(), c.kept ? 2 : 1);
            EXPECT_FALSE(QFile::exists(path));
            QFile::remove(otherPath);
            Restart();
        }
}

// What writes a moved original after it was taken in never reaches its page: neither a scanner program
// that writes the next scan over the file in place, nor one that still holds the file open and writes it
// after the import removed it. The page keeps the first scan, and the next pass adds the second one as a
// page of its own.
TEST_F(CImageAdderTest, WritingTheOriginalLaterLeavesItsPageAsItWasTakenIn)
{
    CPixPtr secondPage = WhitePage(600, 800, 100);
    AddText(secondPage.get(), 50, 500, "Second scan");
    const QByteArray second = [&] {
        const QString written = Path(u"second.tif"_s);
        WriteImageFile(written, {secondPage.get()});
        return ReadFile(written);
    }();
    const auto writeOver = [&](int fd) {
        ASSERT_EQ(::ftruncate(fd, 0), 0);
        ASSERT_EQ(::pwrite(fd, second.constData(), size_t(second.size()), 0), second.size());
    };
    const struct
    {
        const char* name;
        // The scanner writes while the page is being added; else after the import.
        bool whileAdding;
        // The original the scanner writes: its name opened anew (O_TRUNC), or the file it held open.
        bool heldOpen;
        const char* tree;
    } cases[] = {
        {"written over in place while it is added", true, false, "[01 01]"},
        {"held open and written after it was removed", false, true, "[01]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CArray<CUnicodeString> files = TextFiles(1);
        const QString path = files[0];
        const QByteArray first = ReadFile(path);
        ASSERT_NE(first, second);
        int held = -1;
        if (c.heldOpen) {
            ASSERT_GE(held = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC), 0);
        }
        const auto scannerWrites = [&] {
            if (held >= 0) {
                writeOver(held);
                return;
            }
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            writeOver(fd);
            ::close(fd);
        };
        pageCallback.onPump = [&](int32_t) {
            if (c.whileAdding)
                scannerWrites();
        };

        MakeAdder().AddFiles(files, true);
        if (!c.whileAdding)
            scannerWrites();
        if (held >= 0)
            ::close(held);
        pageCallback.onPump = nullptr;
        ASSERT_EQ(Pages().size(), 1);
        const QString firstPageFile = PageFile(Pages()[0]->Id, PageFileImage);
        EXPECT_EQ(ReadFile(firstPageFile), first);

        // The next pass takes what the scanner wrote, if it is still there, as a page of its own.
        if (QFile::exists(path))
            adder->AddFiles(files, true);
        EXPECT_EQ(Tree(), QString::fromLatin1(c.tree));
        EXPECT_EQ(ReadFile(firstPageFile), first);
        if (Pages().size() == 2) {
            EXPECT_EQ(ReadFile(PageFile(Pages()[1]->Id, PageFileImage)), second);
        }
        EXPECT_FALSE(QFile::exists(path));
        Restart();
    }
}

// The originals of a group are removed, then their folder is synced, and only after that is the save made
// that drops their pending-move records: a power loss cannot bring a file back without its record.
TEST_F(CImageAdderTest, RemovedOriginalsAreSyncedBeforeTheirRecordsAreDropped)
{
    const CArray<CUnicodeString> files = TextFiles(2);
    const QString folder = QFileInfo(files[0]).absolutePath();
    QStringList steps;
    const auto previous = FileSystem::WatchDiskSteps([&](FileSystem::TDiskStep step, const CUnicodeString& path) {
        const QFileInfo info(path.endsWith(u'/') ? path.chopped(1) : path);
        const bool isFolder = info.absoluteFilePath() == folder;
        if (!isFolder && info.absolutePath() != folder)
            return;
        const char* names[] = {"remove", "sync file", "sync folder"};
        const QString what = QString::fromLatin1(names[int(step)]) + u' ' + (isFolder ? u"in"_s : info.fileName());
        steps << what + (SavedWorkspace().contains(u"PendingMoves"_s) ? u", records saved"_s : u""_s);
    });

    MakeAdder().AddFiles(files, true);
    FileSystem::WatchDiskSteps(previous);

    EXPECT_EQ(steps, (QStringList{u"remove 01.tif, records saved"_s, u"remove 02.tif, records saved"_s,
                                  u"sync folder in, records saved"_s}));
    EXPECT_FALSE(SavedWorkspace().contains(u"PendingMoves"_s));
    EXPECT_FALSE(QFile::exists(files[0]) || QFile::exists(files[1]));
}

// A JPEG file whose end is missing (a scanner still writing it into a hot folder) is put to the operator
// like any damaged page.
TEST_F(CImageAdderTest, CutJpegFileIsPutToTheOperator)
{
    CPixPtr page = TextPage(600, 800, 100);
    const QString written = Path(u"whole.jpg"_s);
    ASSERT_EQ(pixWriteJpeg(QFile::encodeName(written).constData(), page.get(), 80, 0), 0);
    const QByteArray whole = ReadFile(written);
    const QByteArray cut = whole.left(whole.size() * 2 / 3);
    const struct
    {
        const char* name;
        QByteArray bytes;
        int32_t answer;
        // The scanner finishes the file while the operator is asked.
        bool finished;
        int questions;
        bool added;
    } cases[] = {
        {"a whole file", whole, AbortRetryIgnore::Ignore, false, 0, true},
        {"zero bytes after the end marker", whole + QByteArray(64, '\0'), AbortRetryIgnore::Ignore, false, 0, true},
        {"a cut file ignored", cut, AbortRetryIgnore::Ignore, false, 1, false},
        {"a cut file retried once finished", cut, AbortRetryIgnore::Retry, true, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Source(u"scan.jpg"_s, c.bytes);
        pageCallback.answers = {c.answer};
        if (c.finished)
            pageCallback.onQuestion = [&] { WriteFile(path, whole); };

        MakeAdder().AddFiles({path}, true);

        EXPECT_EQ(pageCallback.questions.size(), c.questions);
        if (c.questions > 0) {
            EXPECT_TRUE(pageCallback.questions[0].contains(Messages::Text(u"ERR_PY_IMAGE_FILE_INCOMPLETE"_s)))
                << pageCallback.questions[0].toStdString();
        }
        const QList<CPage*> pages = Pages();
        ASSERT_EQ(pages.size(), c.added ? 1 : 0);
        EXPECT_EQ(QFile::exists(path), !c.added);
        if (c.added) {
            EXPECT_EQ(ReadFile(PageFile(pages[0]->Id, PageFileImage)), c.finished ? whole : c.bytes);
        }
        EXPECT_EQ(workspace->GetPageIDs().GetCount(), pages.size());
        Restart();
    }
}

// A single image whose header reads but whose pixels do not is read before it becomes a page, and fails as a
// cut JPEG file does: the operator is asked, by the name of the file in the folder, at each pass; nothing of
// it goes into the workspace and it stays where it is. The good files beside it go in once, whole.
TEST_F(CImageAdderTest, DamagedSingleImageFailsAloneByItsOwnName)
{
    const auto tiff = [](std::function<void(const QString&)> damage) {
        return [damage](const QString& path) {
            WriteGrayPages(path, 1);
            damage(path);
        };
    };
    const auto png = [](std::function<QByteArray(const QByteArray&)> damage) {
        return [damage](const QString& path) {
            ASSERT_EQ(
                pixWrite(QFile::encodeName(path).constData(), InGray(TextPage(600, 800, 100).get()).get(), IFF_PNG), 0);
            WriteFile(path, damage(ReadFile(path)));
        };
    };
    const struct
    {
        const char* name;
        const char* file;
        std::function<void(const QString&)> write;
    } damages[] = {
        {"a TIFF of an unknown compression", "02.tif",
         tiff([](const QString& path) { SetTiffEntry(path, 259, 34999); })},
        {"a TIFF of 3 bits a sample", "02.tif", tiff([](const QString& path) { SetTiffEntry(path, 258, 3); })},
        {"a TIFF of 7 samples a pixel", "02.tif", tiff([](const QString& path) { SetTiffEntry(path, 277, 7); })},
        {"a TIFF whose strip lies past its end", "02.tif",
         tiff([](const QString& path) { DamagePage(path, 0, TPageDamage::BadOffset); })},
        {"a TIFF of a huge strip byte count", "02.tif",
         tiff([](const QString& path) { SetTiffEntry(path, 279, 0x7fffffff); })},
        {"a PNG with a wrong checksum", "02.png", png(WithBadPngChecksum)},
        {"a PNG cut in half", "02.png", png([](const QByteArray& bytes) { return bytes.left(bytes.size() / 2); })},
    };
    for (const auto& d : damages)
        for (const bool move : {false, true}) {
            SCOPED_TRACE(d.name);
            SCOPED_TRACE(move ? "moved" : "copied");
            CArray<CUnicodeString> files = TextFiles(3);
            ASSERT_TRUE(QFile::remove(files[1]));
            const QString damaged = Path(u"in/"_s + QString::fromUtf8(d.file));
            d.write(damaged);
            const QByteArray damagedBytes = ReadFile(damaged);
            const QByteArray good = ReadFile(files[0]);
            ASSERT_EQ(FolderFiles().GetSize(), 3) << "the damaged file is taken as an image";
            // A moving import meets the file again at the next pass.
            const int passes = move ? 2 : 1;
            pageCallback.answers = QList<int32_t>(passes, AbortRetryIgnore::Ignore);

            for (int pass = 0; pass < passes; ++pass)
                MakeAdder().AddFiles(FolderFiles(), move);

            ASSERT_EQ(pageCallback.questions.size(), passes);
            for (const QString& question : std::as_const(pageCallback.questions)) {
                EXPECT_TRUE(question.contains(damaged)) << question.toStdString();
                EXPECT_FALSE(question.contains(GetApplicationDataPath())) << question.toStdString();
            }
            EXPECT_EQ(ReadFile(damaged), damagedBytes);
            EXPECT_EQ(QFile::exists(files[0]), !move);
            EXPECT_EQ(QFile::exists(files[2]), !move);
            Reopen();
            EXPECT_EQ(Tree(), u"[01 03]"_s);
            for (const CPage* page : Pages())
                EXPECT_EQ(ReadFile(PageFile(page->Id, PageFileImage)), good);
            EXPECT_EQ(workspace->GetPageIDs().GetCount(), 2);
            const QString pageFolder = QFileInfo(PageFile(1, PageFileImage)).absolutePath();
            EXPECT_EQ(QDir(pageFolder).entryList({u"*."_s + GetWorkspaceItemFileExtension(PageFileImage)}).size(), 2);
            EXPECT_FALSE(SavedWorkspace().contains(u"PendingMoves"_s));
            Restart();
        }
}

// Files that are moved are saved by groups: while a group is being added none of its pages is in the
// workspace file and none of its files is removed; when its save is reported (the progress counts the
// files saved) every page so far is in the file and the group's files are still in place; then they are
// removed. Files that are only copied are saved at the end, with the progress after every file.
TEST_F(CImageAdderTest, ImportWithMoveSavesTheGroupBeforeRemovingItsFiles)
{
    for (const bool move : {true, false}) {
        SCOPED_TRACE(move);
        CPixPtr page = TextPage(600, 800, 100);
        CArray<CUnicodeString> files = TextFiles(2);
        files.Add(Source(u"multi.tif"_s, {page.get(), page.get()}));
        const auto pagesOfFiles = [](int32_t count) { return count < 3 ? count : 4; };
        int32_t filesSaved = 0;
        pageCallback.onProgress = [&](int32_t done) {
            if (!move || done == 0)
                return;
            filesSaved = done;
            EXPECT_EQ(SavedWorkspace().count(u"<SourceFile>"_s), pagesOfFiles(done));
            EXPECT_TRUE(QFile::exists(files[done - 1]));
        };
        int32_t pumps = 0;
        pageCallback.onPump = [&](int32_t) {
            ++pumps;
            EXPECT_EQ(SavedWorkspace().count(u"<SourceFile>"_s), pagesOfFiles(filesSaved));
            EXPECT_EQ(QFile::exists(files[0]), filesSaved == 0);
        };

        MakeAdder().AddFiles(files, move);

        EXPECT_EQ(pumps, 4);
        EXPECT_EQ(Pages().size(), 4);
        EXPECT_EQ(pageCallback.progress.last(), u"3/0"_s);
        if (!move) {
            EXPECT_EQ(pageCallback.progress, (QStringList{u"0/3"_s, u"1/2"_s, u"2/1"_s, u"3/0"_s}));
        }
        EXPECT_EQ(SavedWorkspace().count(u"<SourceFile>"_s), 4);
        for (const CUnicodeString& file : files)
            EXPECT_EQ(QFile::exists(file), !move);
        pageCallback.onProgress = nullptr;
        Restart();
    }
}

// A long list of files to move is saved in several groups, each bounded in files and time: when a group's
// save is reported, the workspace file holds every page so far while the group's files are still in place,
// and the files of the groups before are gone.
TEST_F(CImageAdderTest, ManyFilesToMoveAreSavedGroupByGroup)
{
    CPixPtr page = TextPage(60, 80, 100);
    const QString first = Source(u"00001.tif"_s, {page.get()});
    const QByteArray bytes = ReadFile(first);
    CArray<CUnicodeString> files;
    files.Add(first);
    for (int i = 2; i <= CImageAdder::kMostFilesPerSave + 1; ++i)
        files.Add(Source(QStringLiteral("%1.tif").arg(i, 5, 10, QLatin1Char('0')), bytes));
    QList<int32_t> groupEnds;
    pageCallback.onProgress = [&](int32_t done) {
        if (done == 0)
            return;
        const int32_t previous = groupEnds.isEmpty() ? 0 : groupEnds.last();
        groupEnds << done;
        EXPECT_EQ(SavedWorkspace().count(u"<SourceFile>"_s), done);
        for (int32_t i = 0; i < done; ++i)
            ASSERT_EQ(QFile::exists(files[i]), i >= previous) << i;
    };

    MakeAdder(Separation([](auto& o) { o.BatchSeparationType = BatchSeparation::Never; })).AddFiles(files, true);

    EXPECT_GE(groupEnds.size(), 2);
    EXPECT_EQ(groupEnds.last(), files.GetSize());
    EXPECT_EQ(Pages().size(), files.GetSize());
    for (const CUnicodeString& file : files)
        EXPECT_FALSE(QFile::exists(file));
    pageCallback.onProgress = nullptr;
}

// The process dies after the pages of a file to move are saved and before the file is removed: the next
// pass completes the move of a file that is unchanged since, and imports a changed one again. No original is
// lost and no file makes its pages twice.
TEST_F(CImageAdderTest, AMoveCutByACrashIsCompletedByTheNextPass)
{
    const struct
    {
        const char* name;
        // What happens to the first file after the crash.
        std::function<void(const QString& path)> change;
        // The pages by their source files.
        QString pages;
    } cases[] = {
        {"left alone", [](const QString&) {}, u"01 02"_s},
        {"written anew", [](const QString& path) { WriteFile(path, ReadFile(path) + "more"); }, u"01 01 02"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CArray<CUnicodeString> files = TextFiles(2);
        workspace.reset();
        EXPECT_EXIT(
            {
                Reopen();
                // Once the first file's page is saved, before the file is removed, the process ends at once.
                pageCallback.onProgress = [](int32_t done) {
                    if (done == 1)
                        std::_Exit(0);
                };
                MakeAdder().AddFiles({files[0]}, true);
                std::_Exit(1);
            },
            ::testing::ExitedWithCode(0), "");
        ASSERT_TRUE(QFile::exists(files[0]));
        c.change(files[0]);

        Reopen();
        ASSERT_EQ(Tree(), u"[01]"_s);
        MakeAdder().AddFiles(files, true);
        QStringList pages;
        for (CPage* page : Pages())
            pages << PageText(page);
        EXPECT_EQ(pages.join(u' '), c.pages);
        EXPECT_FALSE(QFile::exists(files[0]));
        EXPECT_FALSE(QFile::exists(files[1]));
        EXPECT_TRUE(workspace->PendingMoves.Find(files[0]) == nullptr);

        // Nothing is left to move at the next start.
        adder.reset();
        workspace.reset();
        EXPECT_FALSE(SavedWorkspace().contains(u"PendingMoves"_s));
        Restart();
    }
}

TEST_F(CImageAdderTest, SpecialFilesAreNeverOpened)
{
    const QString fifo = Path(u"in/pipe.tif"_s);
    QDir().mkpath(Path(u"in"_s));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    pageCallback.answers = {AbortRetryIgnore::Ignore};

    MakeAdder().AddFiles({fifo}, true);

    EXPECT_EQ(Tree(), QString());
    EXPECT_EQ(pageCallback.questions.size(), 1);
    EXPECT_TRUE(QFileInfo(fifo).exists());
}
} // namespace

// The operator stops the endless event script of the scan's first page: the scan ends before the next page,
// the page added stays and the main window is asked to stop scanning.
TEST_F(CImageAdderTest, StoppingAPageScriptEndsTheScan)
{
    class CStopFirstScript : public IScriptBusyHandler
    {
    public:
        int stops = 0;
        bool stopping = false;
        // The operator presses Stop once for each script that runs long.
        void WhileBusy() override
        {
            if (std::exchange(stopping, true))
                return;
            ++stops;
            StopScriptRuns();
        }
        void BusyEnded() override { stopping = false; }
    } operatorWindow;
    RegisterScriptingSupportClasses();
    RecordingWarningSink warnings;
    CBatchTypeScript script;
    script.Name = u"Page added"_s;
    script.Language = ScriptLanguage::VBScript;
    script.Event = ScriptEvent::OnPageAdded;
    script.Script = u"n = 0\nDo\n  n = n + 1\nLoop"_s;
    workspace->BatchTypes.FindByUID({})->Scripts.Add(script);
    CArray<CUnicodeString> files = TextFiles(4);
    SetScriptBusyAfter(std::chrono::milliseconds(20));
    SetScriptBusyHandler(&operatorWindow);
    {
        const auto restore = qScopeGuard([] {
            SetScriptBusyHandler(nullptr);
            SetScriptBusyAfter(kScriptBusyAfter);
            for (const CUnicodeString& name : {ScriptHostClass::ScriptingEnvironment, ScriptHostClass::ScriptUnit,
                                               ScriptHostClass::Script, ScriptHostClass::ExportScriptModule})
                UnregisterCreateObjectFunction(name);
        });
        MakeAdder().AddFiles(files, false);
    }

    EXPECT_EQ(operatorWindow.stops, 1);
    EXPECT_EQ(Tree(), u"[01]"_s);
    EXPECT_EQ(scanCallback.cancelRequests, 1);
    EXPECT_EQ(warnings.warnings, QStringList{Messages::Text(u"ERR_PY_SCRIPT_STOPPED_BY_OPERATOR"_s)});
}

// A page script that renames the batch: its change goes out with the import's own saves, never in a durable
// save of its own after each page. A copying import saves once at its end, a moving one at the end of each
// group, before the group's files are removed; either way what the import reported done holds the change.
TEST_F(CImageAdderTest, APageScriptsChangesGoOutWithTheImportsOwnSaves)
{
    RegisterScriptingSupportClasses();
    const auto unregister = qScopeGuard([] {
        for (const CUnicodeString& name : {ScriptHostClass::ScriptingEnvironment, ScriptHostClass::ScriptUnit,
                                           ScriptHostClass::Script, ScriptHostClass::ExportScriptModule})
            UnregisterCreateObjectFunction(name);
    });
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "moving" : "copying");
        CBatchTypeScript script;
        script.Name = u"Page added"_s;
        script.Language = ScriptLanguage::VBScript;
        script.Event = ScriptEvent::OnPageAdded;
        script.Script = u"ScriptItems.Item(0).Parent.Name = \"Scripted\""_s;
        workspace->BatchTypes.FindByUID({})->Scripts.Add(script);
        const CArray<CUnicodeString> files = TextFiles(3);
        int32_t pumps = 0;
        pageCallback.onPump = [&](int32_t) {
            ++pumps;
            // A moving import's group may end on time between two pages.
            if (!move) {
                EXPECT_FALSE(SavedWorkspace().contains(u"Scripted"_s)) << "a save of the script's own";
            }
        };
        pageCallback.onProgress = [&](int32_t done) {
            if (move && done > 0) {
                EXPECT_TRUE(SavedWorkspace().contains(u"Scripted"_s)) << "the group's save";
            }
        };

        MakeAdder().AddFiles(files, move);

        EXPECT_EQ(pumps, 3);
        EXPECT_EQ(Pages().size(), 3);
        const QString saved = SavedWorkspace();
        EXPECT_TRUE(saved.contains(u"Scripted"_s));
        EXPECT_EQ(saved.count(u"<SourceFile>"_s), 3);
        pageCallback.onPump = nullptr;
        pageCallback.onProgress = nullptr;
        Restart();
    }
}
