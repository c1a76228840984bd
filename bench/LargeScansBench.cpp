// Imports a dozen uncompressed colour scans of A3 at 300 dots per inch (about 50 MB each, as some scanners
// write them) through the image adder while the window thread is slow to take each page (a quarter of a second
// a page: painting, a script, an operator's box), first as they are, then separated into documents by
// barcodes, which decodes every page at full size. For each it prints the resident memory before the import
// and at its peak, and the peak's rise against its goal: what the read-ahead may hold (its budget), the file
// being placed and its page decoded. With "--files N" it imports N files.

#include "BenchHome.h"
#include "BenchServices.h"
#include "BenchSupport.h"
#include "ImagesImport/ImageAdder.h"
#include "ImagesImport/PageProcessCallback.h"
#include "Platform/Barcode/BarcodeClasses.h"
#include "Platform/Barcode/BarcodeTypes.h"
#include "Platform/Forms/FormsClasses.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Objects/FileSystem.h"
#include "ResidentMemory.h"
#include "Services/Settings/AppFolders.h"
#include "Workspace/ImageFiles/ImageFileReadAhead.h"
#include "Workspace/Workspace.h"

#include <leptonica/allheaders.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace Qt::StringLiterals;

namespace
{
constexpr int kWidth = 3508;
constexpr int kHeight = 4961;
constexpr auto kWindowPause = std::chrono::milliseconds(250);

// A window thread that is slow to come back for the next page.
class CSlowWindow final : public IPageProcessCallback
{
public:
    void ShowProgress(int32_t, int32_t) override {}
    void ShowText(const CUnicodeString&) override {}
    void Hide() override {}
    void ShowNote(const CUnicodeString&) override {}
    int32_t AskOnError(const CUnicodeString&) override { Fail("a page could not be imported"); }
    void PumpMessages() override { std::this_thread::sleep_for(kWindowPause); }
};

// A colour page of paper tone with a band of darker print, written uncompressed.
void WriteScan(const QString& path)
{
    Pix* pix = pixCreate(kWidth, kHeight, 32);
    pixSetAllArbitrary(pix, 0xf0ead200);
    BOX* band = boxCreate(300, 400, kWidth - 600, kHeight / 3);
    pixSetInRectArbitrary(pix, band, 0x30303000);
    boxDestroy(&band);
    pixSetResolution(pix, 300, 300);
    const bool failed = pixWriteTiff(QFile::encodeName(path).constData(), pix, IFF_TIFF, "w") != 0;
    pixDestroy(&pix);
    if (failed)
        Fail("cannot write a scan");
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const CBenchServices programServices;
    const CBenchHome home;
    Image::RegisterImageClasses();
    FormAnalyzer::RegisterFormsClasses();
    VexaBarcodes::RegisterBarcodeClasses();
    const int files = argc > 2 && std::strcmp(argv[1], "--files") == 0 ? std::atoi(argv[2]) : 12;

    const QString sources = QDir(home.path()).filePath(u"scans"_s);
    QDir().mkpath(sources);
    CArray<CUnicodeString> paths;
    WriteScan(sources + u"/scan0.tif"_s);
    for (int i = 0; i < files; ++i) {
        paths.Add(sources + u"/scan%1.tif"_s.arg(i));
        if (i > 0 && !QFile::copy(paths[0], paths[i]))
            Fail("cannot copy a scan");
    }
    const double fileMegabytes = double(QFileInfo(paths[0]).size()) / (1 << 20);
    const double pageMegabytes = double(kWidth) * kHeight * 4 / (1 << 20);
    const double budgetMegabytes = double(CImageFileReadAhead::DefaultBudget) / (1 << 20);
    const double goal = budgetMegabytes + fileMegabytes + pageMegabytes;

    CSeparationOptions asTheyAre;
    asTheyAre.BatchSeparationType = BatchSeparation::EveryNPages;
    asTheyAre.PagesInBatchCount = 10;
    CSeparationOptions byBarcode = asTheyAre;
    byBarcode.DocSeparationType = DocSeparation::Event;
    byBarcode.DocSeparationEvent = DocSeparationOn::Local;
    byBarcode.BarcodeType = VexaBarcodes::BT_Code128;

    std::printf("%d uncompressed colour scans of A3 at 300 dpi, %.1f MB each (%.1f MB decoded), the window "
                "thread taking a page every %lld ms; the read-ahead's budget %.0f MB\n",
                files, fileMegabytes, pageMegabytes, static_cast<long long>(kWindowPause.count()), budgetMegabytes);
    const struct
    {
        const char* what;
        const CSeparationOptions& separation;
    } rows[] = {{"import as they are", asTheyAre}, {"import separated by barcodes (pages at full size)", byBarcode}};
    for (const auto& row : rows) {
        QDir(GetApplicationDataPath()).removeRecursively();
        FileSystem::CreateFolder(GetApplicationDataPath());
        CWorkspace workspace(nullptr);
        workspace.Open();
        CSlowWindow window;
        const CResidentSpan span = MeasureResident([&] {
            CImageAdder adder(&workspace, row.separation, CImageProcessingOptions(), &window, ImageAdderMode::Append,
                              {});
            adder.AddFiles(paths, false);
            if (adder.GetPageReferences().GetSize() != files)
                Fail("the import did not add every page");
            adder.ReleaseHeldItems();
        });
        const double rise = span.Peak - span.Before;
        std::printf("%s: resident before %.1f MB, peak %.1f MB: %.1f MB above (goal <= %.0f MB, the budget with "
                    "a file and its page: %s)\n",
                    row.what, span.Before, span.Peak, rise, goal, rise <= goal ? "met" : "missed");
    }
    return 0;
}
