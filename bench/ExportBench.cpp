// Exports a batch of 500 black-and-white A4 pages at 300 dots per inch to a folder, as 50 multipage
// documents of 10 pages, once as TIFF G4 and once as PDF, and writes the same documents directly with
// Leptonica, with tiffcp for TIFF and with img2pdf for PDF (in one Python process, its start not counted).
// Prints the ratio of the export's time to each direct write (goal: within 1.3 times), then one document of
// 10,000 small G4 pages exported as PDF against img2pdf, in time and size (goal: size within 1.2 times),
// and the export's pages per second for each format last.

#include "BenchHome.h"
#include "BenchServices.h"
#include "BenchSupport.h"
#include "BestTime.h"
#include "LetterBatch.h"
#include "SmallG4Page.h"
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
#include <QFileInfo>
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
constexpr int kDocuments = 50;
constexpr int kPagesPerDocument = 10;
constexpr int kPages = kDocuments * kPagesPerDocument;
constexpr int kRepeats = 3;
constexpr int kLongDocument = 10000;

// Writes each document (a PDF path followed by its page files, one document a line, fields by tabs) with
// img2pdf in one Python process of Debian's; the time of a run without documents is taken off.
double Img2PdfSeconds(const QString& folder, const QList<QStringList>& documents)
{
    const QString script = folder + u"/img2pdf-run.py"_s;
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        Fail("cannot write the img2pdf script");
    file.write("import sys, time, img2pdf\n"
               "start = time.monotonic()\n"
               "for line in open(sys.argv[1]).read().splitlines():\n"
               "    fields = line.split('\\t')\n"
               "    with open(fields[0], 'wb') as out:\n"
               "        out.write(img2pdf.convert(fields[1:]))\n"
               "print(time.monotonic() - start)\n");
    file.close();
    const QString list = folder + u"/img2pdf-documents.txt"_s;
    QFile listFile(list);
    if (!listFile.open(QIODevice::WriteOnly))
        Fail("cannot write the img2pdf document list");
    for (const QStringList& document : documents)
        listFile.write(QFile::encodeName(document.join(u'\t')) + '\n');
    listFile.close();
    QProcess python;
    python.start(u"/usr/bin/python3"_s, {script, list});
    if (!python.waitForFinished(-1) || python.exitCode() != 0)
        Fail("img2pdf failed (Debian package img2pdf)");
    return python.readAllStandardOutput().trimmed().toDouble();
}

// Every figure of this benchmark is the best of its repeats.
double BestSeconds(const std::function<void()>& prepare, const std::function<void()>& work)
{
    return ::BestSeconds(prepare, work, kRepeats);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const CBenchServices programServices;
    const CBenchHome home;
    Image::RegisterImageClasses();

    CWorkspace workspace(nullptr);
    workspace.Open();
    QList<QStringList> documentPages;
    CBatch* batch = LetterBatch::Create(workspace, home.path(), kDocuments, kPagesPerDocument, documentPages);

    const QString out = home.filePath(u"out"_s);
    const auto clean = [&] {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
    };
    const auto exportAs = [&](CBatch* batch, int32_t format) {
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

    const double exportTiff = BestSeconds(clean, [&] { exportAs(batch, ImageFormat::Tif); });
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
    const double exportPdf = BestSeconds(clean, [&] { exportAs(batch, ImageFormat::Pdf); });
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

    QList<QStringList> img2pdfDocuments;
    for (int d = 0; d < kDocuments; ++d)
        img2pdfDocuments << (QStringList{out + u"/Letter %1.pdf"_s.arg(d + 1)} + documentPages[d]);
    double img2pdf = 1e30;
    for (int i = 0; i < kRepeats; ++i) {
        clean();
        img2pdf = std::min(img2pdf, Img2PdfSeconds(home.path(), img2pdfDocuments));
    }

    // One long document of small pages, whose size is mostly the PDF's own structure.
    auto* longBatch = new CBatch(workspace.AllocateBatchItemID(), {}, u"Long"_s, {}, 2, -1, false, {});
    workspace.AppendChild(longBatch);
    workspace.RegisterBatch(longBatch);
    auto* longDocument = new CDocument(workspace.AllocateDocumentItemID(), u"Long"_s, {}, 2, {}, nullptr, -1, {}, {});
    longBatch->AppendChild(longDocument);
    longBatch->RegisterItem(longDocument);
    const QString smallSource = home.filePath(u"small.tif"_s);
    WriteSmallG4Page(smallSource);
    QStringList longFiles{out + u"/Long.pdf"_s};
    // The export writes into a folder named after the batch.
    const QString exported = out + u"/Long/Long.pdf"_s;
    for (int p = 0; p < kLongDocument; ++p) {
        auto* page = new CPage(workspace.AllocatePageItemID(), -1, 0, workspace.AllocatePageID(), 0, CPageSourceInfo(),
                               -1, -1);
        longDocument->AppendChild(page);
        longBatch->RegisterItem(page);
        const QString file = GetWorkspaceItemFilePath(page->Id, PageFileImage);
        QFile::copy(smallSource, file);
        longFiles << file;
    }
    longBatch->UpdateDocumentIndices();
    longBatch->UpdatePageIndices(true);
    const double exportLong = BestSeconds(clean, [&] { exportAs(longBatch, ImageFormat::Pdf); });
    const double exportLongSize = double(QFileInfo(exported).size());
    if (exportLongSize <= 0)
        Fail("the long document was not exported");
    clean();
    const double img2pdfLong = Img2PdfSeconds(home.path(), {longFiles});
    const double img2pdfLongSize = double(QFileInfo(out + u"/Long.pdf"_s).size());

    std::printf("Leptonica TIFF G4: %.1f pages/s\n", kPages / leptonicaTiff);
    std::printf("tiffcp TIFF G4: %.1f pages/s\n", kPages / tiffcp);
    std::printf("Leptonica PDF: %.1f pages/s\n", kPages / leptonicaPdf);
    std::printf("ratio export / Leptonica, TIFF G4: %.2f (goal 1.30)\n", exportTiff / leptonicaTiff);
    std::printf("ratio export / tiffcp, TIFF G4: %.2f\n", exportTiff / tiffcp);
    std::printf("ratio export / Leptonica, PDF: %.2f (goal 1.30)\n", exportPdf / leptonicaPdf);
    std::printf("img2pdf PDF: %.1f pages/s\n", kPages / img2pdf);
    std::printf("ratio export / img2pdf, PDF: %.2f (goal 1.30)\n", exportPdf / img2pdf);
    std::printf("%d pages in one PDF: export %.2f s, %.2f MB; img2pdf %.2f s, %.2f MB\n", kLongDocument, exportLong,
                exportLongSize / 1e6, img2pdfLong, img2pdfLongSize / 1e6);
    std::printf("ratio export / img2pdf, %d pages in one PDF: time %.2f (goal 1.30), size %.2f (goal 1.20)\n",
                kLongDocument, exportLong / img2pdfLong, exportLongSize / img2pdfLongSize);
    std::printf("export TIFF G4: %.1f pages/s\n", kPages / exportTiff);
    std::printf("export PDF: %.1f pages/s\n", kPages / exportPdf);
    return 0;
}
