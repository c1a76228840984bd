// Times the main window's page commands on a batch of 1,000 black and white A4 pages at 300 dots per inch
// with their previews (text-like pages, every tenth a separator with a Code 128 symbol, every 25th blank):
// all pages turned by 90 degrees, that turn undone, the batch separated again by barcode (every page
// searched, separators deleted), and the empty pages removed. The turn is compared with Leptonica reading,
// turning and writing the same files as G4 TIFF. The last line is the turn's pages per second.

#include "BenchBatch.h"
#include "BenchHome.h"
#include "BenchServices.h"
#include "BestTime.h"
#include "ScanLikePage.h"

#include "BarcodeDrawing.h"
#include "ImagesImport/BarcodeSeparation.h"
#include "ImagesImport/EmptyPageDetection.h"
#include "Platform/Barcode/BarcodeClasses.h"
#include "Platform/Barcode/BarcodeTypes.h"
#include "Platform/Forms/FormsClasses.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Objects/FileSystem.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Shell/BatchRework.h"
#include "Shell/PageImageCommands.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Page.h"
#include "Workspace/PageImages/PageImageLibrary.h"
#include "Workspace/PageImages/PageTransformParams.h"
#include "Workspace/Workspace.h"

#include <leptonica/allheaders.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace
{
// Three source images are written once and copied into the batch as its pages, so the commands
// work on the copies while Leptonica later reads the sources. The four timed commands run in a
// fixed order on the same batch, each starting from what the one before left: the undo needs the
// turn just before it, and the removal of empty pages sees only what the separation kept. Page
// counts are taken between the steps, because later steps change them and the workspace is gone by
// the time the figures are printed.
constexpr int kPages = 1000;

// Runs the work a single time, with no best of several: a command changes the batch, so a repeat
// would start from a different state.
double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Saves the image as a TIFF of the given name in the application-data folder and returns its path,
// from which the pages are copied and Leptonica reads.
CUnicodeString WriteSource(const QString& name, const CPtr<Image::IImage>& image)
{
    const CPtr<Image::IImageServices> services = PageImageLibrary::ImageServices();
    const CUnicodeString path = FileSystem::MergePath(GetApplicationDataPath(), name, QStringLiteral("tif"));
    PageImageLibrary::WriteImageFile(*services, path, *image,
                                     *PageImageLibrary::SaveParams(*services, Image::FF_Tiff, 0));
    return path;
}

// The symbol's text and type must agree with the barcode value and type set in the separation
// options in main, or the search finds no separators. The finished page is moved into the returned
// image, which then owns it.
CPtr<Image::IImage> SeparatorPage()
{
    Image::CPixPtr page = BarcodeDrawing::Page(kScanWidth, kScanHeight);
    const Image::CPixPtr symbol = BarcodeDrawing::DrawModules("Code128", "SEP-1", 4, 200, 40);
    BarcodeDrawing::Place(page.get(), symbol.get(), 600, 400);
    return Image::CreateImage(std::move(page));
}
} // namespace

int main(int argc, char* argv[])
{
    // Locals are destroyed in reverse order, so the home outlives the application and the services
    // declared after it.
    const CBenchHome home;
    QCoreApplication application(argc, argv);
    const CBenchServices programServices;
    Image::RegisterImageClasses();
    FormAnalyzer::RegisterFormsClasses();
    VexaBarcodes::RegisterBarcodeClasses();

    auto workspace = std::make_unique<CWorkspace>(nullptr);
    workspace->Open();
    CBatch* batch = AppendBenchBatch(*workspace);

    const CUnicodeString text = WriteSource(QStringLiteral("text"), MakeScanLikePage(false));
    const CUnicodeString separator = WriteSource(QStringLiteral("separator"), SeparatorPage());
    const CUnicodeString blank =
        WriteSource(QStringLiteral("blank"), Image::CreateImage(BarcodeDrawing::Page(kScanWidth, kScanHeight)));
    CWorkspaceItemArray pages;
    for (int i = 0; i < kPages; ++i) {
        const int32_t id = workspace->AllocatePageID();
        // Of 1,000 pages, 100 are separators (0, 10, 20 and so on) and 40 are blank (7, 32, 57 up
        // to 982). The blank numbers end in 7 or 2, so the two kinds never meet, and 860 text
        // pages remain.
        const CUnicodeString& source = i % 10 == 0 ? separator : (i % 25 == 7 ? blank : text);
        // The target comes first, the source second. The file is named by the page's id, which is
        // separate from the item id allocated for the page object below.
        CopyFileKeepWritable(GetWorkspaceItemFilePath(id, PageFileImage), source);
        auto* page = new CPage(workspace->AllocatePageItemID(), -1, 0, id, 0, CPageSourceInfo(), -1, -1);
        batch->AppendChild(page);
        batch->RegisterItem(page);
        pages.Add(page);
    }
    // Done once, after the last page is appended, rather than for each page.
    batch->UpdatePageIndices(true);
    // Pages come with their previews, as scanning and importing make them.
    for (CWorkspaceItem* page : pages)
        static_cast<CPage*>(page)->GetPreviewImage(false);

    // The separation and the removal of empty pages receive their checks of a page's image through
    // these two callbacks, which pass on the page's ids; the barcode's text comes back through the
    // value parameter.
    CPageContentTests tests;
    tests.isEmpty = [](CPage& page, const CEmptyPageDetectionOptions& options) {
        return IsEmptyPage(page.RawId, page.RawIndex, page.Id, options);
    };
    tests.findBarcode = [](CPage& page, uint32_t types, CUnicodeString& value) {
        return FindPageBarcode(page.RawId, page.RawIndex, page.Id, types, value);
    };
    // A reference, so the lines below change the batch type itself. SeparateBatchesAgain is passed
    // no options, so they have to be in place before it is called.
    CSeparationOptions& options = workspace->BatchTypes.Types[0]->Separation;
    options.DocSeparationType = DocSeparation::Event;
    options.DocSeparationEvent = DocSeparationOn::Local;
    // If every separator is found, the batch shrinks from 1,000 pages to 900.
    options.DeleteSeparationPages = true;
    options.BarcodeType = VexaBarcodes::BT_Code128;
    options.BarcodeValue = QStringLiteral("SEP*");

    // The guard lives until the lambda ends, so closing the undo group is part of the measured
    // time.
    const double turn = Seconds([&] {
        CUndoGroupGuard group(workspace->UndoStack);
        TransformPages(*workspace, pages, PageTransformKind::Rotate,
                       [](CPageTransformParams& params) { params.Angle = 90; });
    });
    // This has to follow the turn directly, while the turn is still the latest entry on the undo
    // stack; the barcode search then starts from the pages as they were before it.
    const double undo = Seconds([&] { workspace->UndoStack.Undo(); });
    const double separate = Seconds([&] {
        CUndoGroupGuard group(workspace->UndoStack);
        SeparateBatchesAgain(*workspace, {batch}, tests);
    });
    // Both counts are read before the empty pages go; the second is also the divisor for the time
    // per page of that removal.
    const int32_t documents = batch->GetDocumentCount();
    const int32_t afterSeparation = batch->GetPageCount();
    const double removeEmpty = Seconds([&] {
        CUndoGroupGuard group(workspace->UndoStack);
        RemoveEmptyPages(*workspace, {batch}, options.EmptyPageDetection, tests);
    });
    const int32_t left = batch->GetPageCount();

    // Leptonica alone on the same files: read, turn, write as G4 TIFF.
    const CUnicodeString out =
        FileSystem::MergePath(GetApplicationDataPath(), QStringLiteral("leptonica"), QStringLiteral("tif"));
    const QByteArray outPath = QFile::encodeName(out);
    const double leptonica = Seconds([&] {
        for (int i = 0; i < kPages; ++i) {
            // The same choice as when the batch was filled; the two must stay in step, or
            // Leptonica would be timed on a different mix of pages.
            const CUnicodeString& source = i % 10 == 0 ? separator : (i % 25 == 7 ? blank : text);
            Pix* pix = pixRead(QFile::encodeName(source).constData());
            // The 1 stands for one quarter turn clockwise, matching the angle of 90 above.
            Pix* turned = pixRotateOrth(pix, 1);
            pixWriteTiff(outPath.constData(), turned, IFF_TIFF_G4, "w");
            // Both images are freed in each turn of the loop, so no more than one page and its
            // turned copy are held at a time.
            pixDestroy(&turned);
            pixDestroy(&pix);
        }
    });
    // The batch pointer and the options reference lead into the workspace and must not be used
    // from here on; the lines below need only plain numbers.
    workspace.reset();

    std::printf("turn by 90 degrees: %.2f ms per page; Leptonica reading, turning and writing: %.2f ms per page; "
                "ratio %.2f\n",
                turn * 1000 / kPages, leptonica * 1000 / kPages, turn / leptonica);
    std::printf("undo of the turn: %.1f ms in all\n", undo * 1000);
    std::printf("separation by barcode: %.2f ms per page, %d documents of %d pages\n", separate * 1000 / kPages,
                documents, afterSeparation);
    // Divided by the pages that were left to examine, not by kPages: 1.8 s over 900 pages is 2.00
    // ms per page.
    std::printf("empty pages: %.2f ms per page, %d pages left\n", removeEmpty * 1000 / afterSeparation, left);
    // A turn of 20 s for the 1,000 pages prints 50.0.
    std::printf("pages per second: %.1f\n", kPages / turn);
    return 0;
}
