#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Platform/Scanner/Imbrel.h"
#include "Platform/Scanner/SaneDevice.h"
#include "Platform/Scanner/SaneWorker.h"
#include "Platform/Scanner/ScanRun.h"
#include "Platform/Scanner/ScannerClasses.h"
#include "ScannerTestSupport.h"
#include "Support/RecordingWarningSink.h"
#include "Support/SaneTestDevice.h"
#include "Support/TempHomeTest.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <poll.h>
#include <sane/sane.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <random>
#include <thread>

using namespace Imbrel;
using namespace SaneTestDevice;

// Leaks the leak checker of the sanitized builds passes over in this program.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libsane-test\n";
}

namespace
{
const CUnicodeString g_deviceName = DeviceName;

// Records what a scan reports, and checks that it arrives on the thread that started the scan.
class CRecordingCallback : public IScanCallback
{
public:
    void OnImageReady(IScannedImage* image) override
    {
        Check();
        files.append(image->GetFilePath());
        if (onImage)
            onImage();
    }
    void OnPageStarted() override
    {
        Check();
        ++pagesStarted;
        if (onPageStarted)
            onPageStarted();
    }
    void OnScanFinished() override
    {
        Check();
        ++ends;
        if (onEnd)
            onEnd();
    }
    void OnScanError(const CException& error) override
    {
        Check();
        const auto* check = dynamic_cast<const CCheckException*>(&error);
        errors.append(check ? check->MessageId() : error.GetMessage());
        errorTexts.append(error.GetMessage());
        EXPECT_EQ(ends, 0) << "an error after the end";
    }

    QStringList files;
    QStringList errors;
    QStringList errorTexts;
    int pagesStarted = 0;
    int ends = 0;
    bool onOtherThread = false;
    std::function<void()> onImage;
    std::function<void()> onPageStarted;
    std::function<void()> onEnd;

private:
    void Check()
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            onOtherThread = true;
    }
};

void WaitForEnd(const CRecordingCallback& callback)
{
    WaitUntil([&] { return callback.ends > 0; });
}

class SaneScannerTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        UseTreeSaneConfiguration();
        RegisterScannerClassesWithPageHook();
        m_folder = Path(QStringLiteral("Raw"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        StartScanners();
    }

    // SANE starts afresh once the last object of the previous start is gone: the test devices then have
    // their full feeder (ten sheets in all, whatever the scans took them for) and their initial options.
    void StartScanners()
    {
        m_source.Release();
        m_manager.Release();
        m_manager = CreateObject<IImbrel>(QStringLiteral("Imbrl.Imbrel"));
        ASSERT_TRUE(m_manager);
        CPtr<IServerSettings> server = CreateObject<IServerSettings>(QStringLiteral("Imbrl.ServerSettings"));
        server->SetApplicationTitle(QStringLiteral("Pellary"));
        m_manager->Initialize({SK_Twain, SK_Isis, SK_Wia}, server.Get(), 0);
        const QList<CPtr<IScanSource>> sources = m_manager->GetSources(SK_Twain);
        ASSERT_EQ(sources.size(), 2);
        m_source = sources.first();
        KeepTestBackendLoaded();
    }

    void TearDown() override
    {
        SetPageHook({});
        m_source.Release();
        m_manager.Release();
        TempHomeTest::TearDown();
    }

    // Settings from the device's defaults: a one-inch square at 50 dpi, grey, one page from the flatbed.
    CPtr<IScanSettings> SmallScan(int32_t paperSource = PSRC_Flatbed, bool multiPage = false)
    {
        CPtr<IScanSettings> settings = CreateObject<IScanSettings>(QStringLiteral("Imbrl.ScanSettings"));
        IScanSourceSettings& source = *settings->GetSourceSettings();
        source.CopyFrom(*m_source->GetDefaultSettings());
        source.SetResolution(50);
        source.SetColourMode(CM_Grey);
        source.SetPaperSizeCode(PS_Custom);
        source.SetArea({0, 0, 1000, 1000});
        source.SetPaperSource(paperSource);
        settings->SetMultiPage(multiPage);
        return settings;
    }

    void Scan(IScanSettings* settings, CRecordingCallback& callback)
    {
        m_source->Scan(settings, m_folder, &callback, 0);
        WaitForEnd(callback);
        EXPECT_EQ(callback.ends, 1);
        EXPECT_FALSE(callback.onOtherThread);
        EXPECT_EQ(m_source->GetState(), SS_Idle);
    }

    QStringList FilesInFolder() const
    {
        QStringList files;
        for (const QString& name : QDir(m_folder).entryList(QDir::Files, QDir::Name))
            files.append(QDir(m_folder).filePath(name));
        return files;
    }

    // Every reported file is there, complete, and nothing else is.
    void ExpectFolderHoldsExactly(const QStringList& reported) const
    {
        QStringList sorted = reported;
        sorted.sort();
        EXPECT_EQ(FilesInFolder(), sorted);
        for (const QString& path : reported)
            EXPECT_TRUE(ReadTiffPage(path).Valid) << path.toStdString();
    }

    CPtr<IImbrel> m_manager;
    CPtr<IScanSource> m_source;
    QString m_folder;
};
} // namespace

// SANE devices are TWAIN-kind sources, named by maker and model, in the same order each time; a second
// device of the same maker and model is told apart by its SANE name. The list gives the same objects again.
// There are no ISIS or WIA sources.
TEST_F(SaneScannerTest, SourcesAreTheSaneDevices)
{
    const QList<CPtr<IScanSource>> sources = m_manager->GetSources(SK_Twain);
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0]->GetName(), g_deviceName);
    EXPECT_EQ(sources[1]->GetName(), g_deviceName + QStringLiteral(" (test:1)"));
    EXPECT_EQ(sources[0].Get(), m_source.Get());
    for (const CPtr<IScanSource>& source : sources) {
        EXPECT_EQ(source->GetType(), SK_Twain);
        CPtr<IScanSourceInfo> info = source->GetInfo();
        EXPECT_TRUE(info->SupportsOwnDialog());
        EXPECT_FALSE(info->SupportsNativeDialog());
        EXPECT_FALSE(info->IsUnnecessary());
    }
    EXPECT_TRUE(m_manager->GetSources(SK_Isis).isEmpty());
    EXPECT_TRUE(m_manager->GetSources(SK_Wia).isEmpty());

    CPtr<IImbrel> isisOnly = CreateObject<IImbrel>(QStringLiteral("Imbrl.Imbrel"));
    isisOnly->Initialize({SK_Isis}, nullptr, 0);
    EXPECT_TRUE(isisOnly->GetSources(SK_Twain).isEmpty());
}

TEST_F(SaneScannerTest, CapabilitiesAndDefaultsComeFromTheDevice)
{
    CPtr<IScanSourceCapabilities> capabilities = m_source->GetCapabilities();
    ASSERT_TRUE(capabilities);
    EXPECT_EQ(capabilities->GetResolutions(), (QList<int32_t>{50, 75, 100, 150, 200, 240, 300, 400, 600, 1200}));
    // Black and white is grey at one bit on this device.
    EXPECT_EQ(capabilities->GetColourModes(), (QList<int32_t>{CM_BlackWhite, CM_Grey, CM_Colour}));
    EXPECT_EQ(capabilities->GetCompressions(CM_BlackWhite), (QList<int32_t>{CO_None, CO_Group3, CO_Group4}));
    EXPECT_EQ(capabilities->GetCompressions(CM_Colour), (QList<int32_t>{CO_None, CO_Jpeg}));
    EXPECT_EQ(capabilities->GetRotations(), QList<int32_t>{0});
    EXPECT_EQ(capabilities->GetBrightnessModes(), QList<int32_t>{BM_Default});
    EXPECT_TRUE(capabilities->HasFlatbed());
    EXPECT_TRUE(capabilities->HasFeeder());
    EXPECT_FALSE(capabilities->HasDuplex());
    EXPECT_TRUE(capabilities->SupportsPreview());
    EXPECT_TRUE(capabilities->CanScanWithoutWindow());
    // 200 mm square.
    EXPECT_EQ(capabilities->GetMaxArea(), (CArea{0, 0, 7874, 7874}));
    const QList<int32_t> sizes = capabilities->GetPaperSizes();
    EXPECT_EQ(sizes.first(), PS_Maximum);
    EXPECT_EQ(sizes.last(), PS_Custom);
    EXPECT_TRUE(sizes.contains(23)) << "B6 (ISO) fits";
    EXPECT_FALSE(sizes.contains(16)) << "A4 does not fit";

    CPtr<IScanSourceSettings> defaults = m_source->GetDefaultSettings();
    EXPECT_EQ(defaults->GetResolution(), 100);
    EXPECT_EQ(defaults->GetColourMode(), CM_Grey);
    EXPECT_EQ(defaults->GetPaperSource(), PSRC_Flatbed);
    EXPECT_EQ(defaults->GetPaperSizeCode(), PS_Maximum);
    EXPECT_EQ(defaults->GetArea(), capabilities->GetMaxArea());
    // Each caller gets defaults of its own.
    defaults->SetResolution(300);
    EXPECT_EQ(m_source->GetDefaultSettings()->GetResolution(), 100);
}

// The area and resolution of the settings decide the page; reports come only from the event loop.
TEST_F(SaneScannerTest, FlatbedScanGivesOnePageAndOneEnd)
{
    // 127 mm wide; the test device takes whole millimetres, so the height of 63.5 mm is rounded.
    CPtr<IScanSettings> settings = SmallScan();
    settings->GetSourceSettings()->SetResolution(100);
    settings->GetSourceSettings()->SetArea({0, 0, 5000, 2500});
    CRecordingCallback callback;
    m_source->Scan(settings.Get(), m_folder, &callback, 0);
    EXPECT_TRUE(callback.files.isEmpty() && callback.ends == 0) << "reported outside the event loop";
    WaitForEnd(callback);

    EXPECT_EQ(callback.ends, 1);
    EXPECT_EQ(callback.pagesStarted, 1);
    EXPECT_TRUE(callback.errors.isEmpty());
    EXPECT_FALSE(callback.onOtherThread);
    EXPECT_EQ(m_source->GetState(), SS_Idle);
    ASSERT_EQ(callback.files.size(), 1);
    ExpectFolderHoldsExactly(callback.files);
    const CTiffPage page = ReadTiffPage(callback.files.first());
    EXPECT_EQ(page.Width, 500u);
    EXPECT_NEAR(page.Height, 250, 4);
    EXPECT_EQ(page.XResolution, 100.0f);
    EXPECT_EQ(page.BitsPerSample, 8);
    EXPECT_EQ(page.SamplesPerPixel, 1);
}

// Each colour mode reaches the device, and each compression the page file; black and white scanned at
// one bit shows the same picture (the test grid) as grey.
TEST_F(SaneScannerTest, ColourModesAndCompressionsReachThePages)
{
    struct CCase
    {
        int32_t ColourMode;
        int32_t Compression;
        uint16_t BitsPerSample;
        uint16_t SamplesPerPixel;
        uint16_t TiffCompression;
    };
    const CCase cases[] = {
        {CM_BlackWhite, CO_Group4, 1, 1, COMPRESSION_CCITTFAX4},
        {CM_BlackWhite, CO_Group3, 1, 1, COMPRESSION_CCITTFAX3},
        {CM_Grey, CO_None, 8, 1, COMPRESSION_NONE},
        {CM_Grey, CO_Jpeg, 8, 1, COMPRESSION_JPEG},
        {CM_Colour, CO_None, 8, 3, COMPRESSION_NONE},
        {CM_Colour, CO_Jpeg, 8, 3, COMPRESSION_JPEG},
        {CM_DeviceDefault, CO_None, 8, 1, COMPRESSION_NONE},
    };
    std::vector<CTiffPage> pages;
    for (const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour mode " << c.ColourMode << ", compression " << c.Compression);
        CPtr<IScanSettings> settings = SmallScan();
        settings->GetSourceSettings()->SetArea({0, 0, 2000, 2000});
        settings->GetSourceSettings()->SetColourMode(c.ColourMode);
        settings->GetSourceSettings()->SetCompression(c.Compression);
        CRecordingCallback callback;
        Scan(settings.Get(), callback);
        ASSERT_EQ(callback.files.size(), 1);
        const CTiffPage page = ReadTiffPage(callback.files.first());
        ASSERT_TRUE(page.Valid);
        EXPECT_EQ(page.BitsPerSample, c.BitsPerSample);
        EXPECT_EQ(page.SamplesPerPixel, c.SamplesPerPixel);
        EXPECT_EQ(page.Compression, c.TiffCompression);
        pages.push_back(page);
    }
    const CTiffPage& blackWhite = pages[0];
    const CTiffPage& grey = pages[2];
    ASSERT_EQ(blackWhite.Width, grey.Width);
    int dark = 0;
    for (uint32_t y = 0; y < grey.Height; y += 7) {
        for (uint32_t x = 0; x < grey.Width; x += 7) {
            EXPECT_EQ(blackWhite.Grey(x, y) < 128, grey.Grey(x, y) < 128) << x << "," << y;
            dark += grey.Grey(x, y) < 128;
        }
    }
    EXPECT_GT(dark, 0) << "the grid has black squares";
}

// The feeder gives its ten sheets and then the end; a single-page scan, or the flatbed, takes one.
TEST_F(SaneScannerTest, PagesPerScanFollowSourceAndMultiPage)
{
    struct CCase
    {
        int32_t PaperSource;
        bool MultiPage;
        bool Pause;
        int Pages;
    };
    const CCase cases[] = {
        {PSRC_Feeder, true, false, 10},
        {PSRC_Feeder, false, false, 1},
        {PSRC_Flatbed, true, false, 1},
        // Without delay, pauses between pages still stop at the empty feeder.
        {PSRC_Feeder, true, true, 10},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << c.PaperSource << ", multi-page " << c.MultiPage);
        StartScanners();
        CPtr<IScanSettings> settings = SmallScan(c.PaperSource, c.MultiPage);
        settings->GetSourceSettings()->GetFeederSettings().SetPauseMode(c.Pause ? PM_Pause : PM_None);
        CRecordingCallback callback;
        Scan(settings.Get(), callback);
        EXPECT_TRUE(callback.errors.isEmpty()) << callback.errorTexts.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(callback.files.size(), c.Pages);
        EXPECT_EQ(callback.pagesStarted, c.Pages);
        EXPECT_EQ(QSet<QString>(callback.files.begin(), callback.files.end()).size(), c.Pages);
        ExpectFolderHoldsExactly(callback.files);
        for (const QString& path : FilesInFolder())
            QFile::remove(path);
    }
}

// Stop drops the page being read and ends the scan with one end and no error.
TEST_F(SaneScannerTest, StopStillGivesOneEnd)
{
    std::promise<void> stopped;
    std::shared_future<void> stoppedFuture = stopped.get_future().share();
    // The second sheet waits until the first has been seen and the scan stopped.
    SetPageHook([stoppedFuture](CSaneDevice&, int32_t page, TPageStage stage) {
        if (page == 1 && stage == TPageStage::Starting)
            stoppedFuture.wait_for(std::chrono::seconds(30));
    });
    CPtr<IScanSettings> settings = SmallScan(PSRC_Feeder, true);
    CRecordingCallback callback;
    callback.onImage = [&] {
        m_source->Stop();
        m_source->Stop();
        stopped.set_value();
        callback.onImage = nullptr;
    };
    Scan(settings.Get(), callback);
    EXPECT_EQ(callback.files.size(), 1);
    EXPECT_TRUE(callback.errors.isEmpty());
    ExpectFolderHoldsExactly(callback.files);

    // Stopped before it began.
    SetPageHook({});
    CRecordingCallback early;
    m_source->Scan(settings.Get(), m_folder, &early, 0);
    m_source->Stop();
    WaitForEnd(early);
    EXPECT_EQ(early.ends, 1);
    EXPECT_TRUE(early.errors.isEmpty());
    ExpectFolderHoldsExactly(callback.files + early.files);

    m_source->Stop();
}

// A stopped page is read to its end before the scan ends, which a page that goes on and on does not reach: at
// the stop read limit the page is cancelled, and the scan ends as a stopped one. The limit holds for the whole
// of the page's end, its reading and the wait for its reader: the end comes before twice the limit, which
// leaves the limit itself as the margin for the last read, the cancel and the report.
TEST_F(SaneScannerTest, StoppedPageThatGoesOnIsCancelledAtTheLimit)
{
    constexpr std::chrono::milliseconds Limit(2000);
    struct CStopReadLimit
    {
        const std::chrono::milliseconds previous = CScanRun::StopReadLimit();
        CStopReadLimit() { CScanRun::SetStopReadLimit(Limit); }
        ~CStopReadLimit() { CScanRun::SetStopReadLimit(previous); }
    } limit;
    // Some 90 million bytes, handed over one by one.
    SetPageHook([](CSaneDevice& device, int32_t, TPageStage stage) {
        if (stage == TPageStage::Starting)
            SetDeviceOption(device.Handle(), "read-limit", "true");
    });
    CPtr<IScanSettings> settings = SmallScan();
    settings->GetSourceSettings()->SetResolution(1200);
    settings->GetSourceSettings()->SetPaperSizeCode(PS_Maximum);
    CRecordingCallback callback;
    std::chrono::steady_clock::time_point stoppedAt;
    std::chrono::steady_clock::time_point endedAt;
    callback.onPageStarted = [&] {
        stoppedAt = std::chrono::steady_clock::now();
        m_source->Stop();
    };
    callback.onEnd = [&] { endedAt = std::chrono::steady_clock::now(); };
    Scan(settings.Get(), callback);
    EXPECT_EQ(callback.pagesStarted, 1);
    EXPECT_TRUE(callback.errors.isEmpty()) << callback.errorTexts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(FilesInFolder().isEmpty());
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(endedAt - stoppedAt);
    EXPECT_GE(took, Limit);
    EXPECT_LT(took, 2 * Limit);
}

// A device failure at a sheet of the feeder: the pages before it are kept and reported, the failing page
// leaves nothing behind, and the error names the device and comes before the one end.
TEST_F(SaneScannerTest, DeviceErrorsReachTheCallbackWithEarlierPagesKept)
{
    for (const CDeviceErrorCase& c : DeviceErrorCases) {
        SCOPED_TRACE(c.Status);
        StartScanners();
        FailWhenPageIsRead(c.FailingPage, c.Status);
        CPtr<IScanSettings> settings = SmallScan(PSRC_Feeder, true);
        CRecordingCallback callback;
        Scan(settings.Get(), callback);
        EXPECT_EQ(callback.files.size(), c.FailingPage);
        EXPECT_EQ(callback.pagesStarted, c.FailingPage + 1);
        EXPECT_EQ(callback.errors, QStringList{QString::fromLatin1(c.MessageId)});
        ASSERT_EQ(callback.errorTexts.size(), 1);
        EXPECT_TRUE(callback.errorTexts.first().contains(g_deviceName));
        ExpectFolderHoldsExactly(callback.files);
        for (const QString& path : FilesInFolder())
            QFile::remove(path);
    }
}

// Without a receiver of its own, an error is shown to the operator.
TEST_F(SaneScannerTest, ErrorIsShownWhenTheReceiverDoesNotTakeIt)
{
    struct CPlainCallback : IScanCallback
    {
        void OnImageReady(IScannedImage*) override {}
        void OnPageStarted() override {}
        void OnScanFinished() override { ++ends; }
        int ends = 0;
    };
    FailWhenPageIsRead(0, "SANE_STATUS_JAMMED");
    RecordingWarningSink warnings;
    CPlainCallback callback;
    m_source->Scan(SmallScan(PSRC_Feeder, true).Get(), m_folder, &callback, 0);
    WaitUntil([&] { return callback.ends > 0; });
    EXPECT_EQ(callback.ends, 1);
    ASSERT_EQ(warnings.warnings.size(), 1);
    EXPECT_TRUE(warnings.warnings.first().contains(QStringLiteral("jammed")));
}

// Colour sent in three frames, one a channel, cannot be stored: the scan ends with the error naming the device
// and no page, and the source scans again.
TEST_F(SaneScannerTest, ColourInThreeFramesIsRefused)
{
    SetPageHook([](CSaneDevice& device, int32_t, TPageStage stage) {
        if (stage == TPageStage::Starting)
            SetDeviceOption(device.Handle(), "three-pass", "true");
    });
    CPtr<IScanSettings> settings = SmallScan();
    settings->GetSourceSettings()->SetColourMode(CM_Colour);
    CRecordingCallback callback;
    Scan(settings.Get(), callback);
    EXPECT_EQ(callback.errors, QStringList{QStringLiteral("ERR_SCANNER_UNSUPPORTED_FORMAT")});
    ASSERT_EQ(callback.errorTexts.size(), 1);
    EXPECT_TRUE(callback.errorTexts.first().contains(g_deviceName));
    EXPECT_TRUE(FilesInFolder().isEmpty());

    SetPageHook({});
    CRecordingCallback next;
    Scan(SmallScan().Get(), next);
    EXPECT_TRUE(next.errors.isEmpty()) << next.errorTexts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(next.files.size(), 1);
}

// A setting the device cannot honour is refused when the scan is asked for, naming the setting; nothing
// starts, and the source scans again at once.
TEST_F(SaneScannerTest, SettingsTheDeviceLacksAreRefused)
{
    struct CCase
    {
        std::function<void(IScanSettings&)> Change;
        const char* MessageId;
    };
    const CCase cases[] = {
        {[](IScanSettings& s) { s.GetSourceSettings()->SetRotation(90); }, "ERR_SCANNER_ROTATION_NOT_SUPPORTED"},
        {[](IScanSettings& s) {
             s.GetSourceSettings()->SetPaperSource(PSRC_Feeder);
             s.GetSourceSettings()->GetFeederSettings().SetDuplex(true);
         },
         "ERR_SCANNER_DUPLEX_NOT_SUPPORTED"},
        {[](IScanSettings& s) { s.GetSourceSettings()->GetBrightnessSettings().SetMode(BM_Manual); },
         "ERR_SCANNER_BRIGHTNESS_NOT_SUPPORTED"},
        {[](IScanSettings& s) { s.GetSourceSettings()->GetBrightnessSettings().SetMode(BM_Automatic); },
         "ERR_SCANNER_AUTO_BRIGHTNESS_NOT_SUPPORTED"},
        {[](IScanSettings& s) { s.GetSourceSettings()->SetResolution(2400); }, "ERR_SCANNER_RESOLUTION_NOT_SUPPORTED"},
        {[](IScanSettings& s) { s.GetSourceSettings()->SetCompression(CO_Group4); },
         "ERR_SCANNER_COMPRESSION_NOT_SUPPORTED"},
        {[](IScanSettings& s) {
             s.GetSourceSettings()->SetArea({500, 500, 500, 900});
         },
         "ERR_SCANNER_AREA_NOT_SUPPORTED"},
        {[](IScanSettings& s) {
             s.GetSourceSettings()->SetArea({8000, 0, 9000, 1000});
         },
         "ERR_SCANNER_AREA_NOT_SUPPORTED"},
        {[](IScanSettings& s) { s.SetWindowMode(WM_DriverWindow); }, "ERR_SCANNER_NO_DRIVER_WINDOW"},
        {[](IScanSettings& s) {
             s.SetWindowMode(WM_NativeProfile);
             s.SetNativeProfile(QStringLiteral("/profiles/1.ntp"));
         },
         "ERR_SCANNER_NO_DRIVER_WINDOW"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.MessageId);
        CPtr<IScanSettings> settings = SmallScan();
        c.Change(*settings);
        CRecordingCallback callback;
        EXPECT_EQ(MessageIdOf([&] { m_source->Scan(settings.Get(), m_folder, &callback, 0); }),
                  QString::fromLatin1(c.MessageId));
        EXPECT_EQ(m_source->GetState(), SS_Idle);
    }
    EXPECT_EQ(MessageIdOf([&] { m_source->EditNativeProfile(Path(QStringLiteral("1.ntp")), 0); }),
              QStringLiteral("ERR_SCANNER_NO_DRIVER_WINDOW"));
    EXPECT_TRUE(FilesInFolder().isEmpty());

    CRecordingCallback callback;
    Scan(SmallScan().Get(), callback);
    EXPECT_EQ(callback.files.size(), 1);

    CRecordingCallback nowhere;
    EXPECT_THROW(m_source->Scan(SmallScan().Get(), Path(QStringLiteral("missing")), &nowhere, 0), CFileException);
}

// A second scan while one runs is refused; what the source offers stays available meanwhile.
TEST_F(SaneScannerTest, BusySourceRefusesASecondScan)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    SetPageHook([released](CSaneDevice&, int32_t, TPageStage stage) {
        if (stage == TPageStage::Starting)
            released.wait_for(std::chrono::seconds(30));
    });
    CPtr<IScanSettings> settings = SmallScan();
    CRecordingCallback first;
    m_source->Scan(settings.Get(), m_folder, &first, 0);
    EXPECT_EQ(m_source->GetState(), SS_Busy);
    CRecordingCallback second;
    EXPECT_EQ(MessageIdOf([&] { m_source->Scan(settings.Get(), m_folder, &second, 0); }),
              QStringLiteral("ERR_SCANNER_BUSY"));
    EXPECT_TRUE(m_source->GetCapabilities());
    EXPECT_TRUE(m_source->GetDefaultSettings());
    release.set_value();
    WaitForEnd(first);
    EXPECT_EQ(first.ends, 1);
    EXPECT_EQ(first.files.size(), 1);
    EXPECT_EQ(second.ends, 0);
    EXPECT_EQ(m_source->GetState(), SS_Idle);
}

// Closing while pages are still on their way: the receiver hears nothing more, and the pages it never
// heard of are not left behind.
TEST_F(SaneScannerTest, CloseDuringAScanSilencesItsReceiver)
{
    // Two pages are written before the receiver hears of the first.
    std::promise<void> twoPagesWritten;
    std::shared_future<void> written = twoPagesWritten.get_future().share();
    SetPageHook([&twoPagesWritten](CSaneDevice&, int32_t page, TPageStage stage) {
        if (page == 2 && stage == TPageStage::Starting)
            twoPagesWritten.set_value();
    });
    CPtr<IScanSettings> settings = SmallScan(PSRC_Feeder, true);
    CRecordingCallback callback;
    bool closed = false;
    callback.onImage = [&] {
        m_source->Close();
        closed = true;
    };
    m_source->Scan(settings.Get(), m_folder, &callback, 0);
    ASSERT_EQ(written.wait_for(std::chrono::minutes(1)), std::future_status::ready);
    SetPageHook({});
    WaitUntil([&] { return closed; });
    EXPECT_EQ(callback.files.size(), 1);
    EXPECT_EQ(callback.ends, 0);
    EXPECT_EQ(m_source->GetState(), SS_Idle);
    ExpectFolderHoldsExactly(callback.files);

    // The source opens its device again for the next scan.
    CRecordingCallback next;
    Scan(SmallScan().Get(), next);
    EXPECT_EQ(next.files.size(), 1);
}

// The receiver of the end may let go of the source (as a scan session does when it ends): the source
// goes away while its report is being delivered.
TEST_F(SaneScannerTest, SourceMayBeReleasedWhenTheEndArrives)
{
    CPtr<IScanSource> source = m_manager->GetSources(SK_Twain).at(1);
    m_manager.Release();
    CRecordingCallback callback;
    callback.onEnd = [&] { source.Release(); };
    source->Scan(SmallScan().Get(), m_folder, &callback, 0);
    WaitForEnd(callback);
    EXPECT_FALSE(source);
    EXPECT_EQ(callback.ends, 1);
    EXPECT_EQ(callback.files.size(), 1);
}

// A scan may start once the device is idle, before the end of the previous one has been delivered;
// Close silences both.
TEST_F(SaneScannerTest, CloseSilencesEveryScanNotYetEnded)
{
    CRecordingCallback first;
    m_source->Scan(SmallScan().Get(), m_folder, &first, 0);
    for (QDeadlineTimer guard(std::chrono::minutes(1)); m_source->GetState() == SS_Busy && !guard.hasExpired();)
        QThread::msleep(1);
    CRecordingCallback second;
    m_source->Scan(SmallScan().Get(), m_folder, &second, 0);
    m_source->Close();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(first.ends + second.ends, 0);
    EXPECT_TRUE(first.files.isEmpty() && second.files.isEmpty());
    EXPECT_TRUE(FilesInFolder().isEmpty());
}

// A device that stops answering in the middle of a scan: at the answer deadline the receiver hears the error
// naming the device and the one end, with the pages before kept. Until the device answers again the source
// is busy, and waits on the worker give up at once, saying that scanning needs a restart unless it answers;
// then the stopped scan leaves nothing behind and the source scans again.
TEST_F(SaneScannerTest, DeviceThatStopsAnsweringEndsTheScanWithTheMessage)
{
    struct CCase
    {
        int32_t Page;
        TPageStage Stage;
        int Pages;
    };
    const CCase cases[] = {
        {0, TPageStage::Starting, 0},
        {1, TPageStage::Starting, 1},
        {1, TPageStage::Started, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.Page << ", stage " << int(c.Stage));
        StartScanners();
        CPtr<IScanSettings> settings = SmallScan(PSRC_Feeder, true);
        DeviceGate device;
        CRecordingCallback callback;
        {
            const AnswerDeadline deadline(std::chrono::seconds(1));
            device.Hold(c.Page, c.Stage);
            m_source->Scan(settings.Get(), m_folder, &callback, 0);
            WaitForEnd(callback);
            EXPECT_EQ(callback.ends, 1);
            EXPECT_EQ(callback.errors, QStringList{QStringLiteral("ERR_SCANNER_NOT_RESPONDING")});
            ASSERT_EQ(callback.errorTexts.size(), 1);
            EXPECT_TRUE(callback.errorTexts.first().contains(g_deviceName));
            EXPECT_EQ(callback.files.size(), c.Pages);
            EXPECT_FALSE(callback.onOtherThread);

            EXPECT_EQ(m_source->GetState(), SS_Busy);
            CRecordingCallback second;
            EXPECT_EQ(MessageIdOf([&] { m_source->Scan(settings.Get(), m_folder, &second, 0); }),
                      QStringLiteral("ERR_SCANNER_STILL_NOT_RESPONDING"));
            EXPECT_EQ(MessageIdOf([&] { m_manager->GetSources(SK_Twain); }),
                      QStringLiteral("ERR_SCANNER_SERVICE_STILL_NOT_RESPONDING"));
        }
        device.Answer();
        WaitUntil([&] { return m_source->GetState() == SS_Idle; });
        EXPECT_EQ(m_source->GetState(), SS_Idle);
        EXPECT_EQ(callback.ends, 1) << "nothing after the end";
        EXPECT_EQ(callback.errors.size(), 1);
        ExpectFolderHoldsExactly(callback.files);

        CRecordingCallback next;
        Scan(SmallScan().Get(), next);
        EXPECT_TRUE(next.errors.isEmpty()) << next.errorTexts.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(next.files.size(), 1);
        for (const QString& path : FilesInFolder())
            QFile::remove(path);
    }
}

// Every wait on a worker stuck in a call gives up at the deadline, naming the device: reading what a device
// offers, preparing a scan, closing; those that find it stuck already say that scanning needs a restart unless
// it answers. A worker let go while stuck does not hold up its last user, and SANE starts afresh only once the
// stuck call has returned: a start meanwhile says the same.
TEST_F(SaneScannerTest, WaitsOnAStuckWorkerGiveUpAtTheDeadline)
{
    CPtr<IScanSource> unopened = m_manager->GetSources(SK_Twain).at(1);
    CPtr<IScanSettings> settings = SmallScan();
    DeviceGate device;
    {
        const AnswerDeadline deadline(std::chrono::seconds(1));
        device.HoldWorker(*CSaneWorker::Acquire());
        EXPECT_EQ(MessageIdOf([&] { unopened->GetCapabilities(); }), QStringLiteral("ERR_SCANNER_NOT_RESPONDING"));
        EXPECT_EQ(MessageIdOf([&] { unopened->GetDefaultSettings(); }),
                  QStringLiteral("ERR_SCANNER_STILL_NOT_RESPONDING"));
        CRecordingCallback callback;
        EXPECT_EQ(MessageIdOf([&] { m_source->Scan(settings.Get(), m_folder, &callback, 0); }),
                  QStringLiteral("ERR_SCANNER_STILL_NOT_RESPONDING"));
        EXPECT_EQ(m_source->GetState(), SS_Idle) << "nothing was started";
        m_source->Close();

        unopened.Release();
        m_source.Release();
        m_manager.Release();
        CPtr<IImbrel> manager = CreateObject<IImbrel>(QStringLiteral("Imbrl.Imbrel"));
        EXPECT_EQ(MessageIdOf([&] { manager->Initialize({SK_Twain}, nullptr, 0); }),
                  QStringLiteral("ERR_SCANNER_SERVICE_STILL_NOT_RESPONDING"));
    }
    device.Answer();
    StartScanners();
    CRecordingCallback callback;
    Scan(SmallScan().Get(), callback);
    EXPECT_TRUE(callback.errors.isEmpty()) << callback.errorTexts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(callback.files.size(), 1);
}

// Closing a source whose device does not answer gives up waiting at the deadline; the receiver hears nothing
// more, and once the device answers, the stopped scan leaves only the pages it reported.
TEST_F(SaneScannerTest, CloseWhileTheDeviceDoesNotAnswerSilencesTheScan)
{
    DeviceGate device;
    CRecordingCallback callback;
    {
        const AnswerDeadline deadline(std::chrono::seconds(1));
        device.Hold(1, TPageStage::Starting);
        bool closed = false;
        callback.onImage = [&] {
            m_source->Close();
            closed = true;
        };
        m_source->Scan(SmallScan(PSRC_Feeder, true).Get(), m_folder, &callback, 0);
        WaitUntil([&] { return closed; });
        ASSERT_TRUE(closed);
        EXPECT_EQ(m_source->GetState(), SS_Idle);
    }
    device.Answer();
    // The next scan runs after the stopped one on the worker, and its end arrives after that one's.
    CRecordingCallback next;
    Scan(SmallScan().Get(), next);
    EXPECT_EQ(next.files.size(), 1);
    EXPECT_EQ(callback.ends, 0);
    EXPECT_TRUE(callback.errors.isEmpty());
    EXPECT_EQ(callback.files.size(), 1);
    ExpectFolderHoldsExactly(callback.files + next.files);
}

// The first thread that ends in a process has the C library load its unwinder, which holds the dynamic loader
// meanwhile; SANE's reader threads are cancelled wherever they are, so one caught there would keep the loader
// for ever. Once the worker runs, a thread ends without the loader, even while a library load holds it.
TEST(SaneWorkerTest, ThreadsEndWithoutTheLoaderOnceTheWorkerRuns)
{
    // Spawned, not forked: a thread checker does not follow a fork of this process that shares its memory.
    char probePath[] = PELLARY_THREAD_END_PROBE;
    char* const arguments[] = {probePath, nullptr};
    pid_t probe = 0;
    ASSERT_EQ(posix_spawn(&probe, probePath, nullptr, nullptr, arguments, environ), 0);
    // The probe gives up on its own.
    int status = 0;
    ASSERT_EQ(waitpid(probe, &status, 0), probe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the thread's end waited for the library load; 2: the probe failed";
}

// Answers race the deadline: the device holds at a random stage of a random page and answers at a random
// moment before or after the deadline, and some scans are stopped at once. Each scan still ends once, with the
// stall's error or none, and leaves only the pages it reported.
TEST_F(SaneScannerTest, AnswersAroundTheDeadlineStillGiveOneEnd)
{
    std::mt19937 random(testing::UnitTest::GetInstance()->random_seed());
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        StartScanners();
        CPtr<IScanSettings> settings = SmallScan(PSRC_Feeder, true);
        DeviceGate device;
        CRecordingCallback callback;
        std::thread answer;
        {
            const AnswerDeadline deadline(std::chrono::milliseconds(60));
            device.Hold(int32_t(random() % 3), random() % 2 ? TPageStage::Starting : TPageStage::Started);
            const std::chrono::milliseconds delay(random() % 120);
            answer = std::thread([&device, delay] {
                std::this_thread::sleep_for(delay);
                device.Answer();
            });
            try {
                m_source->Scan(settings.Get(), m_folder, &callback, 0);
                if (random() % 3 == 0)
                    m_source->Stop();
                WaitForEnd(callback);
            } catch (const CCheckException& error) {
                // The deadline passed while the scan was being prepared.
                EXPECT_EQ(error.MessageId(), QStringLiteral("ERR_SCANNER_NOT_RESPONDING"));
                callback.ends = 1;
            }
        }
        answer.join();
        WaitUntil([&] { return m_source->GetState() == SS_Idle; });
        EXPECT_EQ(callback.ends, 1);
        EXPECT_TRUE(callback.errors.isEmpty() ||
                    callback.errors == QStringList{QStringLiteral("ERR_SCANNER_NOT_RESPONDING")})
            << callback.errors.join(QLatin1Char(' ')).toStdString();
        QStringList reported = callback.files;
        reported.sort();
        // Pages written after the end go when the scan's own end arrives.
        WaitUntil([&] { return FilesInFolder() == reported; });
        ExpectFolderHoldsExactly(callback.files);
        for (const QString& path : FilesInFolder())
            QFile::remove(path);
    }
}

// Stops and closes at random moments of feeder scans, whose pages fit into the backend's pipe or do not: each
// scan ends once (a closed one is silent), without an error, and leaves exactly the pages it reported; the
// source scans again afterwards.
TEST_F(SaneScannerTest, StopsAtRandomMomentsEndEachScanCleanly)
{
    enum class TStop
    {
        AfterAWhile,
        AtAPage,
        Close,
    };
    std::mt19937 random(testing::UnitTest::GetInstance()->random_seed());
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        // A full feeder each time.
        StartScanners();
        CPtr<IScanSettings> settings = SmallScan(PSRC_Feeder, true);
        if (random() % 2) {
            // Three inches square at 100 dpi: more than the pipe holds.
            settings->GetSourceSettings()->SetResolution(100);
            settings->GetSourceSettings()->SetArea({0, 0, 3000, 3000});
        }
        const auto stop = TStop(random() % 3);
        const int stopPage = int(random() % 4);
        CRecordingCallback callback;
        bool closed = false;
        auto act = [&] {
            if (stop == TStop::Close) {
                m_source->Close();
                closed = true;
            } else {
                m_source->Stop();
            }
        };
        callback.onPageStarted = [&] {
            if (stop == TStop::AtAPage && callback.pagesStarted == stopPage + 1)
                act();
        };
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (stop != TStop::AtAPage)
                act();
        });
        m_source->Scan(settings.Get(), m_folder, &callback, 0);
        timer.start(std::chrono::milliseconds(random() % 40));
        WaitUntil([&] { return closed || callback.ends > 0; });
        EXPECT_TRUE(closed || callback.ends == 1);
        EXPECT_TRUE(callback.errors.isEmpty()) << callback.errorTexts.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(m_source->GetState(), SS_Idle);
        ExpectFolderHoldsExactly(callback.files);
        for (const QString& path : FilesInFolder())
            QFile::remove(path);
    }
    CRecordingCallback next;
    Scan(SmallScan().Get(), next);
    EXPECT_TRUE(next.errors.isEmpty()) << next.errorTexts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(next.files.size(), 1);
}
