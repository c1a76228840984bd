// Scans the 10 sheets of the feeder of SANE's test device at 300 dpi in grey into a batch through the scan
// support, as the operator's scan command does, and compares it with scanimage --batch scanning the same
// sheets with the same SANE configuration. Both write each sheet as an uncompressed 8-bit grey TIFF file of
// the same size, which the benchmark checks. The workstation puts every page it reports saved on the disk
// (page files, their folders, the workspace's journal); scanimage syncs nothing, so its peer with the same
// durability is scanimage followed by one `sync -f` over its folder. Two figures, each over several rounds
// in which the workstation and scanimage take turns, every run starting with an empty folder and a synced
// disk:
// - the scan alone: the scan command of a started workstation (its scanner manager already started), from
//   the command to the last page saved, against scanimage from its first "Scanning page" line to its end;
// - the whole process: this program started again to open a new workspace, scan and close it, against
//   scanimage from its start to its end.
// Prints per figure the median and range of each side, with and without the sync for scanimage, and the
// ratio of the medians. Goal: the workstation within 1.3 times scanimage with the same durability.

#include "BenchHome.h"
#include "BenchServices.h"
#include "BenchSupport.h"
#include "BestTime.h"
#include "ImagesImport/ImageAdder.h"
#include "ImagesImport/PageProcessCallback.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Scanner/ScanSettings.h"
#include "Platform/Scanner/ScannerClasses.h"
#include "ScanSupport/FakeScanSupportShell.h"
#include "ScanSupport/IScanDialog.h"
#include "ScanSupport/ScanSupport.h"
#include "ScanSupport/ScanSupportShell.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SharedDefs.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{
constexpr int kSheets = 10;
constexpr int kResolution = 300;
constexpr int kRounds = 7;
constexpr double kGoal = 1.3;
const QString kDevice = u"Noname frontend-tester"_s;
// The argument that makes this program the workstation of the whole-process figure.
constexpr char kWholeProcessArgument[] = "--scan-as-a-process";

class CProgress : public IPageProcessCallback
{
public:
    void ShowProgress(int32_t, int32_t) override {}
    void ShowText(const CUnicodeString&) override {}
    void Hide() override {}
    void ShowNote(const CUnicodeString&) override {}
    int32_t AskOnError(const CUnicodeString& text) override
    {
        std::fprintf(stderr, "page failed: %s\n", qPrintable(text));
        ++failures;
        return 3;
    }
    void PumpMessages() override { QCoreApplication::processEvents(); }

    int failures = 0;
};

int32_t PageCount(const CWorkspace& workspace)
{
    int32_t pages = 0;
    for (CWorkspaceItem* batch = workspace.First(); batch; batch = batch->Next())
        pages += static_cast<CBatch*>(batch)->GetPageCount();
    return pages;
}

// The batch type that scans the test device's feeder with the settings of profile 0.
void UseScannerBatchType(CWorkspace& workspace)
{
    auto* batchType = new CBatchType;
    batchType->UID = u"{bench}"_s;
    batchType->Name = u"Scans"_s;
    batchType->ScanSource.SourceType = ScanSourceType::Twain;
    batchType->ScanSource.SourceName = kDevice;
    batchType->ScanSource.ScanID = 0;
    batchType->ScanSource.ScanUIType = ScanUI::Qantivo;
    workspace.BatchTypes.Add(batchType, true);
    workspace.SetCurrentBatchTypeUID(batchType->UID);
}

// Profile 0 of the program's folders as the environment names them now.
void WriteScanProfile()
{
    Imbrel::CScanSourceSettings settings;
    settings.SetResolution(kResolution);
    settings.SetColourMode(Imbrel::CM_Grey);
    settings.SetCompression(Imbrel::CO_None);
    settings.SetPaperSizeCode(Imbrel::PS_Maximum);
    settings.SetPaperSource(Imbrel::PSRC_Feeder);
    CFakeScanSupportShell shell;
    CScanSupport(&shell).SaveScanSettings(0, &settings);
}

// One scan of the feeder into the workspace with a scan support whose scanner manager runs already (a
// fresh one: SANE starts afresh, with a full feeder). Gives the pages added and the milliseconds from the
// scan command to its end, when every page is saved.
int32_t ScanIntoBatch(CWorkspace& workspace, CProgress& progress, double* milliseconds)
{
    CFakeScanSupportShell shell;
    const int32_t before = PageCount(workspace);
    {
        CScanSupport scanSupport(&shell);
        shell.scanSupport = &scanSupport;
        CArray<CScanSourceEntry> sources;
        scanSupport.GetScanSources(sources);
        QElapsedTimer clock;
        clock.start();
        scanSupport.Scan(&workspace, &progress, ImageAdderMode::Append);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!scanSupport.IsScanning())
                loop.quit();
        });
        poll.start(1);
        if (scanSupport.IsScanning())
            loop.exec();
        if (milliseconds)
            *milliseconds = double(clock.nsecsElapsed()) / 1e6;
        shell.scanSupport = nullptr;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return PageCount(workspace) - before;
}

// The workstation of the whole-process figure: opens the workspace of the environment's folders, scans
// into it with its current batch type, closes it and prints the pages it added.
int ScanAsAProcess(int argc, char** argv)
{
    FileSystem::SetRelativeApplicationPath(RelativeApplicationPath);
    QCoreApplication application(argc, argv);
    const CBenchServices programServices;
    Image::RegisterImageClasses();
    Imbrel::RegisterScannerClasses();
    CProgress progress;
    int32_t pages = 0;
    {
        CWorkspace workspace(nullptr);
        workspace.Open();
        pages = ScanIntoBatch(workspace, progress, nullptr);
        workspace.Close();
    }
    std::printf("%d\n", progress.failures ? -1 : int(pages));
    return 0;
}

// The mean size of the TIFF files of a folder: the files of both scans hold the same pixels the same way.
qint64 MeanTiffFileSize(const QString& folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList({u"*.tif"_s}, QDir::Files);
    qint64 total = 0;
    for (const QFileInfo& file : files)
        total += file.size();
    return files.isEmpty() ? 0 : total / files.size();
}

// Each run of the workstation has program folders of its own below the benchmark's home, with a workspace
// whose current batch type scans the test device; the environment names them until the next run.
class CRunFolders
{
public:
    explicit CRunFolders(const QString& root) : m_root(root) {}

    // The workspace holds the batch type that scans, whose profile is there.
    void Fresh()
    {
        QDir(m_root).removeRecursively();
        PointXdgAt(m_root);
        FileSystem::CreateFolder(GetApplicationDataPath());
        {
            CWorkspace workspace(nullptr);
            workspace.Open();
            UseScannerBatchType(workspace);
            WriteScanProfile();
            workspace.Close();
        }
        ::sync();
    }

private:
    QString m_root;
};

struct CScanimageRun
{
    // From its start, and from its first page, to its end; the sync after it.
    double WholeMs = 0;
    double ScanMs = 0;
    double SyncMs = 0;
    int Files = 0;
};

CScanimageRun ScanimageBatch(const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    ::sync();
    CScanimageRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    clock.start();
    std::optional<qint64> firstPage;
    process.start(u"scanimage"_s, {u"--device-name=test:0"_s, u"--batch=%1/page%d.tif"_s.arg(folder),
                                   u"--format=tiff"_s, u"--mode"_s, u"Gray"_s, u"--depth"_s, u"8"_s, u"--resolution"_s,
                                   QString::number(kResolution), u"--source"_s, u"Automatic Document Feeder"_s});
    // scanimage says "Scanning page 1" on its error channel once the device is open and set.
    while (!firstPage && process.waitForReadyRead(-1)) {
        if (process.readAllStandardError().contains("Scanning page"))
            firstPage = clock.nsecsElapsed();
    }
    process.waitForFinished(-1);
    const qint64 end = clock.nsecsElapsed();
    if (!firstPage || process.exitStatus() != QProcess::NormalExit)
        Fail("scanimage did not scan");
    run.WholeMs = double(end) / 1e6;
    run.ScanMs = double(end - *firstPage) / 1e6;
    clock.restart();
    if (QProcess::execute(u"sync"_s, {u"-f"_s, u"--"_s, folder}) != 0)
        Fail("sync failed");
    run.SyncMs = double(clock.nsecsElapsed()) / 1e6;
    run.Files = int(QDir(folder).entryList(QDir::Files).size());
    return run;
}

void PrintSpread(const char* what, const CTimeSpread& times)
{
    std::printf("  %-44s %8.1f ms [%6.1f-%6.1f]\n", what, times.Median(), times.Least(), times.Most());
}

void PrintRatio(const char* what, const CTimeSpread& ours, const CTimeSpread& peer, double goal)
{
    std::printf("  %-44s %8.2f", what, ours.Median() / peer.Median());
    if (goal > 0)
        std::printf(" (goal <= %.2f: %s)", goal, ours.Median() / peer.Median() <= goal ? "met" : "missed");
    std::printf("\n");
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("SANE_CONFIG_DIR", PELLARY_SOURCE_DIR "/tests/fixtures/sane");
    if (argc > 1 && std::strcmp(argv[1], kWholeProcessArgument) == 0)
        return ScanAsAProcess(argc, argv);

    const CBenchHome home;
    QCoreApplication application(argc, argv);
    const CBenchServices programServices;
    Image::RegisterImageClasses();
    Imbrel::RegisterScannerClasses();

    CProgress progress;
    CRunFolders inProcess(home.filePath(u"in-process"_s));
    CRunFolders asAProcess(home.filePath(u"as-a-process"_s));
    const QString scanimageFolder = home.filePath(u"scanimage"_s);
    CTimeSpread scans, processes, scanimageScans, scanimageWholes, scanimageScansSynced, scanimageWholesSynced;
    qint64 pageFileSize = 0;
    qint64 scanimageFileSize = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The scan alone, in this process.
        inProcess.Fresh();
        {
            CWorkspace workspace(nullptr);
            workspace.Open();
            double milliseconds = 0;
            const int32_t pages = ScanIntoBatch(workspace, progress, &milliseconds);
            if (pages != kSheets || progress.failures)
                Fail("the scan support did not scan every sheet into the batch");
            scans.Add(milliseconds);
        }
        pageFileSize = MeanTiffFileSize(GetApplicationDataPath());

        const CScanimageRun scanimage = ScanimageBatch(scanimageFolder);
        if (scanimage.Files != kSheets)
            Fail("scanimage did not scan every sheet");
        scanimageFileSize = MeanTiffFileSize(scanimageFolder);
        scanimageScans.Add(scanimage.ScanMs);
        scanimageWholes.Add(scanimage.WholeMs);
        scanimageScansSynced.Add(scanimage.ScanMs + scanimage.SyncMs);
        scanimageWholesSynced.Add(scanimage.WholeMs + scanimage.SyncMs);

        // The whole process: this program again, in folders of its own.
        asAProcess.Fresh();
        QProcess process;
        QElapsedTimer clock;
        clock.start();
        process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kWholeProcessArgument)});
        process.waitForFinished(-1);
        processes.Add(double(clock.nsecsElapsed()) / 1e6);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
            process.readAllStandardOutput().trimmed().toInt() != kSheets)
            Fail("the workstation's process did not scan every sheet into the batch");
        if (MeanTiffFileSize(GetApplicationDataPath()) != pageFileSize)
            Fail("the workstation's process wrote other page files");
    }
    if (std::abs(pageFileSize - scanimageFileSize) > scanimageFileSize / 20) {
        std::fprintf(stderr, "not the same files: %lld bytes a page file, %lld bytes a scanimage file\n",
                     static_cast<long long>(pageFileSize), static_cast<long long>(scanimageFileSize));
        return 1;
    }

    std::printf("%d sheets from the feeder at %d dpi grey, TIFF files of %.1f MB; %d rounds, median [least-most]\n",
                kSheets, kResolution, double(scanimageFileSize) / 1e6, kRounds);
    std::printf("the scan alone:\n");
    PrintSpread("workstation, every page saved durably", scans);
    PrintSpread("scanimage + sync -f", scanimageScansSynced);
    PrintSpread("scanimage, nothing synced", scanimageScans);
    PrintRatio("ratio to scanimage + sync -f", scans, scanimageScansSynced, kGoal);
    PrintRatio("ratio to scanimage, nothing synced", scans, scanimageScans, 0);
    std::printf("the whole process:\n");
    PrintSpread("workstation, every page saved durably", processes);
    PrintSpread("scanimage + sync -f", scanimageWholesSynced);
    PrintSpread("scanimage, nothing synced", scanimageWholes);
    PrintRatio("ratio to scanimage + sync -f", processes, scanimageWholesSynced, kGoal);
    PrintRatio("ratio to scanimage, nothing synced", processes, scanimageWholes, 0);
    return 0;
}
