/*
 * Drives CScanWrapper with a fake scanner, a fake dialog and a replaceable free-space query, so
 * that no device and no full disk is needed. The usual path is to build a wrapper, change its copy
 * of the settings through Source(), call Start or StartPreview, and read from m_source->scans what
 * reached the scanner. The tests then play the scanner's part with DeliverImage and DeliverEnd and
 * look at m_outer for what the wrapper passed on. Source, dialog and callback live in the fixture,
 * so a test that loops over cases must clear or re-read their counts. The estimate, measure and
 * nearest-value helpers are tested without a wrapper.
 */
#include "ScanSupport/ScanWrapper.h"
#include "FakeScanner.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Scanner/ScanSettings.h"
#include "ScanSupport/IScanDialog.h"
#include "Support/RecordingWarningSink.h"
#include "Support/TempHomeTest.h"

#include <QDir>
#include <QLocale>
#include <QStorageInfo>

#include <cmath>

using namespace Imbrel;
using FakeScanner::CSource;

namespace
{
// Stands in for the dialog: saveSucceeds lets a test refuse the operator's data, and the counters
// show how often the wrapper saved or loaded.
class CFakeDialog : public IScanDialog
{
public:
    bool SaveData() override
    {
        ++saves;
        return saveSucceeds;
    }
    bool LoadData() override
    {
        ++loads;
        return true;
    }
    quintptr GetWindowHandle() const override { return 42; }
    void StopAndClose() override {}

    bool saveSucceeds = true;
    int saves = 0;
    int loads = 0;
};

// Records what the wrapper passes on to its caller. A page or an end that the wrapper keeps to
// itself leaves images and ends unchanged, which is how the tests tell the two apart.
class CCountingCallback : public IScanCallback
{
public:
    void OnImageReady(IScannedImage* image) override { images.append(image->GetFilePath()); }
    void OnPageStarted() override {}
    void OnScanFinished() override { ++ends; }
    void OnScanError(const CException& error) override { errors.append(error.GetMessage()); }

    QStringList images;
    QStringList errors;
    int ends = 0;
};

// Global because the query is a plain function and cannot reach the fixture; SetUp gives it a
// fresh value before each test.
int64_t g_freeBytes = 0;
int64_t FakeFreeSpace(const CUnicodeString&)
{
    return g_freeBytes;
}

class ScanWrapperTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        m_folder = Path(QStringLiteral("Raw"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        m_source = MakeObject<CSource>(QStringLiteral("Desk scanner"));
        m_settings = MakeObject<CScanSettings>();
        // 2^40 bytes, one tebibyte, so the disk check passes unless a test lowers the figure.
        g_freeBytes = int64_t(1) << 40;
        SetFreeDiskSpaceQuery(FakeFreeSpace);
    }
    void TearDown() override
    {
        // Null puts the real query back. The replacement is not held by the fixture, so without
        // this it would outlast the test.
        SetFreeDiskSpaceQuery(nullptr);
        TempHomeTest::TearDown();
    }

    // Builds a wrapper without a preview window. It is handed plain pointers to m_dialog and
    // m_outer, so it must not outlive the fixture; the tests keep it in a local variable. The 7 is
    // the batch type's number, which later names the preview file.
    CPtr<CScanWrapper> MakeWrapper()
    {
        return MakeObject<CScanWrapper>(m_source.Get(), m_settings.Get(), m_folder, &m_dialog, &m_outer, nullptr, 7);
    }

    // Gives the settings the wrapper holds, not m_settings: a change made here is seen by the next
    // Start but never reaches the fixture's object.
    IScanSourceSettings& Source(CScanWrapper& wrapper) { return *wrapper.GetSettings()->GetSourceSettings(); }

    QString m_folder;
    CPtr<CSource> m_source;
    CPtr<IScanSettings> m_settings;
    CFakeDialog m_dialog;
    CCountingCallback m_outer;
};

// A4 (code 16) at 300 dpi in colour.
const int64_t g_a4ColourKB = int64_t(std::trunc(11693.0 * 8268 * 24 * 300 * 300 / 1000 / 1000 / 8 / 1024));
} // namespace

TEST(ScanSizeEstimate, FollowsPaperSizeColourAndResolution)
{
    struct CCase
    {
        int32_t ColourMode;
        int32_t PaperSizeCode;
        CArea Area;
        int32_t Resolution;
        int64_t KB;
    };
    // Sizes are in thousandths of an inch, hence the division by 1000 twice. For A4 in grey at 300
    // dpi, 11693 * 8268 / 1e6 is 96.68 square inches, times 90000 gives 8,700,995 pixels of one
    // byte each, and so 8497 KB after truncation. Colour takes 24 bits a pixel, and the device's
    // default mode is reckoned as colour.
    const CCase cases[] = {
        {CM_Colour, 16, {}, 300, g_a4ColourKB},
        {CM_DeviceDefault, 16, {}, 300, g_a4ColourKB},
        {CM_Grey, 16, {}, 300, int64_t(std::trunc(11693.0 * 8268 * 8 * 300 * 300 / 1e6 / 8 / 1024))},
        // One square inch in black and white at 1024 dpi: exactly 128 KB.
        {CM_BlackWhite, PS_Custom, {1000, 1000, 2000, 2000}, 1024, 128},
        // The custom area counts only for the custom code; the scanner's maximum needs no room.
        {CM_Colour, PS_Maximum, {0, 0, 8000, 8000}, 600, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.ColourMode << ", code " << c.PaperSizeCode);
        CScanSourceSettings settings;
        settings.SetColourMode(c.ColourMode);
        settings.SetPaperSizeCode(c.PaperSizeCode);
        settings.SetArea(c.Area);
        settings.SetResolution(c.Resolution);
        EXPECT_EQ(EstimateImageSizeKB(settings), c.KB);
    }
    // A colour mode outside the known ones has no bit depth to reckon with, so the estimate throws
    // rather than returning a size.
    CScanSourceSettings unknownMode;
    unknownMode.SetColourMode(4);
    EXPECT_THROW(EstimateImageSizeKB(unknownMode), CInternalError);
}

// The scan needs twice the estimate: one kilobyte short is refused with the disk message, the exact room
// starts the scan.
TEST_F(ScanWrapperTest, DiskCheckRefusesAScanOneKilobyteShort)
{
    CPtr<CScanWrapper> wrapper = MakeWrapper();
    Source(*wrapper).SetColourMode(CM_Colour);
    Source(*wrapper).SetPaperSizeCode(16);
    Source(*wrapper).SetResolution(300);
    // The estimate is 25491 KB, so 2 * 25491 * 1024 = 52,205,568 bytes are needed.
    const int64_t required = 2 * g_a4ColourKB * 1024;

    RecordingWarningSink warnings;
    // Leaves 50981 whole kilobytes where 50982 are needed. The refusal must come before the source
    // is asked, so scans stays empty and the one trace is the warning that names the drive's root.
    g_freeBytes = required - 1024;
    EXPECT_FALSE(wrapper->Start());
    EXPECT_TRUE(m_source->scans.isEmpty());
    EXPECT_FALSE(wrapper->IsScanning());
    ASSERT_EQ(warnings.warnings.size(), 1);
    EXPECT_EQ(warnings.warnings.first(), Messages::Format(QStringLiteral("MSG_PY_NO_AVAILABLE_DISK_SPACE_FOR_IMAGE"),
                                                          {QStorageInfo(m_folder).rootPath()}))
        << warnings.warnings.first().toStdString();

    // Up to 1023 bytes more is still 50982 whole kilobytes. The same wrapper is used again, which
    // shows that a refused Start does not block a later one; the warning count stays at the 1 from
    // before.
    g_freeBytes = required + 1023;
    EXPECT_TRUE(wrapper->Start());
    EXPECT_EQ(m_source->scans.size(), 1);
    EXPECT_EQ(warnings.warnings.size(), 1);
    EXPECT_TRUE(wrapper->IsScanning());
}

// The real query: a folder that is not there is a file error to the dialog's caller, and nothing starts.
TEST_F(ScanWrapperTest, FailingFreeSpaceQueryRaisesAFileError)
{
    // Undoes the replacement made in SetUp, so the folder that does not exist reaches the real
    // query.
    SetFreeDiskSpaceQuery(nullptr);
    CPtr<CScanWrapper> wrapper = MakeObject<CScanWrapper>(
        m_source.Get(), m_settings.Get(), Path(QStringLiteral("missing")), &m_dialog, &m_outer, nullptr, 7);
    EXPECT_THROW(wrapper->Start(), CFileException);
    EXPECT_TRUE(m_source->scans.isEmpty());
}

// A custom area beyond the scanner's limits is refused with the limit in the operator's unit; an area of
// width or height 0 is not tested in that direction.
TEST_F(ScanWrapperTest, CustomAreaIsCheckedAgainstTheScannersLimits)
{
    struct CCase
    {
        CArea Area;
        const char* MessageId;
    };
    // The fake scanner takes 8500 by 14000 thousandths of an inch.
    const CCase cases[] = {
        {{0, 0, 8501, 1000}, "MSG_PY_SCAN_DIALOG_WIDTH_RESTRICTIONS"},
        {{500, 0, 9001, 1000}, "MSG_PY_SCAN_DIALOG_WIDTH_RESTRICTIONS"},
        {{0, 0, 1000, 14001}, "MSG_PY_SCAN_DIALOG_HEIGHT_RESTRICTIONS"},
        {{0, 0, 8500, 14000}, nullptr},
        {{0, 0, 0, 14000}, nullptr},
        {{0, 0, 8500, 0}, nullptr},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Area.Right << " by " << c.Area.Bottom);
        // The source is shared by all cases, so its scans must be emptied for the 0 or 1 expected
        // below to hold for this case alone.
        m_source->scans.clear();
        CPtr<CScanWrapper> wrapper = MakeWrapper();
        Source(*wrapper).SetPaperSizeCode(PS_Custom);
        Source(*wrapper).SetArea(c.Area);
        Source(*wrapper).SetColourMode(CM_BlackWhite);
        RecordingWarningSink warnings;
        const bool started = wrapper->Start();
        EXPECT_EQ(started, c.MessageId == nullptr);
        EXPECT_EQ(m_source->scans.size(), started ? 1 : 0);
        if (!c.MessageId)
            continue;
        ASSERT_EQ(warnings.warnings.size(), 1);
        // The message's name tells which limit was broken, and so which maximum the text must
        // contain.
        const bool width = QByteArray(c.MessageId).contains("WIDTH");
        // The unit follows the system's locale, so the expected text is formatted in the same way
        // and the test holds on metric and inch machines alike.
        const QString maximum =
            FormatMeasure(width ? 8500 : 14000, QLocale::system().measurementSystem() == QLocale::MetricSystem);
        EXPECT_TRUE(warnings.warnings.first().contains(maximum)) << warnings.warnings.first().toStdString();
    }
}

// The input is in thousandths of an inch: 8500 is 8.50 inches or 8.5 * 25.4 = 215.90 mm. A single
// thousandth is 0.0254 mm and is rounded to 0.03.
TEST(ScanMeasure, IsShownInMillimetresOrInches)
{
    EXPECT_EQ(FormatMeasure(8500, false), QStringLiteral("8.50"));
    EXPECT_EQ(FormatMeasure(8500, true), QStringLiteral("215.90"));
    EXPECT_EQ(FormatMeasure(1, true), QStringLiteral("0.03"));
}

// Whether a run takes more than one page, and whether its end ends the session.
TEST_F(ScanWrapperTest, RunsAreMultiPageFromTheFeederOrWithPauses)
{
    struct CCase
    {
        int32_t PauseMode;
        int32_t PaperSource;
        bool Duplex;
        bool MultiPage;
        bool EndsSession;
    };
    // Any one of feeder, duplex or pause mode is enough for a multi-page run, even from the
    // flatbed. Only the pause mode makes the end of the run go out to the session.
    const CCase cases[] = {
        {PM_None, PSRC_Flatbed, false, false, false}, {PM_None, PSRC_Feeder, false, true, false},
        {PM_None, PSRC_Flatbed, true, true, false},   {PM_Pause, PSRC_Flatbed, false, true, true},
        {PM_Pause, PSRC_Feeder, false, true, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "pause " << c.PauseMode << ", source " << c.PaperSource << ", duplex "
                                        << c.Duplex);
        m_source->scans.clear();
        // The callback is shared too; without a new one, the images and ends of earlier cases
        // would add up.
        m_outer = {};
        CPtr<CScanWrapper> wrapper = MakeWrapper();
        Source(*wrapper).GetFeederSettings().SetPauseMode(c.PauseMode);
        Source(*wrapper).GetFeederSettings().SetDuplex(c.Duplex);
        Source(*wrapper).SetPaperSource(c.PaperSource);
        ASSERT_TRUE(wrapper->Start());
        ASSERT_EQ(m_source->scans.size(), 1);
        EXPECT_EQ(m_source->scans.first()->GetMultiPage(), c.MultiPage);
        EXPECT_EQ(m_source->folders.first(), m_folder);

        // A page is passed on at once, while the end is passed on only where the case says so.
        // When it is, IsScanning stays true, so a caller cannot take false as the sign that the
        // end has arrived.
        m_source->DeliverImage(QStringLiteral("page"));
        EXPECT_EQ(m_outer.images, QStringList{QStringLiteral("page")});
        m_source->DeliverEnd();
        EXPECT_EQ(m_outer.ends, c.EndsSession ? 1 : 0);
        EXPECT_EQ(wrapper->IsScanning(), c.EndsSession) << "a run that is passed on stays the session's to end";
    }
}

// Stop keeps the session going; Abort lets the end that follows the stop end it; Finish ends it at once.
TEST_F(ScanWrapperTest, StopAbortAndFinishDecideWhatTheEndDoes)
{
    CPtr<CScanWrapper> wrapper = MakeWrapper();
    ASSERT_TRUE(wrapper->Start());
    // Stop returns false here although the source was told to stop, so the result does not say
    // whether the stop was carried out. The end that follows is kept from the callback and only
    // clears the running scan.
    EXPECT_FALSE(wrapper->Stop());
    EXPECT_EQ(m_source->stops, 1);
    m_source->DeliverEnd();
    EXPECT_EQ(m_outer.ends, 0);
    EXPECT_FALSE(wrapper->IsScanning());

    // Refused data: nothing is stopped.
    ASSERT_TRUE(wrapper->Start());
    // With the data refused, Stop returns before it reaches the source: the count stays at 1 and
    // the run begun above is still there for Abort to end.
    m_dialog.saveSucceeds = false;
    EXPECT_FALSE(wrapper->Stop());
    EXPECT_EQ(m_source->stops, 1);
    EXPECT_FALSE(wrapper->Start());
    m_dialog.saveSucceeds = true;

    // Abort only asks the source to stop. The callback hears of the end when the source delivers
    // it, so ends is still 0 in between.
    wrapper->Abort();
    EXPECT_EQ(m_source->stops, 2);
    EXPECT_EQ(m_outer.ends, 0);
    m_source->DeliverEnd();
    EXPECT_EQ(m_outer.ends, 1);

    CPtr<CScanWrapper> other = MakeWrapper();
    // This wrapper never started a scan, so no end would come from the source; Finish has to
    // report it itself.
    other->Finish();
    EXPECT_EQ(m_outer.ends, 2);
}

// A source that refuses the scan leaves no run behind that waits for an end.
TEST_F(ScanWrapperTest, RefusedScanLeavesNoRunningScan)
{
    CPtr<CScanWrapper> wrapper = MakeWrapper();
    m_source->failScan = true;
    EXPECT_THROW(wrapper->Start(), CCheckException);
    EXPECT_FALSE(wrapper->IsScanning());
    // The same wrapper is tried again as a preview, since both ways of starting must clear their
    // running state when the source throws.
    EXPECT_THROW(wrapper->StartPreview(), CCheckException);
    EXPECT_FALSE(wrapper->IsScanning());
}

// The preview scans the whole area once, without rotation, duplex or pauses, near 75 dpi.
TEST_F(ScanWrapperTest, PreviewScansTheWholeAreaNearSeventyFiveDpi)
{
    struct CCase
    {
        QList<int32_t> Resolutions;
        CArea MaxArea;
        int32_t Resolution;
        int32_t PaperSizeCode;
    };
    // From {30, 100, 200} the preview takes 100, which is 25 away from 75 where 30 is 45 away.
    // {150, 300} has nothing close, so the first entry is used. In {38, 112} both lie 37 away and
    // in {37, 113} both lie 38 away; each gives its first entry. With no list at all the 600 set
    // below stays. A maximum area only one thousandth wide makes the preview ask for the scanner's
    // maximum instead of a custom area.
    const CCase cases[] = {
        {{30, 100, 200}, {0, 0, 8500, 11000}, 100, PS_Custom},
        {{100, 150}, {0, 0, 8500, 11000}, 100, PS_Custom},
        {{150, 300}, {0, 0, 8500, 11000}, 150, PS_Custom},
        {{38, 112}, {0, 0, 8500, 11000}, 38, PS_Custom},
        {{37, 113}, {0, 0, 8500, 11000}, 37, PS_Custom},
        {{}, {0, 0, 8500, 11000}, 600, PS_Custom},
        {{75}, {0, 0, 1, 11000}, 75, PS_Maximum},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "first resolution " << (c.Resolutions.isEmpty() ? 0 : c.Resolutions[0]));
        m_source->scans.clear();
        m_source->Capabilities().resolutions = c.Resolutions;
        m_source->Capabilities().maxArea = c.MaxArea;
        CPtr<CScanWrapper> wrapper = MakeWrapper();
        IScanSourceSettings& source = Source(*wrapper);
        // Each of these values differs from what the preview must use, so a setting that was
        // merely copied would show up below.
        source.SetResolution(600);
        source.SetRotation(90);
        source.SetPaperSource(PSRC_Feeder);
        source.GetFeederSettings().SetDuplex(true);
        source.GetFeederSettings().SetPauseMode(PM_Pause);
        source.SetPaperSizeCode(16);
        ASSERT_TRUE(wrapper->StartPreview());
        EXPECT_TRUE(wrapper->IsScanning());
        ASSERT_EQ(m_source->scans.size(), 1);
        const IScanSettings& preview = *m_source->scans.first();
        const IScanSourceSettings& scanned = *preview.GetSourceSettings();
        EXPECT_FALSE(preview.GetMultiPage());
        EXPECT_EQ(preview.GetWindowMode(), WM_OwnDialog);
        EXPECT_EQ(scanned.GetResolution(), c.Resolution);
        EXPECT_EQ(scanned.GetRotation(), 0);
        EXPECT_FALSE(scanned.GetFeederSettings().GetDuplex());
        EXPECT_EQ(scanned.GetFeederSettings().GetPauseMode(), PM_None);
        EXPECT_EQ(scanned.GetPaperSizeCode(), c.PaperSizeCode);
        if (c.PaperSizeCode == PS_Custom) {
            EXPECT_EQ(scanned.GetArea(), (CArea{0, 0, c.MaxArea.Width(), c.MaxArea.Height()}));
        }
        // The dialog's own settings are not touched.
        EXPECT_EQ(source.GetResolution(), 600);
        EXPECT_EQ(source.GetRotation(), 90);
    }
}

// The tolerance is a share of the wanted value. For 250 and 0.3 it is 75, and 200 and 300 are both
// 50 away, so the earlier wins. For 75 and 0.5 it is 37.5, so 150 is too far and the result is -1,
// as for an empty list. A list that is not ascending, a wanted value of 0 and a tolerance above 1
// are errors of the caller and throw.
TEST(ScanNearestValue, TakesTheNearestWithinTheToleranceAndTheEarlierOnATie)
{
    EXPECT_EQ(FindNearestValue({100, 200, 300}, 250, 0.3), 200);
    EXPECT_EQ(FindNearestValue({50, 100, 200}, 75, 0.5), 50);
    EXPECT_EQ(FindNearestValue({150, 200}, 75, 0.5), -1);
    EXPECT_EQ(FindNearestValue({}, 75, 0.5), -1);
    EXPECT_THROW(FindNearestValue({100, 50}, 75, 0.5), CInternalError);
    EXPECT_THROW(FindNearestValue({50}, 0, 0.5), CInternalError);
    EXPECT_THROW(FindNearestValue({50}, 75, 1.5), CInternalError);
}

// The preview's page becomes the batch type's preview file; its end leaves the session alone while the
// preview is shown.
TEST_F(ScanWrapperTest, PreviewPageBecomesThePreviewFile)
{
    struct CPreview : IPreviewWindow
    {
        void LoadImage(const QString& path) override { loaded.append(path); }
        bool IsVisible() const override { return true; }
        QStringList loaded;
    } preview;
    CPtr<CScanWrapper> wrapper =
        MakeObject<CScanWrapper>(m_source.Get(), m_settings.Get(), m_folder, &m_dialog, &m_outer, &preview, 7);
    ASSERT_TRUE(wrapper->StartPreview());
    // A real file is needed because the wrapper moves it: afterwards the page's own path is gone
    // and 7.prv exists. It is closed before delivery so that its content is written and no open
    // handle holds it.
    const QString page = QDir(m_folder).filePath(QStringLiteral("preview.tif"));
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("image");
    file.close();
    m_source->DeliverImage(page);
    m_source->DeliverEnd();
    ASSERT_EQ(preview.loaded.size(), 1);
    EXPECT_TRUE(preview.loaded.first().endsWith(QStringLiteral("/7.prv")));
    EXPECT_TRUE(QFile::exists(preview.loaded.first()));
    EXPECT_FALSE(QFile::exists(page));
    EXPECT_TRUE(m_outer.images.isEmpty());
    EXPECT_EQ(m_outer.ends, 0);
    EXPECT_FALSE(wrapper->IsScanning());
}

// Defaults come from the source; a scanner without flatbed scans from its feeder.
TEST_F(ScanWrapperTest, ResetToDefaultsTakesTheSourcesDefaults)
{
    m_source->defaults->SetResolution(240);
    for (const bool flatbed : {true, false}) {
        m_source->Capabilities().flatbed = flatbed;
        CPtr<CScanWrapper> wrapper = MakeWrapper();
        Source(*wrapper).SetResolution(600);
        // The dialog serves both passes, so the number of loads is compared with the one before
        // the call. The load matters because the dialog must show the new values.
        const int loads = m_dialog.loads;
        EXPECT_TRUE(wrapper->ResetToDefaults());
        EXPECT_EQ(m_dialog.loads, loads + 1);
        EXPECT_EQ(Source(*wrapper).GetResolution(), 240);
        EXPECT_EQ(Source(*wrapper).GetPaperSource(), flatbed ? PSRC_Flatbed : PSRC_Feeder);
    }
    EXPECT_EQ(m_settings->GetSourceSettings()->GetResolution(), 0) << "the wrapper edits its own copy";
}

// The wrapper closes its source when it goes.
TEST_F(ScanWrapperTest, DestructionClosesTheSource)
{
    {
        // The inner block destroys the wrapper before the check. The fixture keeps its own pointer
        // to the source, so the count can still be read.
        CPtr<CScanWrapper> wrapper = MakeWrapper();
        EXPECT_EQ(wrapper->GetSourceName(), QStringLiteral("Desk scanner"));
        EXPECT_EQ(wrapper->GetSourceType(), SK_Twain);
        EXPECT_TRUE(wrapper->IsPreviewSupported());
    }
    EXPECT_EQ(m_source->closes, 1);
}
