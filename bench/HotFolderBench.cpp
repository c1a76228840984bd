// Imports a hot folder of single-page A4 black-and-white TIFF files (G4, 300 dots per inch) through the
// image adder with the files moved, as the hot folder does: a batch every 10 pages, the workspace saved
// after each group of files and each file removed once its page is saved. Runs at 1,000, 4,000 and 16,000
// files and copies the same files with cp in the same run. Prints per page: the import (the files become
// the pages' files by a hard link), the same import of files that must be copied (each has a second name
// elsewhere), cp, and cp with each copy put on the disk (fdatasync of the file and of its folder); the
// ratios of the import to cp (goal: within 3 times) and of the copying import to cp, and the ratio of the
// import's time per page at 16,000 to that at 1,000 files (goal: flat, at most 1.5).

#include "A4TextPage.h"
#include "BenchHome.h"
#include "BenchServices.h"
#include "BenchSupport.h"
#include "BestTime.h"
#include "ImagesImport/ImageAdder.h"
#include "Platform/Forms/FormsClasses.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Objects/FileSystem.h"
#include "Shared/AppFolders.h"
#include "Shared/SharedDefs.h"
#include "Workspace/PageImageLibrary.h"
#include "Workspace/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{
constexpr int kSizes[] = {1000, 4000, 16000};
constexpr int kDistinctPages = 8;

void SyncPath(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0 || ::fdatasync(fd) < 0)
        Fail("cannot sync a copy");
    ::close(fd);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const CBenchServices programServices;
    const CBenchHome home;
    Image::RegisterImageClasses();
    FormAnalyzer::RegisterFormsClasses();

    const CPtr<Image::IImageServices> services = PageImageLibrary::ImageServices();
    const CPtr<Image::IImageFileFormat> format = services->GetExtensionsManager()->GetFileFormatByCode(Image::FF_Tiff);
    const CPtr<Image::IImageSaveParams> params = PageImageLibrary::SaveParams(*services, Image::FF_Tiff, 4);
    QStringList distinct;
    for (uint32_t seed = 1; seed <= kDistinctPages; ++seed) {
        distinct << home.filePath(u"page%1.tif"_s.arg(seed));
        format->CreatePageWriter(distinct.last())->Write(*MakeA4TextPage(seed, "Pellary scanning workstation: pages from a hot folder"), *params);
    }

    CSeparationOptions separation;
    separation.BatchSeparationType = BatchSeparation::EveryNPages;
    separation.PagesInBatchCount = 10;

    std::printf("%-8s %14s %14s %10s %16s %10s %12s\n", "files", "import ms/page", "copying ms/pg", "cp ms/page",
                "cp+sync ms/page", "import/cp", "copying/cp");
    double perPage[std::size(kSizes)] = {};
    for (size_t size = 0; size < std::size(kSizes); ++size) {
        const int count = kSizes[size];
        // The files, filled in without timing: copies of the distinct pages under the names a scanner gives.
        const QString sources = home.filePath(u"sources"_s);
        QDir(sources).removeRecursively();
        QStringList files;
        for (int i = 0; i < count; ++i)
            files << sources + u"/scan%1.tif"_s.arg(i + 1, 5, 10, QChar(u'0'));

        const QString hot = home.filePath(u"hot"_s);
        const QString otherNames = home.filePath(u"other-names"_s);
        // Fills the hot folder with the files (and, for a copying import, a second name of each elsewhere)
        // and empties the application-data folder, without timing; then times the import.
        const auto timeImport = [&](bool secondNames) {
            QDir(hot).removeRecursively();
            QDir(otherNames).removeRecursively();
            QDir().mkpath(sources);
            for (int i = 0; i < count; ++i) {
                if (!QFile::copy(distinct[i % kDistinctPages], files[i]))
                    Fail("cannot prepare the files");
            }
            if (!QDir().rename(sources, hot))
                Fail("cannot fill the hot folder");
            CArray<CUnicodeString> hotFiles;
            QDir().mkpath(otherNames);
            for (const QString& file : files) {
                hotFiles.Add(hot + u'/' + FileSystem::GetFileName(file));
                if (secondNames && ::link(QFile::encodeName(hotFiles[hotFiles.GetSize() - 1]).constData(),
                                          QFile::encodeName(otherNames + u'/' + FileSystem::GetFileName(file)).constData()) != 0)
                    Fail("cannot give the files a second name");
            }
            QDir(GetApplicationDataPath()).removeRecursively();
            FileSystem::CreateFolder(GetApplicationDataPath());
            ::sync();
            const double milliseconds = BestMilliseconds(
                [&] {
                    CWorkspace workspace(nullptr);
                    workspace.Open();
                    CImageAdder adder(&workspace, separation, {}, nullptr, ImageAdderMode::Append, {});
                    adder.AddFiles(hotFiles, true);
                    if (adder.GetPageReferences().GetSize() != count)
                        Fail("the import did not add every page");
                    adder.ReleaseHeldItems();
                },
                1);
            if (!QDir(hot).isEmpty())
                Fail("the import left files in the hot folder");
            return milliseconds;
        };
        const double import = timeImport(false);
        const double copyingImport = timeImport(true);
        QDir(otherNames).removeRecursively();

        // The same files again, copied by cp into an empty folder, then copied with each copy synced.
        QDir().mkpath(sources);
        for (int i = 0; i < count; ++i)
            QFile::copy(distinct[i % kDistinctPages], files[i]);
        const QString copies = home.filePath(u"copies"_s);
        ::sync();
        QDir().mkpath(copies);
        const double copy = BestMilliseconds(
            [&] {
                if (QProcess::execute(u"cp"_s, QStringList{u"--"_s} + files + QStringList{copies}) != 0)
                    Fail("cp failed");
            },
            1);
        QDir(copies).removeRecursively();
        ::sync();
        QDir().mkpath(copies);
        const double copySynced = BestMilliseconds(
            [&] {
                for (const QString& file : files) {
                    const QString target = copies + u'/' + FileSystem::GetFileName(file);
                    if (!QFile::copy(file, target))
                        Fail("cannot copy");
                    SyncPath(target, 0);
                    SyncPath(copies, O_DIRECTORY);
                }
            },
            1);
        QDir(copies).removeRecursively();
        QDir(sources).removeRecursively();

        perPage[size] = import / count;
        std::printf("%-8d %14.3f %14.3f %10.3f %16.3f %10.2f %12.2f\n", count, import / count, copyingImport / count,
                    copy / count, copySynced / count, import / copy, copyingImport / copy);
    }
    std::printf("import time per page at 16,000 / at 1,000 files: %.2f (goal: at most 1.50)\n",
                perPage[std::size(kSizes) - 1] / perPage[0]);
    std::printf("goal: import within 3.00 times cp of the same files\n");
    return 0;
}
