// Scans 10 sheets from the feeder of SANE's test device at 300 dpi in grey into a batch through the scan
// support, as the operator's scan command does (each page saved in the workspace as it is added), and lets
// scanimage --batch scan the same sheets into files with the same SANE configuration in the same run, the two
// taking turns. Both write each sheet as an uncompressed 8-bit grey TIFF file. Prints scanimage's time, the
// ratio, and the scan support's seconds last. Goal: within 1.5 times scanimage.

#include "BenchHome.h"
#include "BenchServices.h"
#include "BestTime.h"
#include "ImagesImport/ImageAdder.h"
#include "ImagesImport/PageProcessCallback.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Scanner/ScanSettings.h"
#include "Platform/Scanner/ScannerClasses.h"
#include "ScanSupport/IScanDialog.h"
#include "ScanSupport/ScanSupport.h"
#include "ScanSupport/ScanSupportShell.h"
#include "Shared/AppFolders.h"
#include "Shared/SharedDefs.h"
#include "Workspace/Batch.h"
#include "Workspace/BatchType.h"
#include "Workspace/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{
constexpr int kSheets = 10;
constexpr int kResolution = 300;
constexpr int kRepeats = 5;
const QString kDevice = u"Noname frontend-tester"_s;

// The main window's part: each wake-up runs the idle pass once.
class CShell : public IScanSupportShell
{
public:
    void PostIdleWakeUp() override
    {
        if (pending || !scanSupport)
            return;
        pending = true;
        QTimer::singleShot(0, &m_context, [this] {
            pending = false;
            if (scanSupport)
                scanSupport->OnIdle();
        });
    }
    void RunIdle() override {}
    quintptr GetActiveWindow() override { return 0; }
    void SetWaitCursor(bool) override {}
    std::unique_ptr<IScanDialog> OpenScanDialog(int32_t, Imbrel::IScanSource*, Imbrel::IScanSettings*,
                                                const CUnicodeString&, Imbrel::IScanCallback*) override
    {
        return nullptr;
    }

    CScanSupport* scanSupport = nullptr;
    bool pending = false;

private:
    QObject m_context;
};

class CProgress : public IPageProcessCallback
{
public:
    void ShowProgress(int32_t, int32_t) override {}
    void ShowText(const CUnicodeString&) override {}
    void Hide() override {}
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

// One scan into the workspace; a fresh scan support starts SANE afresh, with a full feeder.
int32_t ScanIntoBatch(CWorkspace& workspace, CProgress& progress)
{
    CShell shell;
    const int32_t before = PageCount(workspace);
    {
        CScanSupport scanSupport(&shell);
        shell.scanSupport = &scanSupport;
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
        shell.scanSupport = nullptr;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return PageCount(workspace) - before;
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

int ScanimageBatch(const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QProcess process;
    process.start(u"scanimage"_s, {u"--device-name=test:0"_s, u"--batch=%1/page%d.tif"_s.arg(folder),
                                   u"--format=tiff"_s, u"--mode"_s, u"Gray"_s, u"--depth"_s, u"8"_s,
                                   u"--resolution"_s, QString::number(kResolution), u"--source"_s,
                                   u"Automatic Document Feeder"_s});
    process.waitForFinished(-1);
    return int(QDir(folder).entryList(QDir::Files).size());
}
} // namespace

int main(int argc, char** argv)
{
    const CBenchHome home;
    qputenv("SANE_CONFIG_DIR", PELLARY_SOURCE_DIR "/tests/fixtures/sane");
    QCoreApplication application(argc, argv);
    const CBenchServices programServices;
    Image::RegisterImageClasses();
    Imbrel::RegisterScannerClasses();

    CWorkspace workspace(nullptr);
    workspace.Open();
    auto* batchType = new CBatchType;
    batchType->UID = u"{bench}"_s;
    batchType->Name = u"Scans"_s;
    batchType->ScanSource.SourceType = ScanSourceType::Twain;
    batchType->ScanSource.SourceName = kDevice;
    batchType->ScanSource.ScanID = 0;
    batchType->ScanSource.ScanUIType = ScanUI::Qantivo;
    workspace.BatchTypes.Add(batchType, true);
    workspace.SetCurrentBatchTypeUID(batchType->UID);
    {
        Imbrel::CScanSourceSettings settings;
        settings.SetResolution(kResolution);
        settings.SetColourMode(Imbrel::CM_Grey);
        settings.SetCompression(Imbrel::CO_None);
        settings.SetPaperSizeCode(Imbrel::PS_Maximum);
        settings.SetPaperSource(Imbrel::PSRC_Feeder);
        CShell shell;
        CScanSupport(&shell).SaveScanSettings(0, &settings);
    }

    // The two scans take turns, so that both meet the same state of the machine; each keeps its best run.
    CProgress progress;
    int32_t pages = 0;
    int files = 0;
    const QString folder = home.filePath(u"scanimage"_s);
    double scanSupportMs = 1e300;
    double scanimageMs = 1e300;
    for (int run = 0; run < kRepeats; ++run) {
        scanSupportMs = std::min(scanSupportMs, BestMilliseconds([&] { pages = ScanIntoBatch(workspace, progress); }, 1));
        scanimageMs = std::min(scanimageMs, BestMilliseconds([&] { files = ScanimageBatch(folder); }, 1));
    }
    if (pages != kSheets || files != kSheets || progress.failures) {
        std::fprintf(stderr, "expected %d sheets: the scan support gave %d pages (%d failed), scanimage %d files\n",
                     kSheets, pages, progress.failures, files);
        return 1;
    }
    // The page files of the workspace lie in the application-data folder.
    const qint64 pageFileSize = MeanTiffFileSize(GetApplicationDataPath());
    const qint64 scanimageFileSize = MeanTiffFileSize(folder);
    if (std::abs(pageFileSize - scanimageFileSize) > scanimageFileSize / 20) {
        std::fprintf(stderr, "not the same files: %lld bytes a page file, %lld bytes a scanimage file\n",
                     static_cast<long long>(pageFileSize), static_cast<long long>(scanimageFileSize));
        return 1;
    }
    std::printf("scanimage --batch, %d sheets at %d dpi grey, TIFF files of %.1f MB: %.3f s\n", kSheets, kResolution,
                double(scanimageFileSize) / 1e6, scanimageMs / 1000);
    std::printf("ratio scan support / scanimage: %.2f (goal: 1.5 at most)\n", scanSupportMs / scanimageMs);
    std::printf("scan support, %d sheets at %d dpi grey into a batch, TIFF files of %.1f MB: %.3f s\n", kSheets,
                kResolution, double(pageFileSize) / 1e6, scanSupportMs / 1000);
    return 0;
}
