// Times the previews of 100 black and white and 100 colour A4 pages at 300 dots per inch as the page
// view asks for them (the small preview, which brings the tiny one, then the tiny one again), the same
// previews made from the decoded image (the part that is not the image library's reading of the page
// file), and one turn of each page, which writes the new image and makes its previews. It also times the
// turn of the decoded image by 90 and by 1.5 degrees (as deskewing turns) against Leptonica's own calls.
// A row compares the turn command on a colour page imported from a JPEG file with Leptonica reading,
// turning and writing the same file, in turns. The last line is pages per second for previews and turn
// together.

#include "BenchBatch.h"
#include "BenchHome.h"
#include "BenchServices.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Image/ImageTransformationServices.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/ObjectFactory.h"
#include "ScanLikePage.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Page.h"
#include "Workspace/PageImages/PageImageLibrary.h"
#include "Workspace/PageImages/PagePreviews.h"
#include "Workspace/PageImages/PageTransformParams.h"
#include "Workspace/Workspace.h"

#include <leptonica/allheaders.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "BestTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace
{
constexpr int kWidth = kScanWidth;
constexpr int kHeight = kScanHeight;
constexpr int kPagesPerKind = 100;

double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The image as a TIFF file of the application-data folder.
CUnicodeString WriteTiffSource(const CPtr<Image::IImage>& image)
{
    const CPtr<Image::IImageServices> services = PageImageLibrary::ImageServices();
    const CUnicodeString source =
        FileSystem::MergePath(GetApplicationDataPath(), QStringLiteral("source"), QStringLiteral("tif"));
    PageImageLibrary::WriteImageFile(*services, source, *image,
                                     *PageImageLibrary::SaveParams(*services, Image::FF_Tiff, 0));
    return source;
}

// Pages of the batch whose page images are copies of one file, as importing places them.
CArray<CPage*> AddPages(CWorkspace& workspace, CBatch& batch, const CUnicodeString& source, int count)
{
    CArray<CPage*> pages;
    for (int i = 0; i < count; ++i) {
        const int32_t id = workspace.AllocatePageID();
        CopyFileKeepWritable(GetWorkspaceItemFilePath(id, PageFileImage), source);
        auto* page = new CPage(workspace.AllocatePageItemID(), -1, 0, id, 0, CPageSourceInfo(), -1, -1);
        batch.AppendChild(page);
        batch.RegisterItem(page);
        pages.Add(page);
    }
    batch.UpdatePageIndices(true);
    return pages;
}
} // namespace

int main(int argc, char* argv[])
{
    const CBenchHome home;
    QCoreApplication application(argc, argv);
    const CBenchServices programServices;
    Image::RegisterImageClasses();

    auto workspace = std::make_unique<CWorkspace>(nullptr);
    workspace->Open();
    CBatch* batch = AppendBenchBatch(*workspace);

    const CPtr<Image::IImageServices> services = PageImageLibrary::ImageServices();
    double total = 0;
    int pageCount = 0;
    for (const bool colour : {false, true}) {
        const CPtr<Image::IImage> image = MakeScanLikePage(colour);
        const CArray<CPage*> pages = AddPages(*workspace, *batch, WriteTiffSource(image), kPagesPerKind);
        const double previews = Seconds([&] {
            for (CPage* page : pages) {
                if (!page->GetPreviewImage(false) || !page->GetPreviewImage(true))
                    std::fprintf(stderr, "no preview\n");
            }
        });
        const int32_t scratch = workspace->AllocatePageID();
        const double fromImage = Seconds([&] {
            for (int i = 0; i < pages.GetSize(); ++i) {
                RemoveFileIgnoreErrors(GetWorkspaceItemFilePath(scratch, PageFileTinyThumbnail));
                PagePreviews::MakePreview(*services, scratch, *image, false);
            }
        });
        CPageTransformParams params;
        params.Angle = 90;
        const double turns = Seconds([&] {
            for (CPage* page : pages)
                page->Transform(PageTransformKind::Rotate, params, false);
        });
        // The turn of the decoded image alone, through the image layer and through Leptonica directly.
        const CPtr<Image::IImageTransformationServices> transform =
            CreateObject<Image::IImageTransformationServices>(QStringLiteral("Image.ImageTransformationServices"));
        const double layerTurn =
            BestMilliseconds([&] { transform->Rotate(*image, 90, 1, Image::CColor::FromRgb(0, 0, 0)); }, 3);
        const double leptonicaTurn = BestMilliseconds(
            [&] {
                Pix* turned = pixRotateOrth(image->GetPix(), 1);
                pixDestroy(&turned);
            },
            3);
        // A small turn, as deskewing makes one, the same way.
        const double layerSkew =
            BestMilliseconds([&] { transform->Rotate(*image, 3, 2, Image::CColor::FromRgb(255, 255, 255)); }, 3);
        const double leptonicaSkew = BestMilliseconds(
            [&] {
                Pix* turned =
                    pixRotate(image->GetPix(), float(1.5 * M_PI / 180), colour ? L_ROTATE_AREA_MAP : L_ROTATE_SAMPLING,
                              L_BRING_IN_WHITE, kWidth, kHeight);
                pixDestroy(&turned);
            },
            3);
        const double count = pages.GetSize();
        std::printf("%s: previews through the page %.1f ms per page, from the decoded image %.1f ms per page, "
                    "turn with new previews %.1f ms per page\n",
                    colour ? "colour" : "black and white", previews * 1000 / count, fromImage * 1000 / count,
                    turns * 1000 / count);
        std::printf("%s: turn of the decoded image %.1f ms, Leptonica's own turn %.1f ms, ratio %.2f\n",
                    colour ? "colour" : "black and white", layerTurn, leptonicaTurn, layerTurn / leptonicaTurn);
        std::printf("%s: turn by 1.5 degrees %.1f ms, Leptonica's own %.1f ms, ratio %.2f\n",
                    colour ? "colour" : "black and white", layerSkew, leptonicaSkew, layerSkew / leptonicaSkew);
        total += previews + turns;
        pageCount += pages.GetSize();
    }

    // The turn command on a colour page imported from a JPEG file (quality 85, as scanners write them),
    // against Leptonica reading that file, turning the page and writing it as the TIFF (ZIP) that the page
    // keeps (the goal's row: the same output), and writing it as JPEG at the same quality (for comparison: a
    // turn that kept JPEG would lose detail at every turn).
    {
        constexpr int kQuality = 85;
        constexpr int kRuns = 5;
        const CPtr<Image::IImage> image = MakeScanLikePage(true);
        const CUnicodeString jpeg =
            FileSystem::MergePath(GetApplicationDataPath(), QStringLiteral("colour"), QStringLiteral("jpg"));
        if (pixWriteJpeg(QFile::encodeName(jpeg).constData(), image->GetPix(), kQuality, 0) != 0)
            std::fprintf(stderr, "cannot write the JPEG page\n");
        const CArray<CPage*> pages = AddPages(*workspace, *batch, jpeg, 2 * kRuns);
        const QByteArray jpegPath = QFile::encodeName(jpeg);
        const QByteArray outPath = QFile::encodeName(
            FileSystem::MergePath(GetApplicationDataPath(), QStringLiteral("turned"), QStringLiteral("out")));
        const auto leptonicaTurn = [&](bool asJpeg) {
            Pix* pix = pixRead(jpegPath.constData());
            Pix* turned = pixRotateOrth(pix, 1);
            if (asJpeg)
                pixWriteJpeg(outPath.constData(), turned, kQuality, 0);
            else
                pixWriteTiff(outPath.constData(), turned, IFF_TIFF_ZIP, "w");
            pixDestroy(&turned);
            pixDestroy(&pix);
        };
        int next = 0;
        CPageTransformParams params;
        params.Angle = 90;
        const auto turnCommand = [&] { pages[next++]->Transform(PageTransformKind::Rotate, params, false); };
        PrintSpreadRow("colour JPEG page, turn command", "Leptonica read, turn, TIFF ZIP write",
                       AlternatingSpread(
                           turnCommand, [&] { leptonicaTurn(false); }, kRuns),
                       2.0);
        PrintSpreadRow("colour JPEG page, turn command", "Leptonica read, turn, JPEG write",
                       AlternatingSpread(
                           turnCommand, [&] { leptonicaTurn(true); }, kRuns),
                       0);
    }

    workspace.reset();
    std::printf("pages per second: %.1f\n", pageCount / total);
    return 0;
}
