/*
 * Tests the scan dialog and its custom paper size dialog by running scans on SANE's test device.
 * The fixture finds the device's source, loads settings for one profile and opens the dialog on
 * them; the dialog edits a copy, which the tests read through Edited(). Tests act on the controls,
 * call DoUpdateUI to let the dialog take in changes, and wait for scans to end. Scanned pages
 * arrive at a recording target, while page hooks and a device gate hold the scanner at a chosen
 * page so that stopping and timeouts happen at a known moment.
 */
#include "Dialogs/ScanDialog.h"
#include "Dialogs/CustomPaperSizeDialog.h"
#include "Dialogs/PaperSizeComboBox.h"
#include "Dialogs/Preview.h"
#include "Dialogs/ScanDialogControls.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Platform/Objects/SetupBase.h"
#include "SaneScanSupportTest.h"
#include "ScanSupport/ScanSupport.h"
#include "ScanSupport/ScanWrapper.h"
#include "Support/CatalogueTexts.h"
#include "Support/RecordingWarningSink.h"
#include "Support/SaneTestDevice.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

#include <tiffio.h>

#include <future>

using namespace Imbrel;
using namespace SaneTestDevice;

// LeakSanitizer's runtime looks this function up by its plain C name, hence the extern "C". The
// returned rule drops leak reports whose call stack passes through libsane-test, while other leaks
// are still reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libsane-test\n";
}

namespace
{
constexpr int32_t kProfileId = 7;

void SendMouse(QWidget* widget, QEvent::Type type, QPoint point, Qt::MouseButton button)
{
    // Qt reports the buttons still held after an event, so a release carries none although it
    // names the button that was let go.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(point), QPointF(widget->mapToGlobal(point)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void Press(QWidget* widget, QPoint point)
{
    SendMouse(widget, QEvent::MouseButtonPress, point, Qt::LeftButton);
}

// The event names no held button, so a drag has to rest on the press that was sent before it.
void Move(QWidget* widget, QPoint point)
{
    SendMouse(widget, QEvent::MouseMove, point, Qt::NoButton);
}

void Release(QWidget* widget, QPoint point)
{
    SendMouse(widget, QEvent::MouseButtonRelease, point, Qt::LeftButton);
}

void Click(QWidget* widget, QPoint point)
{
    Press(widget, point);
    Release(widget, point);
}

// Goes through QPushButton::click() instead of mouse events, so it also works while the dialog is
// hidden during a scan. On a disabled button it does nothing.
void Click(QPushButton* button)
{
    button->click();
}

// The events go straight to the widget, so the outcome does not depend on which window the desktop
// has made active.
void Key(QWidget* widget, int key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

// Stands in for the receiver of scanned pages. It keeps the file paths in order of arrival and
// counts the ends of sessions; a preview or a single run is not meant to raise that count.
class CRecordingTarget : public IScanCallback
{
public:
    void OnImageReady(IScannedImage* image) override
    {
        // The path is stored before onImage runs, so the callback already finds the new page in
        // the list.
        files.append(image->GetFilePath());
        if (onImage)
            onImage();
    }
    void OnPageStarted() override {}
    void OnScanFinished() override { ++ends; }

    QStringList files;
    int ends = 0;
    std::function<void()> onImage;
};

// Compares lists by the values behind the items, which do not change with the language of the
// texts.
QList<int32_t> DataOf(const QComboBox* list)
{
    QList<int32_t> values;
    for (int index = 0; index < list->count(); ++index)
        values.append(list->itemData(index).toInt());
    return values;
}

// Gives an invalid size of -1 x -1 when the file cannot be opened, so a missing page fails the
// size comparison instead of stopping the test run.
QSize TiffSize(const QString& path)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return {};
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFClose(tiff);
    return QSize(int(width), int(height));
}

class ScanDialogTest : public SaneScanSupportTest
{
protected:
    void SetUp() override
    {
        // The base creates the scan support that everything below is taken from. If an ASSERT here
        // fails, the test body is skipped but TearDown still runs, so it has to cope with members
        // that were not set.
        SaneScanSupportTest::SetUp();
        m_folder = Path(QStringLiteral("Raw"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        m_source = m_scanSupport->FindScanSource(1, DeviceName);
        ASSERT_TRUE(m_source);
        KeepTestBackendLoaded();
        m_settings = m_scanSupport->LoadScanSettings(kProfileId, DeviceName, 1);
    }
    void TearDown() override
    {
        // The dialog was built on the source, the settings and the scan support, so it goes first.
        // The source and settings follow, and the base destroys the scan support they came from
        // last.
        m_dialog.reset();
        m_source.Release();
        m_settings.Release();
        SaneScanSupportTest::TearDown();
    }

    // Without a target the dialog only edits settings and hides its Scan button; tests that scan
    // pages have to pass one. The target must outlive the scans started here.
    CScanDialog& Open(IScanCallback* target = nullptr)
    {
        m_dialog = std::make_unique<CScanDialog>(*m_scanSupport, kProfileId, m_source.Get(), m_settings.Get(), m_folder,
                                                 target, QStringLiteral("Pellary"), nullptr);
        m_dialog->resize(900, 600);
        m_dialog->show();
        return *m_dialog;
    }

    // The dialog's own copy of the settings, not m_settings. Needs a dialog made by Open().
    IScanSourceSettings& Edited() const { return *m_dialog->GetSettings()->GetSourceSettings(); }

    // The wait ends when the scanner has finished, but the dialog shows the result only once
    // DoUpdateUI has run, so callers can check the controls right afterwards.
    void PreviewScan()
    {
        Click(m_dialog->PreviewButton());
        WaitUntil([this] { return !m_dialog->GetWrapper()->IsScanning(); });
        m_dialog->DoUpdateUI();
    }

    RecordingWarningSink m_warnings;
    QString m_folder;
    CPtr<IScanSource> m_source;
    CPtr<IScanSettings> m_settings;
    std::unique_ptr<CScanDialog> m_dialog;
};
} // namespace

// The title names the source; every label, button and group is the catalogue's.
TEST_F(ScanDialogTest, TitleAndTextsComeFromTheCatalogue)
{
    CScanDialog& dialog = Open();
    EXPECT_EQ(dialog.windowTitle(), DeviceName + QStringLiteral(" - Pellary"));
    // The image size text is left out of the comparison because it is computed from the current
    // settings. An empty result means that no text differs from the catalogue.
    EXPECT_EQ(CatalogueTexts::FixedTexts(dialog, {dialog.ImageSizeText()}), QStringList());
    EXPECT_EQ(CatalogueTexts::LiteralAmpersands(dialog), QStringList());
}

// Every list shows what the test device can do, and the editing goes to a copy.
TEST_F(ScanDialogTest, ControlsAreFilledFromTheDevice)
{
    // Colour differs from the black and white chosen later and from the device's default grey, so
    // the checks below can tell the caller's settings, the edited copy and the defaults apart.
    m_settings->GetSourceSettings()->SetColourMode(CM_Colour);
    CScanDialog& dialog = Open();
    EXPECT_TRUE(dialog.IsSettingsOnly());
    EXPECT_FALSE(dialog.ScanButton()->isVisible());
    EXPECT_EQ(DataOf(dialog.ResolutionList()), (QList<int32_t>{200, 300, 600}));
    EXPECT_TRUE(dialog.ResolutionList()->itemText(1).contains(
        Messages::Text(QStringLiteral("MSG_PY_SCAN_DIALOG_FOR_NORMAL_TEXT"))));
    EXPECT_EQ(DataOf(dialog.ColourModeList()), (QList<int32_t>{CM_BlackWhite, CM_Grey, CM_Colour}));
    EXPECT_EQ(DataOf(dialog.CompressionList()), (QList<int32_t>{CO_None, CO_Jpeg}));
    EXPECT_EQ(DataOf(dialog.RotationList()), QList<int32_t>{0});
    EXPECT_FALSE(dialog.RotationList()->isEnabled()) << "one rotation leaves nothing to choose";
    // The device's default resolution (100) is not offered: the first item is shown.
    EXPECT_EQ(dialog.ResolutionList()->currentData().toInt(), 200);

    // Choosing black and white offers the compressions of black and white.
    dialog.ColourModeList()->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so the
    // signal is sent by hand.
    emit dialog.ColourModeList()->activated(0);
    EXPECT_EQ(DataOf(dialog.CompressionList()), (QList<int32_t>{CO_None, CO_Group3, CO_Group4}));

    // Paper sizes: the user's area, the maximum, the custom button, then the sizes that fit (no A4).
    CPaperSizeComboBox* paper = dialog.PaperSizeList();
    EXPECT_TRUE(paper->HasPaperSize(PS_Custom));
    EXPECT_TRUE(paper->HasPaperSize(PS_Maximum));
    EXPECT_TRUE(paper->HasPaperSize(23));
    EXPECT_FALSE(paper->HasPaperSize(16));
    EXPECT_EQ(paper->GetSelectedPaperSize(), PS_Maximum);
    // The maximum is 7874 thousandths of an inch. At 200 dots per inch that is 7874 * 200 / 1000 =
    // 1574.8, shown without its fraction. The comparison takes the 11 characters of the size and
    // ignores what follows.
    EXPECT_EQ(dialog.ImageSizeText()->text().left(11), QStringLiteral("1574 x 1574"));

    // The device has a feeder and a flatbed, no duplex.
    dialog.UseFeederBox()->setChecked(true);
    dialog.DoUpdateUI();
    EXPECT_TRUE(dialog.UseFeederBox()->isEnabled());
    EXPECT_FALSE(dialog.DuplexBox()->isEnabled());
    EXPECT_FALSE(dialog.PauseBox()->isEnabled());

    // Saving puts the controls' values into the edited copy and also writes the profile, which is
    // why both are read back below.
    ASSERT_TRUE(dialog.SaveData());
    EXPECT_EQ(Edited().GetColourMode(), CM_BlackWhite);
    EXPECT_EQ(Edited().GetResolution(), 200);
    EXPECT_EQ(Edited().GetPaperSource(), PSRC_Feeder);
    EXPECT_EQ(m_settings->GetSourceSettings()->GetColourMode(), CM_Colour) << "the caller's settings are a copy";
    // Every save writes the batch type's profile.
    CPtr<IScanSettings> stored = m_scanSupport->LoadScanSettings(kProfileId, DeviceName, 1);
    EXPECT_EQ(stored->GetSourceSettings()->GetColourMode(), CM_BlackWhite);

    // Defaults: the device's own settings, shown at once.
    dialog.DefaultsLink()->click();
    EXPECT_EQ(Edited().GetColourMode(), CM_Grey);
    EXPECT_EQ(dialog.ColourModeList()->currentData().toInt(), CM_Grey);
    EXPECT_FALSE(dialog.UseFeederBox()->isChecked());
    EXPECT_EQ(DataOf(dialog.CompressionList()), (QList<int32_t>{CO_None, CO_Jpeg})) << "grey's compressions";
}

// An empty pause value is refused with one warning, while 0 is a valid value. After a refusal the
// value is not compared, since nothing new was saved.
TEST_F(ScanDialogTest, PauseValueIsCheckedWhenPausing)
{
    CScanDialog& dialog = Open();
    dialog.PauseBox()->setChecked(true);
    struct Case
    {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {{"12", true}, {"", false}, {"0", true}};
    for (const Case& c : cases) {
        dialog.PauseEdit()->setText(QString::fromLatin1(c.text));
        m_warnings.warnings.clear();
        EXPECT_EQ(dialog.SaveData(), c.accepted) << c.text;
        EXPECT_EQ(m_warnings.warnings.size(), c.accepted ? 0 : 1) << c.text;
        if (c.accepted) {
            EXPECT_EQ(Edited().GetFeederSettings().GetPauseValue(), QString::fromLatin1(c.text).toInt());
        }
    }
    EXPECT_EQ(Edited().GetFeederSettings().GetPauseMode(), PM_Pause);

    // Letters are refused as a whole, and the edit keeps its text.
    dialog.PauseEdit()->setText(QStringLiteral("1"));
    // setText leaves the cursor at the end, so the accepted 5 turns 1 into 15. The refused letter
    // brings up the balloon, and the next accepted key takes it away.
    dialog.PauseEdit()->setFocus();
    Key(dialog.PauseEdit(), Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(dialog.PauseEdit()->text(), QStringLiteral("1"));
    EXPECT_TRUE(dialog.PauseEdit()->IsBalloonShown());
    Key(dialog.PauseEdit(), Qt::Key_5, QStringLiteral("5"));
    EXPECT_EQ(dialog.PauseEdit()->text(), QStringLiteral("15"));
    EXPECT_FALSE(dialog.PauseEdit()->IsBalloonShown());
}

// A preview scan shows the device's picture; an area drawn on it goes into the settings, and the next
// scan takes only that area.
TEST_F(ScanDialogTest, PreviewSelectionLimitsTheScan)
{
    // Declared before the dialog opens because the dialog reports pages and the end of the session
    // to it.
    CRecordingTarget target;
    CScanDialog& dialog = Open(&target);
    EXPECT_FALSE(dialog.Preview()->HasImage());
    // Without a picture a press starts nothing.
    Click(dialog.Preview(), QPoint(30, 30));
    dialog.DoUpdateUI();
    EXPECT_FALSE(dialog.Preview()->IsChanged());

    PreviewScan();
    EXPECT_EQ(dialog.ScanButton()->text(), Messages::Text(QStringLiteral("MSG_PY_SCAN_DIALOG_SCAN")))
        << "the preview's end gives the Scan button back";
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_TRUE(dialog.Preview()->HasImage());
    EXPECT_TRUE(FileSystem::Exists(GetScanPreviewPath(kProfileId)));
    EXPECT_EQ(target.ends, 0) << "a preview does not end the session";
    const CPixelRect image = dialog.Preview()->GetImageRect();
    ASSERT_FALSE(image.IsEmpty());
    EXPECT_EQ(dialog.Preview()->GetSelectionRect(), image) << "the maximum size selects the whole picture";

    // The bottom-right corner is dragged to the middle of the picture.
    const QPoint corner(image.Right - 2, image.Bottom - 2);
    const QPoint middle(image.Left + image.Width() / 2, image.Top + image.Height() / 2);
    Press(dialog.Preview(), corner);
    Move(dialog.Preview(), middle);
    Release(dialog.Preview(), middle);
    EXPECT_TRUE(dialog.Preview()->IsChanged());
    EXPECT_EQ(dialog.Preview()->GetChangeKind(), 2);
    dialog.DoUpdateUI();
    EXPECT_FALSE(dialog.Preview()->IsChanged()) << "applied once";
    EXPECT_EQ(dialog.PaperSizeList()->GetSelectedPaperSize(), PS_Custom) << "a resize is the user's area";
    EXPECT_EQ(Edited().GetPaperSizeCode(), PS_Custom);
    // The middle of the picture stands for half of 7874, that is 3937. The drag works in whole
    // screen pixels, so the area may miss that by 7874 / 50 = 157.
    const CArea area = Edited().GetArea();
    EXPECT_EQ(area.Left, 0);
    EXPECT_NEAR(area.Width(), 7874 / 2, 7874 / 50);
    EXPECT_NEAR(area.Height(), 7874 / 2, 7874 / 50);

    // Scan: the dialog hides, the page arrives, and the dialog comes back with Resume.
    dialog.ResolutionList()->setCurrentIndex(0);
    // The current item is the first resolution, 200. The width expected further down follows from
    // it: an area of 3937 gives 3937 * 200 / 1000 = 787 pixels, give or take 2.
    Click(dialog.ScanButton());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.ScanButton()->text(), Messages::Text(QStringLiteral("MSG_PY_SCAN_DIALOG_STOP_SCAN")));
    // DoUpdateUI is called inside the condition because it is what brings the dialog back once the
    // scan has ended.
    WaitUntil([&] {
        dialog.DoUpdateUI();
        return dialog.isVisible();
    });
    EXPECT_EQ(dialog.ScanButton()->text(), Messages::Text(QStringLiteral("MSG_PY_SCAN_DIALOG_RESUME")));
    ASSERT_EQ(target.files.size(), 1);
    const QSize page = TiffSize(target.files.first());
    EXPECT_NEAR(page.width(), area.Width() * 200 / 1000, 2);
    EXPECT_NEAR(page.height(), area.Height() * 200 / 1000, 2);
    EXPECT_EQ(target.ends, 0) << "a run without pauses leaves the session open";

    // Closing ends the session.
    dialog.OnCloseButton();
    EXPECT_EQ(target.ends, 1);
    EXPECT_FALSE(dialog.isVisible());
}

// Stop during a scan disables the button until the scanner reports the end; the dialog then comes back
// with Resume.
TEST_F(ScanDialogTest, StopDuringAScan)
{
    // The settings are changed before Open(), since the dialog copies them and would not see later
    // changes. The feeder is needed to get a second sheet that Stop can prevent.
    IScanSourceSettings& settings = *m_settings->GetSourceSettings();
    settings.SetPaperSource(PSRC_Feeder);
    settings.SetPaperSizeCode(PS_Custom);
    settings.SetArea({0, 0, 1000, 1000});
    CRecordingTarget target;
    CScanDialog& dialog = Open(&target);
    std::promise<void> stopped;
    // A shared_future can be copied into the hook, which a plain future could not, and the copy
    // keeps the shared state alive for as long as the hook exists.
    std::shared_future<void> stoppedFuture = stopped.get_future().share();
    // The second sheet waits until the first has been seen and Stop pressed.
    SetPageHook([stoppedFuture](CSaneDevice&, int32_t page, TPageStage stage) {
        // Pages count from 0, so page 1 is the second sheet. The wait is limited to 30 seconds so
        // that the test still ends if the first page never arrives.
        if (page == 1 && stage == TPageStage::Starting)
            stoppedFuture.wait_for(std::chrono::seconds(30));
    });
    bool disabledWhileStopping = false;
    bool pressed = false;
    target.onImage = [&] {
        // Lets a further page pass without pressing again; a second set_value on the same promise
        // would throw.
        if (std::exchange(pressed, true))
            return;
        // The order matters: Stop is pressed and the button's state is read while the second sheet
        // is still held, and only then is that sheet let go. Later the button is enabled again, so
        // the state could not be observed.
        Click(dialog.ScanButton());
        dialog.DoUpdateUI();
        disabledWhileStopping = !dialog.ScanButton()->isEnabled();
        stopped.set_value();
    };
    Click(dialog.ScanButton());
    EXPECT_FALSE(dialog.isVisible());
    WaitUntil([&] {
        dialog.DoUpdateUI();
        return dialog.isVisible();
    });
    SetPageHook({});
    dialog.DoUpdateUI();
    EXPECT_TRUE(disabledWhileStopping);
    EXPECT_TRUE(dialog.ScanButton()->isEnabled());
    EXPECT_EQ(dialog.ScanButton()->text(), Messages::Text(QStringLiteral("MSG_PY_SCAN_DIALOG_RESUME")));
    // The single file shows that the sheet held back at Stop did not reach the target. The session
    // stays open, so the operator can resume.
    EXPECT_EQ(target.files.size(), 1);
    EXPECT_EQ(target.ends, 0);
}

// A scanner that stops answering during a scan: at the answer deadline the operator reads why, and the dialog
// comes back; once the scanner answers again, it scans.
TEST_F(ScanDialogTest, ScannerThatStopsAnsweringEndsTheScanWithTheMessage)
{
    CRecordingTarget target;
    CScanDialog& dialog = Open(&target);
    DeviceGate device;
    {
        // The short deadline applies only within this block, so the preview scan after it is not
        // bound to one second.
        const AnswerDeadline deadline(std::chrono::seconds(1));
        // The device has to be held before the click, or the first page could start before the
        // hold takes effect.
        device.Hold(0, TPageStage::Starting);
        Click(dialog.ScanButton());
        EXPECT_FALSE(dialog.isVisible());
        WaitUntil([&] {
            dialog.DoUpdateUI();
            return dialog.isVisible();
        });
        EXPECT_TRUE(dialog.isVisible());
        // Compares the whole list, so exactly this one message may appear, and no second one for
        // the same failed scan.
        EXPECT_EQ(m_warnings.warnings, QStringList{Messages::Format(QStringLiteral("ERR_SCANNER_NOT_RESPONDING"),
                                                                    {DeviceName, QStringLiteral("1")})});
        EXPECT_TRUE(target.files.isEmpty());
    }
    device.Answer();
    // The scan given up by the dialog may still occupy the source after the device answers, so the
    // next scan waits until the source is idle.
    WaitUntil([&] { return m_source->GetState() == SS_Idle; });
    m_warnings.warnings.clear();
    PreviewScan();
    EXPECT_TRUE(dialog.Preview()->HasImage());
    EXPECT_TRUE(m_warnings.warnings.isEmpty()) << m_warnings.warnings.join(QLatin1Char('\n')).toStdString();
}

// A custom size is rounded into the scanner and selects a standard code when one matches.
TEST_F(ScanDialogTest, CustomSizeAndPaperChoices)
{
    CScanDialog& dialog = Open();
    CPaperSizeComboBox* paper = dialog.PaperSizeList();
    QList<QSize> asked;
    std::optional<QSize> answer = QSize(3000, 2000);
    // Replaces the size dialog: the lambda returns whatever answer holds at the time, and an empty
    // optional means that the user cancelled. It also checks the maximum offered each time.
    paper->SetCustomSizeAsker([&](QSize current, QSize maximum, QWidget*) {
        asked.append(current);
        EXPECT_EQ(maximum, QSize(7874, 7874));
        return answer;
    });
    // Repeats what a choice by the user does: the index changes, activated is emitted, and
    // DoUpdateUI carries the new size on to the settings and the preview.
    auto choose = [&](int index) {
        paper->setCurrentIndex(index);
        emit paper->activated(index);
        dialog.DoUpdateUI();
    };
    const int customRow = 2;
    ASSERT_EQ(paper->itemText(customRow), Messages::Text(QStringLiteral("MSG_PY_SCAN_DIALOG_CUSTOM")));
    choose(customRow);
    EXPECT_EQ(paper->GetSelectedPaperSize(), PS_Custom);
    EXPECT_EQ(Edited().GetArea(), (CArea{0, 0, 3000, 2000}));
    // The right edge of the selection is a fraction measured from the right side of the picture. A
    // width of 3000 out of 7874 covers about 0.381, which leaves about 0.619.
    EXPECT_EQ(dialog.Preview()->GetSelection().Right, 1 - 3000 / 7874.0);

    // B6 (ISO, 4921 x 6929) is found by its size.
    answer = QSize(4921, 6929);
    choose(customRow);
    EXPECT_EQ(paper->GetSelectedPaperSize(), 23);
    EXPECT_EQ(Edited().GetPaperSizeCode(), 23);
    EXPECT_EQ(Edited().GetArea(), (CArea{0, 0, 4921, 6929}));

    // Cancel shows the row of the current area again.
    answer.reset();
    choose(customRow);
    // Without the reset the list would stay on the custom row, which is a command and not a paper
    // size. The area of the last accepted answer remains in force.
    EXPECT_EQ(paper->GetSelectedPaperSize(), 23);

    // The maximum size.
    choose(1);
    EXPECT_EQ(Edited().GetPaperSizeCode(), PS_Maximum);
    EXPECT_EQ(Edited().GetArea(), (CArea{0, 0, 7874, 7874}));
    // One question for each choice of the custom row, the cancelled one included; choosing the
    // maximum asks nothing.
    EXPECT_EQ(asked.size(), 3);
}

TEST_F(ScanDialogTest, CustomSizeDialogSwitchesUnitsWithinTheMaximum)
{
    // The unit is stored before the dialog is built, so that it opens in millimetres whatever was
    // stored before.
    CSetupBase(QStringLiteral("ScanDialog"), QStringLiteral("MeasureUnits")).SetString(QStringLiteral("1"));
    CCustomPaperSizeDialog dialog(QSize(8267, 11000), QSize(8500, 14000), nullptr);
    EXPECT_EQ(CatalogueTexts::FixedTexts(dialog), QStringList());
    const QString point = QLocale::system().decimalPoint();
    // 8267 thousandths of an inch are 209.98 mm, shown with one decimal as 210.0. In inches the
    // same width shows two decimals, 8.27. The decimal point follows the system's locale.
    EXPECT_EQ(dialog.WidthEdit()->text(), QStringLiteral("210") + point + QStringLiteral("0"));
    dialog.SwitchUnit(2);
    EXPECT_EQ(dialog.WidthEdit()->text(), QStringLiteral("8") + point + QStringLiteral("27"));
    // Switching back works from the exact size and not from the text on display: 8.27 inches would
    // come to 210.06 mm and show as 210.1.
    dialog.SwitchUnit(1);
    EXPECT_EQ(dialog.WidthEdit()->text(), QStringLiteral("210") + point + QStringLiteral("0"));

    // Too wide: the dialog stays open with the message.
    dialog.WidthEdit()->setText(QStringLiteral("300"));
    dialog.accept();
    // Rejected is also the result of a dialog that has not been closed yet, so together with the
    // warning this shows that accept() did not go through. 300 mm are about 11811 thousandths of
    // an inch, above the maximum of 8500.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    ASSERT_EQ(m_warnings.warnings.size(), 1);
    dialog.WidthEdit()->setText(QStringLiteral("100"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The size comes back in thousandths of an inch: 100 mm / 25.4 = 3.937 inches, so 3937.
    EXPECT_EQ(dialog.GetSize().width(), 3937);
}
