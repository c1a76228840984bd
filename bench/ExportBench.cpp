// Exports a batch of 500 black-and-white A4 pages at 300 dots per inch to a folder, as 50 multipage
// documents of 10 pages, once as TIFF G4 and once as PDF, and writes the same documents directly with
// Leptonica (and, for TIFF, with tiffcp). Prints the ratio of the export's time to each direct write,
// then the export's pages per second for each format last. Goal: within 1.3 times the direct write.

#include "BenchServices.h"
#include "BenchSupport.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Objects/FileSystem.h"
#include "Shared/AppFolders.h"
#include "Shared/Export/BatchExporter.h"
#include "Shared/ExportOptions.h"
#include "Shared/SharedDefs.h"
#include "Shared/WorkspaceFiles.h"
#include "Workspace/Batch.h"
#include "Workspace/Document.h"
#include "Workspace/Page.h"
#include "Workspace/Workspace.h"

#include <leptonica/allheaders.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{
constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr int kDocuments = 50;
constexpr int kPagesPerDocument = 10;
constexpr int kPages = kDocuments * kPagesPerDocument;
constexpr int kRepeats = 3;

// A page of text lines, as a scanned letter looks in black and white.
Pix* MakePage(uint32_t seed)
{
    Pix* pix = pixCreate(kWidth, kHeight, 1);
    auto next = [&] { return (seed = seed * 1103515245 + 12345) >> 16; };
    for (int line = 0; line < 90; ++line) {
        int x = 200;
        while (x < kWidth - 300) {
            const int width = 30 + int(next() % 140);
            BOX* box = boxCreate(x, 300 + line * 35, width, 18 + int(next() % 6));
            pixSetInRectArbitrary(pix, box, 1);
            boxDestroy(&box);
            x += width + 20 + int(next() % 20);
        }
    }
    pixSetResolution(pix, 300, 300);
    return pix;
}

double BestSeconds(const std::function<void()>& prepare, const std::function<void()>& work)
{
    double best = 1e30;
    for (int i = 0; i < kRepeats; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const CBenchServices programServices;
    QTemporaryDir home;
    PointXdgAt(home.path());
    FileSystem::SetRelativeApplicationPath(RelativeApplicationPath);
    FileSystem::CreateFolder(GetApplicationDataPath());
    Image::RegisterImageClasses();

    CWorkspace workspace(nullptr);
    workspace.Open();
    auto* batch = new CBatch(workspace.AllocateBatchItemID(), {}, u"Letters"_s, {}, 2, -1, false, {});
    workspace.AppendChild(batch);
    workspace.RegisterBatch(batch);

    // Ten different pages, stored as G4 TIFF page files the way scanning leaves them.
    QStringList sources;
    for (int i = 0; i < kPagesPerDocument; ++i) {
        Pix* page = MakePage(1000u + uint32_t(i));
        const QString path = home.filePath(u"source%1.tif"_s.arg(i));
        pixWriteTiff(QFile::encodeName(path).constData(), page, IFF_TIFF_G4, "w");
        pixDestroy(&page);
        sources << path;
    }
    QList<QStringList> documentPages;
    for (int d = 0; d < kDocuments; ++d) {
        auto* document = new CDocument(workspace.AllocateDocumentItemID(), u"Letter %1"_s.arg(d + 1), {}, 2, {},
                                       nullptr, -1, {}, {});
        batch->AppendChild(document);
        batch->RegisterItem(document);
        QStringList files;
        for (int p = 0; p < kPagesPerDocument; ++p) {
            auto* page = new CPage(workspace.AllocatePageItemID(), -1, 0, workspace.AllocatePageID(), 0,
                                   CPageSourceInfo(), -1, -1);
            document->AppendChild(page);
            batch->RegisterItem(page);
            const QString file = GetWorkspaceItemFilePath(page->Id, PageFileImage);
            QFile::copy(sources[p], file);
            files << file;
        }
        documentPages << files;
    }
    batch->UpdateDocumentIndices();
    batch->UpdatePageIndices(true);

    const QString out = home.filePath(u"out"_s);
    const auto clean = [&] {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
    };
    const auto exportAs = [&](int32_t format) {
        CExportOptions options;
        options.ToFolder.Path = out;
        options.ToFolder.ImageSavingOptions.Format = format;
        options.ToFolder.ImageSavingOptions.Color = ImageColor::BlackWhite;
        options.ToFolder.ImageSavingOptions.Quality = ImageQuality::Best;
        CBatchExporter exporter(batch, nullptr, 1);
        CHashTable<int32_t> exported;
        CUnicodeString resultPath;
        CUnicodeString itemToRemove;
        if (!exporter.Export(ExportDestination::Folder, options, resultPath, exported, itemToRemove))
            Fail("the export failed");
    };

    const double exportTiff = BestSeconds(clean, [&] { exportAs(ImageFormat::Tif); });
    const double leptonicaTiff = BestSeconds(clean, [&] {
        for (int d = 0; d < kDocuments; ++d) {
            const QByteArray target = QFile::encodeName(out + u"/Letter %1.tif"_s.arg(d + 1));
            for (int p = 0; p < kPagesPerDocument; ++p) {
                Pix* page = pixRead(QFile::encodeName(documentPages[d][p]).constData());
                if (!page || pixWriteTiff(target.constData(), page, IFF_TIFF_G4, p == 0 ? "w" : "a") != 0)
                    Fail("Leptonica could not write the TIFF");
                pixDestroy(&page);
            }
        }
    });
    const double tiffcp = BestSeconds(clean, [&] {
        for (int d = 0; d < kDocuments; ++d) {
            QStringList arguments{u"-c"_s, u"g4"_s};
            arguments << documentPages[d] << out + u"/Letter %1.tif"_s.arg(d + 1);
            if (QProcess::execute(u"tiffcp"_s, arguments) != 0)
                Fail("tiffcp failed (Debian package libtiff-tools)");
        }
    });
    const double exportPdf = BestSeconds(clean, [&] { exportAs(ImageFormat::Pdf); });
    const double leptonicaPdf = BestSeconds(clean, [&] {
        for (int d = 0; d < kDocuments; ++d) {
            Pixa* pages = pixaCreate(kPagesPerDocument);
            for (int p = 0; p < kPagesPerDocument; ++p)
                pixaAddPix(pages, pixRead(QFile::encodeName(documentPages[d][p]).constData()), L_INSERT);
            const QByteArray target = QFile::encodeName(out + u"/Letter %1.pdf"_s.arg(d + 1));
            if (pixaConvertToPdf(pages, 300, 1.0f, L_G4_ENCODE, 0, nullptr, target.constData()) != 0)
                Fail("Leptonica could not write the PDF");
            pixaDestroy(&pages);
        }
    });

    std::printf("Leptonica TIFF G4: %.1f pages/s\n", kPages / leptonicaTiff);
    std::printf("tiffcp TIFF G4: %.1f pages/s\n", kPages / tiffcp);
    std::printf("Leptonica PDF: %.1f pages/s\n", kPages / leptonicaPdf);
    std::printf("ratio export / Leptonica, TIFF G4: %.2f (goal 1.30)\n", exportTiff / leptonicaTiff);
    std::printf("ratio export / tiffcp, TIFF G4: %.2f\n", exportTiff / tiffcp);
    std::printf("ratio export / Leptonica, PDF: %.2f (goal 1.30)\n", exportPdf / leptonicaPdf);
    std::printf("export TIFF G4: %.1f pages/s\n", kPages / exportTiff);
    std::printf("export PDF: %.1f pages/s\n", kPages / exportPdf);
    return 0;
}
