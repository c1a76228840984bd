// Imports a folder of 500 single-page A4 files at 300 dots per inch (half TIFF G4 text pages, half JPEG
// colour pages) through the image adder into a batch type that starts a batch every 10 pages, once with
// deskew off and once with it on, and copies the same files to a folder for comparison. Prints the copy
// time, the ratio of the import without deskew to the copy (goal: within 3), the pages per second of the
// import from a hot folder whose files are moved, and the pages per second of both imports last.

#include "BenchHome.h"
#include "BenchServices.h"
#include "BenchSupport.h"
#include "BestTime.h"
#include "ImagesImport/ImageAdder.h"
#include "ImagesImport/ImageFiles.h"
#include "Platform/Forms/FormsClasses.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Objects/FileSystem.h"
#include "Shared/AppFolders.h"
#include "Shared/SharedDefs.h"
#include "Shared/WorkspaceFiles.h"
#include "Workspace/Workspace.h"

#include <leptonica/allheaders.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const CBenchServices programServices;
    const CBenchHome home;
    Image::RegisterImageClasses();
    FormAnalyzer::RegisterFormsClasses();

    // A few distinct pages, copied to 500 files named as a scanner names them.
    const QString folder = home.filePath(u"scans"_s);
    QDir().mkpath(folder);
    QStringList distinct;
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
        distinct << tiff << jpeg;
    }
    for (int i = 0; i < kFiles; ++i) {
        const QString source = distinct[i % distinct.size()];
        const QString target = folder + u"/scan%1.%2"_s.arg(i + 1).arg(source.endsWith(u".tif"_s) ? u"tif"_s : u"jpg"_s);
        if (!QFile::copy(source, target))
            Fail("cannot prepare the scan folder");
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

    // Each run imports into a fresh workspace in an empty application-data folder.
    const auto import = [&](bool deskew, const CArray<CUnicodeString>& files, bool move) {
        QDir(GetApplicationDataPath()).removeRecursively();
        FileSystem::CreateFolder(GetApplicationDataPath());
        CWorkspace workspace(nullptr);
        workspace.Open();
        CImageProcessingOptions processing;
        processing.Deskew = deskew;
        processing.DeskewBySeparators = deskew;
        processing.DeskewBySquares = deskew;
        CImageAdder adder(&workspace, separation, processing, nullptr, ImageAdderMode::Append, {});
        adder.AddFiles(files, move);
        if (adder.GetPageReferences().GetSize() != kFiles || workspace.GetBatchCount() != kFiles / 10)
            Fail("the import did not add every page");
        adder.ReleaseHeldItems();
    };

    const QString copies = home.filePath(u"copies"_s);
    const double copy = BestMilliseconds(
        [&] {
            QDir(copies).removeRecursively();
            QDir().mkpath(copies);
            for (const CUnicodeString& path : files)
                CopyFileKeepWritable(copies + u'/' + FileSystem::GetFileName(path), path);
        },
        3);
    const double plain = BestMilliseconds([&] { import(false, files, false); }, 3);
    const double deskewed = BestMilliseconds([&] { import(true, files, false); }, 1);

    // The same files moved out of a hot folder: the workspace is saved after every page and each file is
    // removed once its page is saved. Filling the folder is not timed.
    const QString hot = home.filePath(u"hot"_s);
    double moved = 1e300;
    for (int run = 0; run < 3; ++run) {
        QDir().mkpath(hot);
        CArray<CUnicodeString> hotFiles;
        for (const CUnicodeString& path : files) {
            hotFiles.Add(hot + u'/' + FileSystem::GetFileName(path));
            CopyFileKeepWritable(hotFiles[hotFiles.GetSize() - 1], path);
        }
        moved = std::min(moved, BestMilliseconds([&] { import(false, hotFiles, true); }, 1));
        if (!QDir(hot).isEmpty())
            Fail("the moved import left files in the folder");
    }

    std::printf("copy of the %d files: %.0f ms\n", kFiles, copy);
    std::printf("ratio import without deskew / copy: %.2f (goal 3.00)\n", plain / copy);
    std::printf("import without deskew, files moved (saved after every page): %.1f pages/s\n",
                kFiles * 1000.0 / moved);
    std::printf("import without deskew: %.1f pages/s, with deskew: %.1f pages/s\n", kFiles * 1000.0 / plain,
                kFiles * 1000.0 / deskewed);
    return 0;
}
