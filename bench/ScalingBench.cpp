// Runs the everyday paths that must grow in proportion to the work at 1,000, 16,000 and 64,000 items:
// adding documents of one page each with default names, the same with each new page selected as the image
// adder selects it, writing a PDF document page by page, adding pages one at a time, selecting every page
// of a later batch one after the other, and the select-all command on them. Prints the time per item at
// each size (the best of three runs) and the PDF's bytes per page; the last line is the largest ratio
// between the per-item times at 64,000 and at 1,000 items (goal: 2 at most). Moves with their undo and
// redo have their own benchmark (MovesBench.cpp).

#include "BenchHome.h"
#include "BenchServices.h"
#include "BenchSupport.h"
#include "BenchWorkspace.h"
#include "BestTime.h"
#include "Platform/Image/EncodedPage.h"
#include "Platform/Image/Image.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Image/PageWriters.h"
#include "Platform/Objects/FileSystem.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SharedDefs.h"
#include "Shell/ClipboardCommands.h"
#include "SmallG4Page.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace
{
constexpr int kSizes[] = {1000, 16000, 64000};
// Each path runs this often at each size; the shortest run counts, the one least disturbed by the rest of
// the machine.
constexpr int kRepeats = 3;

CPage* AddPageAfter(CBatch* batch, CWorkspaceItem* place, bool inside)
{
    CWorkspace& workspace = batch->GetWorkspace();
    return batch->AddPage(place, inside, -1, 0, workspace.AllocatePageID(), CPageSourceInfo(), -1, -1, true);
}

// Documents of one page each, named by the batch type's default schema, as an import that starts a
// document with every page makes them; with select, each new page is selected alone, as the image adder
// follows the import.
double DocumentPerPage(int count, bool select)
{
    CBenchWorkspace bench;
    CBatch* batch = bench.AddBatch(u"Import"_s);
    CWorkspace& workspace = *bench.Workspace;
    return RunSeconds([&] {
        CWorkspaceItem* place = batch;
        for (int i = 0; i < count; ++i) {
            CDocument* document = batch->AddDocument(place, place == batch, true, {}, 2, nullptr, {}, {}, -1, {}, {});
            CPage* page = AddPageAfter(batch, document, true);
            if (select)
                workspace.SelectItem(page, false, false);
            place = document;
        }
        if (select && (workspace.GetSelectionCount() != 1 || !batch->GetLastPage()->IsSelected()))
            Fail("the last page is not the one selected");
        if (batch->GetDocumentCount() != count || batch->GetLastDocument()->GetName() != QString::number(count))
            Fail("the documents are not numbered one after the other");
    });
}

// A PDF document of small G4 pages, written page by page as export writes pages whose files are G4
// already; size receives bytes per page.
double PdfDocument(int count, double& size)
{
    QTemporaryDir folder;
    const CUnicodeString source = folder.filePath(u"page.tif"_s);
    WriteSmallG4Page(source);
    const std::optional<Image::CEncodedPage> page = Image::ReadEncodedPage(source, 0);
    if (!page)
        Fail("the G4 page cannot be taken over");
    const CUnicodeString path = folder.filePath(u"document.pdf"_s);
    const CPtr<Image::IImageSaveParams> params = Image::CreateSaveParams(Image::FF_Pdf);
    const double seconds = RunSeconds([&] {
        const CPtr<Image::IPageWriter> writer = Image::CreatePageWriter(Image::FF_Pdf, u"PDF"_s, path);
        for (int i = 0; i < count; ++i) {
            if (!writer->WriteEncoded(*page, *params))
                Fail("the PDF writer did not take the G4 page");
        }
    });
    size = double(QFileInfo(path).size()) / count;
    return seconds;
}

// Pages added one at a time after the last one, as scanning adds them.
double AddPages(int count)
{
    CBenchWorkspace bench;
    CBatch* batch = bench.AddBatch(u"Scan"_s);
    return RunSeconds([&] {
        CWorkspaceItem* place = batch;
        for (int i = 0; i < count; ++i)
            place = AddPageAfter(batch, place, place == batch);
        if (batch->GetPageCount() != count)
            Fail("the pages are not numbered one after the other");
    });
}

// Two batches of count pages each; returns the later one.
CBatch* FillTwoBatches(CBenchWorkspace& bench, int count)
{
    bench.FillPages(bench.AddBatch(u"First"_s), count);
    CBatch* later = bench.AddBatch(u"Later"_s);
    bench.FillPages(later, count);
    return later;
}

// Every page of the second of two batches selected one after the other, as a range or select-all does.
double SelectLaterBatch(int count)
{
    CBenchWorkspace bench;
    CBatch* later = FillTwoBatches(bench, count);
    CWorkspace& workspace = *bench.Workspace;
    return RunSeconds([&] {
        for (CPage* page = later->GetFirstPage(); page; page = later->GetNextPage(page))
            workspace.SelectItem(page, true, false);
        if (workspace.GetSelectionCount() != count)
            Fail("not every page was selected");
    });
}

// The select-all command with one page of a later batch selected: every page of that batch.
double SelectAllOfLaterBatch(int count)
{
    CBenchWorkspace bench;
    CBatch* later = FillTwoBatches(bench, count);
    CWorkspace& workspace = *bench.Workspace;
    workspace.SelectItem(later->GetFirstPage(), false, false);
    return RunSeconds([&] {
        SelectAllItems(workspace, {true, true, true});
        if (workspace.GetSelectionCount() != count)
            Fail("select-all did not select every page");
    });
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const CBenchServices programServices;
    const CBenchHome home;
    Image::RegisterImageClasses();

    struct CPath
    {
        const char* Name;
        std::function<double(int)> Run;
    };
    double pdfSize[std::size(kSizes)] = {};
    int sizeIndex = 0;
    const CPath paths[] = {
        {"documents of one page", [](int count) { return DocumentPerPage(count, false); }},
        {"documents of one page, each selected", [](int count) { return DocumentPerPage(count, true); }},
        {"PDF pages", [&](int count) { return PdfDocument(count, pdfSize[sizeIndex]); }},
        {"pages added one by one", AddPages},
        {"pages of a later batch selected", SelectLaterBatch},
        {"select-all on pages of a later batch", SelectAllOfLaterBatch},
    };

    std::printf("%-38s %12s %12s %12s  (microseconds per item)\n", "path", "1,000", "16,000", "64,000");
    double worst = 0;
    for (const CPath& path : paths) {
        double perItem[std::size(kSizes)] = {};
        for (sizeIndex = 0; sizeIndex < int(std::size(kSizes)); ++sizeIndex) {
            double best = 1e300;
            for (int i = 0; i < kRepeats; ++i)
                best = std::min(best, path.Run(kSizes[sizeIndex]));
            perItem[sizeIndex] = best * 1e6 / kSizes[sizeIndex];
        }
        std::printf("%-38s %12.2f %12.2f %12.2f\n", path.Name, perItem[0], perItem[1], perItem[2]);
        worst = std::max(worst, perItem[2] / perItem[0]);
    }
    std::printf("PDF bytes per page: %.0f at 1,000, %.0f at 16,000, %.0f at 64,000 pages\n", pdfSize[0], pdfSize[1],
                pdfSize[2]);
    std::printf("largest ratio of the time per item at 64,000 to 1,000: %.2f (goal 2.00)\n", worst);
    return 0;
}
