// Exports a batch of 500 black-and-white A4 pages at 300 dots per inch to a folder, as 50 multipage
// documents of 10 pages, once as TIFF G4 and once as PDF. The export takes each page's G4 data as it stands,
// without decoding it; each baseline does the same work: for TIFF, libtiff builds the same multipage files
// from the pages' compressed strips; for PDF, Leptonica makes each document from the pages' G4 data (its
// own way: a one-page PDF per page, then joined), and img2pdf, which embeds G4 data as it stands, writes
// the same documents (in one Python process, its start not counted). The export puts the files it wrote
// on the disk (fdatasync of each, fsync of their folder) before it records them in the workspace; libtiff's
// documents are put on the disk the same way, through the same call, within their time. Copying the page
// files shows the floor of any export's reading and writing (not synced: its 500 files would take ten
// times the syncs of the export's 50). Prints each baseline's figure, the export's, and the ratio of the
// export's time to it (goal: within 1.3 times), then one document of 10,000 small G4 pages exported as PDF against img2pdf,
// in time and size (goal: size within 1.2 times). The resident memory before, at the peak and after each
// export is printed for the batch as TIFF and as PDF and for the long document (goal: at most 50 MB kept).

#include "BenchHome.h"
#include "BenchServices.h"
#include "BenchSupport.h"
#include "BestTime.h"
#include "Export/BatchExporter.h"
#include "LetterBatch.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/SafeFileWrite.h"
#include "ResidentMemory.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "SmallG4Page.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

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

// Builds one multipage TIFF from single-page TIFF files as libtiff does it without decoding: each page's
// tags, then its compressed strips as they stand.
void CopyStripsToTiff(const QStringList& pages, const QString& target)
{
    TIFF* out = TIFFOpen(QFile::encodeName(target).constData(), "w");
    if (!out)
        Fail("libtiff could not create the TIFF");
    std::vector<char> strip;
    for (const QString& page : pages) {
        TIFF* in = TIFFOpen(QFile::encodeName(page).constData(), "r");
        if (!in)
            Fail("libtiff could not read a page");
        uint32_t width = 0, height = 0, rowsPerStrip = 0, options = 0;
        uint16_t bits = 0, samples = 0, compression = 0, photometric = 0, unit = 0;
        float x = 0, y = 0;
        TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetFieldDefaulted(in, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        TIFFGetFieldDefaulted(in, TIFFTAG_GROUP4OPTIONS, &options);
        TIFFSetField(out, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(out, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(out, TIFFTAG_GROUP4OPTIONS, options);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, photometric);
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        if (TIFFGetField(in, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(in, TIFFTAG_YRESOLUTION, &y)) {
            TIFFGetFieldDefaulted(in, TIFFTAG_RESOLUTIONUNIT, &unit);
            TIFFSetField(out, TIFFTAG_XRESOLUTION, x);
            TIFFSetField(out, TIFFTAG_YRESOLUTION, y);
            TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, unit);
        }
        for (uint32_t s = 0; s < TIFFNumberOfStrips(in); ++s) {
            const tmsize_t size = TIFFRawStripSize(in, s);
            strip.resize(size_t(std::max<tmsize_t>(size, 0)));
            if (size <= 0 || TIFFReadRawStrip(in, s, strip.data(), size) != size ||
                TIFFWriteRawStrip(out, s, strip.data(), size) != size)
                Fail("libtiff could not copy a strip");
        }
        TIFFClose(in);
        if (!TIFFWriteDirectory(out))
            Fail("libtiff could not write a page");
    }
    TIFFClose(out);
}

// Leptonica's multipage PDF from G4 pages without decoding them: each page's G4 data taken from its file
// into a one-page PDF, the pages then joined into the document.
void G4PagesToPdf(const QStringList& pages, const QString& target)
{
    L_PTRA* documents = ptraCreate(int(pages.size()));
    for (const QString& page : pages) {
        L_COMP_DATA* data = l_generateG4Data(QFile::encodeName(page).constData(), 0);
        l_uint8* pdf = nullptr;
        size_t size = 0;
        // The page's data goes into its PDF and is freed with it.
        if (!data || cidConvertToPdfData(data, nullptr, &pdf, &size) != 0)
            Fail("Leptonica could not take a page's G4 data");
        ptraAdd(documents, l_byteaInitFromMem(pdf, size));
        LEPT_FREE(pdf);
    }
    l_uint8* pdf = nullptr;
    size_t size = 0;
    const bool joined = ptraConcatenatePdfToData(documents, nullptr, &pdf, &size) == 0 &&
                        l_binaryWrite(QFile::encodeName(target).constData(), "w", pdf, size) == 0;
    LEPT_FREE(pdf);
    for (int i = 0; i < int(pages.size()); ++i) {
        auto* page = static_cast<L_BYTEA*>(ptraRemove(documents, i, L_NO_COMPACTION));
        l_byteaDestroy(&page);
    }
    ptraDestroy(&documents, FALSE, FALSE);
    if (!joined)
        Fail("Leptonica could not write the PDF");
}

void PrintComparison(const char* format, const char* baseline, double exportSeconds, double baselineSeconds, bool goal)
{
    std::printf("%s: export %.1f pages/s, %s %.1f pages/s, ratio export / %s %.2f%s\n", format, kPages / exportSeconds,
                baseline, kPages / baselineSeconds, baseline, exportSeconds / baselineSeconds,
                goal ? " (goal 1.30)" : "");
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

    // The resident memory around exports of the batch, the first while the start's reserve of the heap is still
    // held; the exporter is gone when each returns.
    const auto exportMemory = [&](CBatch* batch, int32_t format) {
        return MostKeptOf(kMemoryRounds, [&] {
            clean();
            return MeasureResident([&] { exportAs(batch, format); });
        });
    };
    const CResidentSpan tiffMemory = exportMemory(batch, ImageFormat::Tif);
    const CResidentSpan pdfMemory = exportMemory(batch, ImageFormat::Pdf);

    const auto documentPath = [&](int d, const char* extension) {
        return out + u"/Letter %1.%2"_s.arg(d + 1).arg(QLatin1StringView(extension));
    };
    const double copyFiles = BestSeconds(clean, [&] {
        for (int d = 0; d < kDocuments; ++d)
            for (int p = 0; p < kPagesPerDocument; ++p)
                if (!std::filesystem::copy_file(QFile::encodeName(documentPages[d][p]).toStdString(),
                                                QFile::encodeName(out + u"/%1-%2.tif"_s.arg(d).arg(p)).toStdString()))
                    Fail("cannot copy a page file");
    });
    const double exportTiff = BestSeconds(clean, [&] { exportAs(batch, ImageFormat::Tif); });
    const double libtiff = BestSeconds(clean, [&] {
        for (int d = 0; d < kDocuments; ++d) {
            CopyStripsToTiff(documentPages[d], documentPath(d, "tif"));
            FileSystem::NoteWrittenFile(documentPath(d, "tif"));
        }
        FileSystem::SyncWrittenFiles();
    });
    const double exportPdf = BestSeconds(clean, [&] { exportAs(batch, ImageFormat::Pdf); });
    const double leptonicaPdf = BestSeconds(clean, [&] {
        for (int d = 0; d < kDocuments; ++d)
            G4PagesToPdf(documentPages[d], documentPath(d, "pdf"));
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
        auto* page =
            new CPage(workspace.AllocatePageItemID(), -1, 0, workspace.AllocatePageID(), 0, CPageSourceInfo(), -1, -1);
        longDocument->AppendChild(page);
        longBatch->RegisterItem(page);
        const QString file = GetWorkspaceItemFilePath(page->Id, PageFileImage);
        QFile::copy(smallSource, file);
        longFiles << file;
    }
    longBatch->UpdateDocumentIndices();
    longBatch->UpdatePageIndices(true);
    const CResidentSpan longMemory = exportMemory(longBatch, ImageFormat::Pdf);
    const double exportLong = BestSeconds(clean, [&] { exportAs(longBatch, ImageFormat::Pdf); });
    const double exportLongSize = double(QFileInfo(exported).size());
    if (exportLongSize <= 0)
        Fail("the long document was not exported");
    clean();
    const double img2pdfLong = Img2PdfSeconds(home.path(), {longFiles});
    const double img2pdfLongSize = double(QFileInfo(out + u"/Long.pdf"_s).size());

    PrintResidentRow("export of 500 pages as TIFF G4", tiffMemory, kMemoryRounds, kMostKeptMegabytes);
    PrintResidentRow("export of 500 pages as PDF", pdfMemory, kMemoryRounds, kMostKeptMegabytes);
    PrintResidentRow("export of 10000 pages in one PDF", longMemory, kMemoryRounds, kMostKeptMegabytes);
    std::printf("copying the page files: %.1f pages/s\n", kPages / copyFiles);
    PrintComparison("TIFF G4", "copying the page files", exportTiff, copyFiles, false);
    PrintComparison("TIFF G4", "libtiff (strips copied)", exportTiff, libtiff, true);
    PrintComparison("PDF", "Leptonica (G4 data taken)", exportPdf, leptonicaPdf, true);
    PrintComparison("PDF", "img2pdf", exportPdf, img2pdf, true);
    std::printf("%d pages in one PDF: export %.2f s, %.2f MB; img2pdf %.2f s, %.2f MB\n", kLongDocument, exportLong,
                exportLongSize / 1e6, img2pdfLong, img2pdfLongSize / 1e6);
    std::printf("ratio export / img2pdf, %d pages in one PDF: time %.2f (goal 1.30), size %.2f (goal 1.20)\n",
                kLongDocument, exportLong / img2pdfLong, exportLongSize / img2pdfLongSize);
    return 0;
}
