// Scans from the feeder of SANE's test device, whose sheets the workspace saves in groups, are killed
// (SIGKILL) at random moments; after each kill the workspace is read again: every page it names has its
// file, whole, and every page that the scan had reported saved is there.

#include "FakeScanSupportShell.h"
#include "ImagesImport/ImageAdder.h"
#include "ImagesImport/PageProcessCallback.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Scanner/ScanSettings.h"
#include "ScanSupport/ScanProfiles.h"
#include "ScanSupport/ScanSupport.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Support/KilledChild.h"
#include "Support/SaneTestDevice.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/Items/Page.h"
#include "Workspace/PageImages/PageImageLibrary.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <random>

using namespace Imbrel;
using namespace SaneTestDevice;
using namespace Qt::StringLiterals;

namespace
{
constexpr char kChildHome[] = "PELLARY_TEST_SCAN_CRASH_HOME";
constexpr int kScansPerChild = 4;
constexpr int kSheetsPerScan = 10;
constexpr int kKills = 8;

// Prints the pages of the workspace each time the scan reports its progress: the files it counts are saved,
// and so is every page before them.
class CReportingProgress : public IPageProcessCallback
{
public:
    explicit CReportingProgress(std::function<int()> pages) : m_pages(std::move(pages)) {}

    void ShowProgress(int32_t, int32_t) override
    {
        std::printf("saved %d\n", m_pages());
        std::fflush(stdout);
    }
    void ShowText(const CUnicodeString&) override {}
    void Hide() override {}
    void ShowNote(const CUnicodeString&) override {}
    int32_t AskOnError(const CUnicodeString& text) override
    {
        ADD_FAILURE() << text.toStdString();
        return AbortRetryIgnore::Abort;
    }
    void PumpMessages() override { QCoreApplication::processEvents(); }

private:
    std::function<int()> m_pages;
};

class ScanCrashTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        UseTreeSaneConfiguration();
        Image::RegisterImageClasses();
        RegisterScannerClassesWithPageHook();
    }

    void TearDown() override
    {
        SetPageHook({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WorkspaceTest::TearDown();
    }

    // The current batch type scans the test device with profile 0.
    void UseTheTestDevice()
    {
        auto* batchType = new CBatchType;
        batchType->UID = u"{scan}"_s;
        batchType->Name = u"Scans"_s;
        batchType->ScanSource.SourceType = ScanSourceType::Twain;
        batchType->ScanSource.SourceName = DeviceName;
        batchType->ScanSource.ScanID = 0;
        batchType->ScanSource.ScanUIType = ScanUI::Qantivo;
        workspace->BatchTypes.Add(batchType, true);
        workspace->SetCurrentBatchTypeUID(batchType->UID);
    }

    QList<const CPage*> Pages() const
    {
        QList<const CPage*> pages;
        for (CWorkspaceItem* item = workspace->First(); item; item = item->Next()) {
            const CBatch* batch = static_cast<CBatch*>(item);
            for (CWorkspaceItem* next = batch->GetNextItem(item); next; next = batch->GetNextItem(next)) {
                if (next->GetType() == ItemType::Page)
                    pages.append(static_cast<const CPage*>(next));
            }
        }
        return pages;
    }

    // The pages of the workspace as the next start reads it; each must have its file, whole: a sheet of the
    // size of every other.
    int SavedPagesWithTheirFiles()
    {
        Open();
        const QList<const CPage*> pages = Pages();
        const CPtr<Image::IImageServices> services = PageImageLibrary::ImageServices();
        std::optional<Image::CImageInfo> sheet;
        for (const CPage* page : pages) {
            const QString path = GetWorkspaceItemFilePath(page->Id, PageFileImage);
            try {
                const Image::CImageInfo info = services->OpenImageFile(path, 0)->GetPage(0)->GetImageInfo();
                EXPECT_GT(info.Width * info.Height, 0) << path.toStdString();
                EXPECT_EQ(info, sheet.value_or(info)) << path.toStdString();
                sheet = info;
            } catch (const CException& error) {
                ADD_FAILURE() << "page " << page->Id << ": " << error.GetMessage().toStdString();
            }
        }
        workspace->Close();
        workspace.reset();
        return int(pages.size());
    }

    int RunChild(int pages, std::chrono::microseconds extra)
    {
        return RunKilledChild(u"ScanCrashChild.ScansTheFeeder"_s, kChildHome, Root(), pages, extra);
    }
};

class ScanCrashChild : public ScanCrashTest
{
};

// Run by KilledScansKeepEveryPageTheyReportedWithItsFile in a second process: scans the feeder a few times
// into the workspace of that test's home, the sheets coming one by one, and prints the pages saved.
TEST_F(ScanCrashChild, ScansTheFeeder)
{
    const QString home = qEnvironmentVariable(kChildHome);
    if (home.isEmpty())
        GTEST_SKIP() << "run as the child of KilledScansKeepEveryPageTheyReportedWithItsFile";
    PointProcessHomeAt(home);
    Open();
    // A sheet comes a few milliseconds after the one before, as from a scanner's feeder.
    SetPageHook([](CSaneDevice&, int32_t, TPageStage stage) {
        if (stage == TPageStage::Starting)
            QThread::msleep(5);
    });
    CReportingProgress progress([this] { return int(Pages().size()); });
    CFakeScanSupportShell shell;
    for (int scan = 0; scan < kScansPerChild; ++scan) {
        // A scan support of its own starts SANE afresh, with a full feeder.
        CScanSupport scanSupport(&shell);
        shell.scanSupport = &scanSupport;
        scanSupport.Scan(workspace.get(), &progress, ImageAdderMode::Append);
        KeepTestBackendLoaded();
        WaitUntil([&] { return !scanSupport.IsScanning(); });
        ASSERT_FALSE(scanSupport.IsScanning());
        shell.scanSupport = nullptr;
    }
}

TEST_F(ScanCrashTest, KilledScansKeepEveryPageTheyReportedWithItsFile)
{
    // The current batch type scans the test device with profile 0: a half-inch square at 100 dpi in grey
    // from the feeder.
    Open();
    UseTheTestDevice();
    CScanSourceSettings settings;
    settings.SetResolution(100);
    settings.SetColourMode(CM_Grey);
    settings.SetPaperSizeCode(PS_Custom);
    settings.SetArea({0, 0, 500, 500});
    settings.SetPaperSource(PSRC_Feeder);
    WriteScanSourceSettings(GetScanProfilePath(0, 0), settings);
    // The child holds the workspace alone; closing it saves the batch type.
    workspace->Close();
    workspace.reset();

    std::mt19937 random(54);
    int saved = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE(kill);
        const int pages = saved + std::uniform_int_distribution<int>(0, 15)(random);
        const int reported =
            RunChild(pages, std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
        const int now = SavedPagesWithTheirFiles();
        // What was saved before stays saved, and so does every page whose save the child reported.
        EXPECT_GE(now, saved);
        EXPECT_GE(now, reported);
        saved = now;
    }
    RunChild(-1, {});
    EXPECT_EQ(SavedPagesWithTheirFiles(), saved + kScansPerChild * kSheetsPerScan);
}
} // namespace
