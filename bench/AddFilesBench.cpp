// Times adding image files as pages of a batch, as the main window's command does (the pages' files and the
// workspace file are put on the disk by its save), with no event scripts: 1,000 single-page A4
// black-and-white TIFF files at 300 dots per inch in G4 and one multi-page TIFF file of 200 such pages. Its
// peer does the same work with the same durability: cp of the same files into an empty folder followed by
// one `sync -f` over them. The two take turns over several rounds; prints the median and range of each, the
// ratio of the medians and its goal (within 3 times the copy). Then it imports 4,000,
// 16,000 and 32,000 small one-page files through the image adder, each file its own document and each page
// selected as it is added, and prints the time per file at each count and the ratio between the largest
// and the smallest (goal: flat, 1.5 at most). The pages per second follow the first part. With "pages" or "documents"
// it runs only the first or only the second part, to compare builds or for a profiler.

#include "A4TextPage.h"
#include "BenchHome.h"
#include "BenchServices.h"
#include "BenchSupport.h"
#include "BestTime.h"
#include "ImagesImport/ImageAdder.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Objects/FileSystem.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SharedDefs.h"
#include "SmallG4Page.h"
#include "Workspace/BatchTypes/SeparationOptions.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Page.h"
#include "Workspace/PageImages/PageImageLibrary.h"
#include "Workspace/Workspace.h"

#include <leptonica/allheaders.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{
constexpr int kSingleFiles = 1000;
constexpr int kMultiPages = 200;
constexpr int kRounds = 5;
constexpr int kRepeats = 3;

void WritePages(Image::IImageServices& services, const QString& path, const QList<CPtr<Image::IImage>>& pages)
{
    const CPtr<Image::IImageFileFormat> format = services.GetExtensionsManager()->GetFileFormatByCode(Image::FF_Tiff);
    const CPtr<Image::IImageSaveParams> params = PageImageLibrary::SaveParams(services, Image::FF_Tiff, 4);
    const CPtr<Image::IPageWriter> writer = format->CreatePageWriter(path);
    for (const CPtr<Image::IImage>& page : pages)
        writer->Write(*page, *params);
}

constexpr int kDocumentFileCounts[] = {4000, 16000, 32000};

// Milliseconds per file for importing the first count files through the image adder into a fresh
// workspace, a new document for every file and every page selected as it is added, as the import dialog
// does; the best of kRepeats runs.
double DocumentPerFile(const CArray<CUnicodeString>& allFiles, int count, const QString& home)
{
    CArray<CUnicodeString> files;
    for (int i = 0; i < count; ++i)
        files.Add(allFiles[i]);
    CSeparationOptions separation;
    separation.DocSeparationType = DocSeparation::EveryNPages;
    separation.PagesInDocCount = 1;
    double best = 1e300;
    for (int run = 0; run < kRepeats; ++run) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(QDir(home).filePath(u"documents%1"_s.arg(run))));
        FileSystem::CreateFolder(GetApplicationDataPath());
        {
            CWorkspace workspace(nullptr);
            workspace.Open();
            CImageAdder adder(&workspace, separation, CImageProcessingOptions(), nullptr, ImageAdderMode::Append, {});
            best = std::min(best, BestMilliseconds([&] { adder.AddFiles(files, false); }, 1));
            CBatch* batch = workspace.GetActiveBatch();
            if (!batch || batch->GetDocumentCount() != count || batch->GetPageCount() != count ||
                workspace.GetSelectionCount() != 1 || !batch->GetLastPage()->IsSelected())
                Fail("the import did not make a document for every file with its last page selected");
            adder.ReleaseHeldItems();
        }
        QDir(GetApplicationDataPath()).removeRecursively();
    }
    return best / count;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const CBenchServices programServices;
    const CBenchHome home;
    Image::RegisterImageClasses();

    // The files to add: distinct pages for the first few files, copies of them for the rest.
    const QString sources = QDir(home.path()).filePath(u"sources"_s);
    QDir().mkpath(sources);
    const CPtr<Image::IImageServices> services = PageImageLibrary::ImageServices();
    QList<CPtr<Image::IImage>> pages;
    for (uint32_t seed = 1; seed <= 8; ++seed)
        pages << MakeA4TextPage(seed, "Pellary scanning workstation: pages added from files");
    QStringList files;
    for (int i = 0; i < kSingleFiles; ++i) {
        const QString path = QDir(sources).filePath(u"scan%1.tif"_s.arg(i, 4, 10, QChar(u'0')));
        if (i < pages.size())
            WritePages(*services, path, {pages[i]});
        else
            QFile::copy(files[i % pages.size()], path);
        files << path;
    }
    QList<CPtr<Image::IImage>> multi;
    for (int i = 0; i < kMultiPages; ++i)
        multi << pages[i % pages.size()];
    const QString multiPath = QDir(sources).filePath(u"bundle.tif"_s);
    WritePages(*services, multiPath, multi);
    files << multiPath;
    pages.clear();
    multi.clear();

    qint64 bytes = 0;
    for (const QString& file : files)
        bytes += QFileInfo(file).size();

    CArray<CUnicodeString> list;
    for (const QString& file : files)
        list.Add(file);
    // Each run adds into a fresh application-data folder and copies into a fresh folder; making and
    // emptying the folders, and putting what the run before wrote on the disk, are not timed.
    int32_t added = 0;
    const auto timeAdd = [&] {
        QDir(GetApplicationDataPath()).removeRecursively();
        FileSystem::CreateFolder(GetApplicationDataPath());
        CWorkspace workspace(nullptr);
        workspace.Open();
        CBatch* batch = workspace.AddBatch(nullptr, workspace.AllocateBatchItemID(), {}, -1, false, {}, nullptr,
                                           u"Bench"_s, {}, nullptr, nullptr, false);
        workspace.Save();
        ::sync();
        const double milliseconds = BestMilliseconds([&] { workspace.AddImageFiles(list, batch, true); }, 1);
        added = batch->GetPageCount();
        return milliseconds;
    };
    const QString copies = QDir(home.path()).filePath(u"copies"_s);
    const auto timeCopy = [&] {
        QDir(copies).removeRecursively();
        QDir().mkpath(copies);
        ::sync();
        return BestMilliseconds([&] { CopyAndSync(files, copies); }, 1);
    };
    const int32_t expected = kSingleFiles + kMultiPages;
    if (only != u"documents"_s) {
        const std::vector<CTimeSpread> times = AlternatingRounds(kRounds, {timeAdd, timeCopy});
        QDir(GetApplicationDataPath()).removeRecursively();
        QDir(copies).removeRecursively();
        std::printf("files: %lld (%.1f MB), pages added: %d of %d\n", static_cast<long long>(files.size()),
                    double(bytes) / 1e6, added, expected);
        PrintPairedSpreads("add files as pages, saved durably", times[0], "cp + sync -f of the same files", times[1], 1,
                           "ms", 3.0);
        std::printf("pages per second (median): %.0f\n", added * 1000.0 / times[0].Median());
    }
    if (only == u"pages"_s)
        return added == expected ? 0 : 1;

    // Copies of one small page; the import is timed without the making of the files.
    const QString smallFolder = QDir(home.path()).filePath(u"small"_s);
    QDir().mkpath(smallFolder);
    const QString smallPage = QDir(smallFolder).filePath(u"page.tif"_s);
    WriteSmallG4Page(smallPage);
    CArray<CUnicodeString> smallFiles;
    for (int i = 0; i < kDocumentFileCounts[std::size(kDocumentFileCounts) - 1]; ++i) {
        const QString path = QDir(smallFolder).filePath(u"file%1.tif"_s.arg(i, 5, 10, QChar(u'0')));
        QFile::copy(smallPage, path);
        smallFiles.Add(path);
    }
    double perFile[std::size(kDocumentFileCounts)] = {};
    for (size_t i = 0; i < std::size(kDocumentFileCounts); ++i) {
        perFile[i] = DocumentPerFile(smallFiles, kDocumentFileCounts[i], home.path());
        std::printf("one-page files, each its own document and selected: %d files, %.3f ms per file\n",
                    kDocumentFileCounts[i], perFile[i]);
    }
    QDir(smallFolder).removeRecursively();
    std::printf("ratio of the time per file at %d to %d files: %.2f (goal: at most 1.5)\n",
                kDocumentFileCounts[std::size(kDocumentFileCounts) - 1], kDocumentFileCounts[0],
                perFile[std::size(kDocumentFileCounts) - 1] / perFile[0]);
    return only == u"documents"_s || added == expected ? 0 : 1;
}
