// Imports a folder of 500 single-page A4 files at 300 dots per inch as an office scanner writes them (a third
// each: black-and-white text with scanner specks in TIFF G4, about 100 KB; gray and colour paper pages in JPEG,
// about 1.5 MB) through the image adder into a batch type that starts a batch every 10 pages, and compares it
// with its peer doing the same work with the same durability: cp of the same files into an empty folder
// followed by one `sync -f` over them, which puts the copies' data and the folder's entries on the disk as
// the import's save does for the pages' files (goal: within 3 times). Beside it, the least that checking
// every file costs: each decoded in full by libtiff or libjpeg alone, one after the other in one thread, and
// how many times the import decoded each page (goal: once). The same files moved out of a hot folder are
// imported in the same rounds. Preparing each run (emptying its folders and putting what the run before
// wrote on the disk) is not timed. Prints the median and range of each, and the pages per second of the
// imports, and that of one import with deskew on. Before them, the resident memory before, at the peak and
// after an import of the 500 files into an open workspace (goal: at most 50 MB kept).
// Two rows compare the work per page with Leptonica and zbar doing the same alone, in turns over several
// rounds: the import of skewed pages with deskew on against Leptonica reading, deskewing and writing each
// page; and, for ten pages of which every other one is a Code 128 separator sheet, the whole import
// separated into documents by the sheets against the same whole import without separation, whose
// difference (what separation costs) is set against Leptonica reading each page and zbar alone searching
// it; the separated import too decodes each page once.

#include "BenchHome.h"
#include "BenchServices.h"
#include "BenchSupport.h"
#include "BestTime.h"
#include "ImagesImport/ImageAdder.h"
#include "ImagesImport/ImageFiles.h"
#include "Platform/Barcode/BarcodeClasses.h"
#include "Platform/Barcode/BarcodeTypes.h"
#include "Platform/Forms/FormsClasses.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/FileSystem.h"
#include "RealisticScans.h"
#include "ResidentMemory.h"
#include "SeparatorSheet.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Support/DecodeCount.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Workspace.h"
#include "ZBarAlone.h"

#include <jpeglib.h>
#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{
constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr int kFiles = 500;
constexpr int kDistinctPages = 5;

uint32_t Next(uint32_t& seed)
{
    return (seed = seed * 1103515245 + 12345) >> 16;
}

// Lines of text boxes, slightly skewed as a scanner feeds paper.
Pix* MakeTextPage(uint32_t seed)
{
    Pix* pix = pixCreate(kWidth, kHeight, 1);
    for (int line = 0; line < 90; ++line) {
        int x = 200;
        while (x < kWidth - 300) {
            const int width = 30 + int(Next(seed) % 140);
            BOX* box = boxCreate(x, 300 + line * 35 + x / 80, width, 18 + int(Next(seed) % 6));
            pixSetInRectArbitrary(pix, box, 1);
            boxDestroy(&box);
            x += width + 20 + int(Next(seed) % 20);
        }
    }
    pixSetResolution(pix, 300, 300);
    return pix;
}

// A colour page: a tinted background, coloured blocks and the text of a text page.
Pix* MakeColourPage(uint32_t seed)
{
    Pix* text = MakeTextPage(seed);
    Pix* pix = pixCreate(kWidth, kHeight, 32);
    pixSetAllArbitrary(pix, 0xf4f0e400);
    for (int i = 0; i < 12; ++i) {
        BOX* box = boxCreate(int(Next(seed) % (kWidth - 600)), int(Next(seed) % (kHeight - 400)), 500, 300);
        pixSetInRectArbitrary(pix, box, (Next(seed) & 0xffffff) << 8);
        boxDestroy(&box);
    }
    pixPaintThroughMask(pix, text, 0, 0, 0x20202000);
    pixDestroy(&text);
    pixSetResolution(pix, 300, 300);
    return pix;
}

// Decodes every file in full with libtiff or libjpeg alone, one after the other in this thread: the least that
// reading every byte of the pages costs.
void DecodeAlone(const QStringList& files)
{
    std::vector<uint8_t> buffer;
    for (const QString& path : files) {
        const QByteArray name = QFile::encodeName(path);
        if (path.endsWith(u".jpg"_s)) {
            FILE* file = std::fopen(name.constData(), "rb");
            if (!file)
                Fail("cannot open a JPEG file");
            jpeg_decompress_struct info{};
            jpeg_error_mgr errors{};
            info.err = jpeg_std_error(&errors);
            jpeg_create_decompress(&info);
            jpeg_stdio_src(&info, file);
            jpeg_read_header(&info, TRUE);
            jpeg_start_decompress(&info);
            buffer.resize(size_t(info.output_width) * size_t(info.output_components));
            JSAMPROW row = buffer.data();
            while (info.output_scanline < info.output_height)
                jpeg_read_scanlines(&info, &row, 1);
            jpeg_finish_decompress(&info);
            jpeg_destroy_decompress(&info);
            std::fclose(file);
        } else {
            TIFF* tiff = TIFFOpen(name.constData(), "r");
            if (!tiff)
                Fail("cannot open a TIFF file");
            buffer.resize(size_t(TIFFStripSize(tiff)));
            for (uint32_t strip = 0; strip < TIFFNumberOfStrips(tiff); ++strip)
                if (TIFFReadEncodedStrip(tiff, strip, buffer.data(), tmsize_t(buffer.size())) < 0)
                    Fail("cannot decode a TIFF file");
            TIFFClose(tiff);
        }
    }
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

    // A few distinct pages of each kind, copied to 500 files named as a scanner names them.
    const QString folder = home.filePath(u"scans"_s);
    QDir().mkpath(folder);
    QStringList distinct;
    for (int i = 0; i < kDistinctPages; ++i) {
        for (const RealisticScans::TKind kind :
             {RealisticScans::TextG4, RealisticScans::GrayJpeg, RealisticScans::ColourJpeg}) {
            const QString page = home.filePath(
                u"page%1-%2.%3"_s.arg(int(kind)).arg(i).arg(QString::fromLatin1(RealisticScans::Extension(kind))));
            RealisticScans::WritePage(kind, 100u + uint32_t(i) * 7u + uint32_t(kind), page);
            distinct << page;
        }
    }
    qint64 kindBytes[3] = {};
    for (const QString& page : distinct)
        kindBytes[QFileInfo(page).fileName().mid(4, 1).toInt()] += QFileInfo(page).size();
    std::printf("pages of %.0f KB (G4 text), %.0f KB (gray JPEG), %.0f KB (colour JPEG) on average\n",
                double(kindBytes[0]) / kDistinctPages / 1024, double(kindBytes[1]) / kDistinctPages / 1024,
                double(kindBytes[2]) / kDistinctPages / 1024);
    qint64 bytes = 0;
    for (int i = 0; i < kFiles; ++i) {
        const QString source = distinct[i % distinct.size()];
        const QString target = folder + u"/scan%1.%2"_s.arg(i + 1).arg(QFileInfo(source).suffix());
        if (!QFile::copy(source, target))
            Fail("cannot prepare the scan folder");
        bytes += QFileInfo(target).size();
    }
    std::printf("%d files of %.1f MB in all: %d kinds of A4 pages at 300 dpi (G4 text, gray JPEG, colour JPEG)\n",
                kFiles, double(bytes) / 1e6, 3);
    // Skewed text and colour pages for the deskew row.
    QStringList skewedPages;
    for (int i = 0; i < kDistinctPages; ++i) {
        Pix* text = MakeTextPage(100u + uint32_t(i));
        const QString tiff = home.filePath(u"text%1.tif"_s.arg(i));
        if (pixWriteTiff(QFile::encodeName(tiff).constData(), text, IFF_TIFF_G4, "w") != 0)
            Fail("cannot write a TIFF page");
        pixDestroy(&text);
        Pix* colour = MakeColourPage(200u + uint32_t(i));
        const QString jpeg = home.filePath(u"colour%1.jpg"_s.arg(i));
        if (pixWriteJpeg(QFile::encodeName(jpeg).constData(), colour, 85, 0) != 0)
            Fail("cannot write a JPEG page");
        pixDestroy(&colour);
        skewedPages << tiff << jpeg;
    }

    CArray<CUnicodeString> masks;
    CArray<CUnicodeString> files;
    GetReadableFileMasks(masks);
    ListImageFiles(files, folder, masks);
    RemoveUnreadableFiles(files);
    SortImageFiles(files);
    if (files.GetSize() != kFiles)
        Fail("the folder does not list every file");

    CSeparationOptions separation;
    separation.BatchSeparationType = BatchSeparation::EveryNPages;
    separation.PagesInBatchCount = 10;

    // Each run imports into a fresh workspace in an empty application-data folder; the files of the run
    // before are removed (and what was written is put on the disk) without timing, as for the copy.
    const auto emptyDataFolder = [] {
        QDir(GetApplicationDataPath()).removeRecursively();
        FileSystem::CreateFolder(GetApplicationDataPath());
        ::sync();
    };
    const auto addFiles = [](CWorkspace& workspace, const CSeparationOptions& options, bool deskew,
                             const CArray<CUnicodeString>& files, bool move, int32_t batches) {
        CImageProcessingOptions processing;
        processing.Deskew = deskew;
        processing.DeskewBySeparators = deskew;
        processing.DeskewBySquares = deskew;
        CImageAdder adder(&workspace, options, processing, nullptr, ImageAdderMode::Append, {});
        adder.AddFiles(files, move);
        if (adder.GetPageReferences().GetSize() != files.GetSize() || workspace.GetBatchCount() != batches)
            Fail("the import did not add every page");
        adder.ReleaseHeldItems();
    };
    // The barcodes of the documents it made, in order.
    const auto importWith = [&](const CSeparationOptions& options, bool deskew, const CArray<CUnicodeString>& files,
                                bool move, int32_t batches) {
        CWorkspace workspace(nullptr);
        workspace.Open();
        addFiles(workspace, options, deskew, files, move, batches);
        QStringList barcodes;
        const CBatch* batch = CheckedCast<CBatch>(workspace.Last());
        for (const CDocument* document = batch->GetFirstDocument(); document;
             document = batch->GetNextDocument(const_cast<CDocument*>(document)))
            barcodes << document->GetBarcode();
        return barcodes;
    };
    const auto import = [&](bool deskew, const CArray<CUnicodeString>& files, bool move) {
        importWith(separation, deskew, files, move, kFiles / 10);
    };
    // With "profile", three imports of the files alone, for a profiler.
    if (argc > 1 && std::strcmp(argv[1], "profile") == 0) {
        for (int run = 0; run < 3; ++run) {
            emptyDataFolder();
            std::printf("import: %.0f ms\n", BestMilliseconds([&] { import(false, files, false); }, 1));
        }
        return 0;
    }

    // The same files moved out of a hot folder: the workspace is saved after each group of files and each
    // file is removed once its page is saved. Filling the folder is not timed.
    const QString hot = home.filePath(u"hot"_s);
    const auto timeMoved = [&] {
        QDir().mkpath(hot);
        CArray<CUnicodeString> hotFiles;
        for (const CUnicodeString& path : files) {
            hotFiles.Add(hot + u'/' + FileSystem::GetFileName(path));
            CopyFileKeepWritable(hotFiles[hotFiles.GetSize() - 1], path);
        }
        emptyDataFolder();
        const double milliseconds = BestMilliseconds([&] { import(false, hotFiles, true); }, 1);
        if (!QDir(hot).isEmpty())
            Fail("the moved import left files in the folder");
        return milliseconds;
    };
    const QString copies = home.filePath(u"copies"_s);
    QStringList copied;
    for (const CUnicodeString& path : files)
        copied << path;
    const auto timeCopy = [&] {
        QDir(copies).removeRecursively();
        QDir().mkpath(copies);
        ::sync();
        return BestMilliseconds([&] { CopyAndSync(copied, copies); }, 1);
    };
    const auto timePlain = [&] {
        emptyDataFolder();
        return BestMilliseconds([&] { import(false, files, false); }, 1);
    };
    // The resident memory around imports into an open workspace, the first while the start's reserve of the
    // heap is still held: the import's objects are gone when it returns, its pages stay in the workspace.
    const CResidentSpan importMemory = MostKeptOf(kMemoryRounds, [&] {
        emptyDataFolder();
        CWorkspace workspace(nullptr);
        workspace.Open();
        return MeasureResident([&] { addFiles(workspace, separation, false, files, false, kFiles / 10); });
    });

    const auto timeDecodeAlone = [&] { return BestMilliseconds([&] { DecodeAlone(copied); }, 1); };
    emptyDataFolder();
    DecodeCount::Reset();
    import(false, files, false);
    const double decodesPerPage = double(DecodeCount::Get()) / kFiles;

    const std::vector<CTimeSpread> times = AlternatingRounds(5, {timePlain, timeCopy, timeMoved, timeDecodeAlone});
    emptyDataFolder();
    const double deskewed = BestMilliseconds([&] { import(true, files, false); }, 1);

    PrintResidentRow("import of 500 files", importMemory, kMemoryRounds, kMostKeptMegabytes);
    PrintPairedSpreads("import without deskew", times[0], "cp + sync -f of the same files", times[1], 1, "ms", 3.0);
    PrintPairedSpreads("import without deskew", times[0], "libtiff or libjpeg alone decoding each file in one thread",
                       times[3], 1, "ms", 0);
    std::printf("decodes per page in the import: %.2f (goal: 1)\n", decodesPerPage);
    std::printf("import without deskew, files moved (saved by groups): %s ms\n", SpreadText(times[2], 1, 1).c_str());
    std::printf("pages per second (medians): import %.1f, files moved %.1f; with deskew (one run): %.1f\n",
                kFiles * 1000.0 / times[0].Median(), kFiles * 1000.0 / times[2].Median(), kFiles * 1000.0 / deskewed);

    // The skewed pages, one file each, imported with deskew on; Leptonica finds the skew of each page from
    // its text and turns it as the import does, and writes it as the import keeps it (TIFF, G4 or ZIP).
    CArray<CUnicodeString> skewed;
    for (const QString& path : skewedPages)
        skewed.Add(path);
    const QByteArray written = QFile::encodeName(home.filePath(u"leptonica.tif"_s));
    const auto leptonicaDeskew = [&] {
        for (const CUnicodeString& path : skewed) {
            Pix* pix = pixRead(QFile::encodeName(path).constData());
            const bool binary = pixGetDepth(pix) == 1;
            Pix* blackWhite = binary ? pixClone(pix) : pixConvertTo1(pix, 128);
            l_float32 angle = 0, confidence = 0;
            pixFindSkew(blackWhite, &angle, &confidence);
            Pix* straight = pixRotate(pix, angle * float(M_PI / 180), binary ? L_ROTATE_SHEAR : L_ROTATE_AREA_MAP,
                                      L_BRING_IN_WHITE, 0, 0);
            pixWriteTiff(written.constData(), straight, binary ? IFF_TIFF_G4 : IFF_TIFF_ZIP, "w");
            pixDestroy(&straight);
            pixDestroy(&blackWhite);
            pixDestroy(&pix);
        }
    };
    const std::vector<CTimeSpread> deskew =
        AlternatingRounds(3, {[&] {
                                  emptyDataFolder();
                                  return BestMilliseconds([&] { importWith(separation, true, skewed, false, 1); }, 1);
                              },
                              [&] { return BestMilliseconds(leptonicaDeskew, 1); }});
    PrintPairedSpreads("import with deskew", deskew[0], "Leptonica read, find skew, turn, write", deskew[1],
                       skewed.GetSize(), "ms per page", 2.0);

    // Ten black-and-white pages, every other one a separator sheet with its own value, imported into
    // documents separated by Code 128 sheets; Leptonica reads each file and zbar alone searches it.
    CArray<CUnicodeString> sheets;
    QStringList values;
    for (int i = 0; i < 10; ++i) {
        const QString path = home.filePath(u"sheets/sheet%1.tif"_s.arg(i + 1));
        QDir().mkpath(QFileInfo(path).path());
        Pix* page = nullptr;
        if (i % 2 == 0) {
            values << u"SEP-%1"_s.arg(i / 2 + 1, 4, 10, QChar(u'0'));
            page = MakeSeparatorSheet(values.last().toStdString(), unsigned(i)).release();
        } else {
            page = MakeTextPage(300u + uint32_t(i));
        }
        if (pixWriteTiff(QFile::encodeName(path).constData(), page, IFF_TIFF_G4, "w") != 0)
            Fail("cannot write a TIFF page");
        pixDestroy(&page);
        sheets.Add(path);
    }
    CSeparationOptions byBarcode;
    byBarcode.DocSeparationType = DocSeparation::Event;
    byBarcode.DocSeparationEvent = DocSeparationOn::Local;
    byBarcode.BarcodeType = VexaBarcodes::BT_Code128;
    byBarcode.BarcodeValue = u"SEP*"_s;
    QStringList ours, theirs;
    const auto zbarAlone = [&] {
        theirs.clear();
        for (const CUnicodeString& path : sheets) {
            Pix* pix = pixRead(QFile::encodeName(path).constData());
            if (const std::string value = ReadCode128WithZBarAlone(pix); !value.empty())
                theirs << QString::fromStdString(value);
            pixDestroy(&pix);
        }
    };
    const auto timeSheetsImport = [&](const CSeparationOptions& options, QStringList& documents) {
        emptyDataFolder();
        return BestMilliseconds([&] { documents = importWith(options, false, sheets, false, 1); }, 1);
    };
    QStringList unseparated;
    emptyDataFolder();
    DecodeCount::Reset();
    importWith(byBarcode, false, sheets, false, 1);
    const double separatedDecodesPerPage = double(DecodeCount::Get()) / sheets.GetSize();
    const std::vector<CTimeSpread> separated =
        AlternatingRounds(7, {[&] { return timeSheetsImport(byBarcode, ours); },
                              [&] { return timeSheetsImport(CSeparationOptions(), unseparated); },
                              [&] { return BestMilliseconds(zbarAlone, 1); }});
    if (ours != values || theirs != values)
        std::printf("separation: the import made documents \"%s\", zbar read \"%s\"\n", qPrintable(ours.join(u',')),
                    qPrintable(theirs.join(u',')));
    const double pages = sheets.GetSize();
    std::printf("import of %d pages separated by barcode: %s ms per page; the same import without separation: %s ms "
                "per page; ratio of the medians %.2f\n",
                int(pages), SpreadText(separated[0], pages).c_str(), SpreadText(separated[1], pages).c_str(),
                separated[0].Median() / separated[1].Median());
    const double cost = (separated[0].Median() - separated[1].Median()) / pages;
    const double alone = separated[2].Median() / pages;
    std::printf("separation's cost (difference of the medians): %.3f ms per page; Leptonica read and zbar search "
                "alone: %s ms per page; ratio %.2f (goal <= 2.00: %s) [%zu rounds]\n",
                cost, SpreadText(separated[2], pages).c_str(), cost / alone, cost / alone <= 2.0 ? "met" : "missed",
                separated[0].Runs.size());
    std::printf("decodes per page in the import separated by barcode: %.2f (goal: 1)\n", separatedDecodesPerPage);
    return 0;
}
