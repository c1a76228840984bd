/*
 * These tests check the decisions behind the scan dialog without opening it: which resolutions and
 * paper sizes are offered, which controls are enabled, how sizes are shown and read, how the
 * preview selection moves, and which source is preselected. Nearly all of them are tables of
 * inputs and expected results run through one function. Lengths are thousandths of an inch, while
 * the preview works in pixels or in fractions cut from each side. Only the folder check touches
 * the disk, in a temporary home.
 */
#include "ScanSupport/ScanDialogRules.h"
#include "Platform/Objects/Messages.h"
#include "ScanSupport/PaperSizeChoice.h"
#include "ScanSupport/ScanSourceChoice.h"
#include "ScanSupport/SelectionGeometry.h"
#include "Support/TempHomeTest.h"
#include "Workspace/BatchTypes/ScanSourceOptions.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace Imbrel;

TEST(ScanDialogRules, ResolutionsFollowTheStandardOnes)
{
    struct Case
    {
        QList<int32_t> source;
        QList<int32_t> offered;
    };
    // The offered list is built around 200, 300 and 600, each taking the nearest resolution that
    // is close enough. How close depends on the target: 400 is 100 away from 300 and is left out,
    // whereas 500 is also 100 away from 600 and is offered. In the first row 150 therefore stands
    // for 200 and nothing stands for the other two.
    const Case cases[] = {
        {{150, 400}, {150}},
        {{75, 150, 200, 300, 400, 600, 1200}, {200, 300, 600}},
        {{}, {}},
        {{50, 75, 100, 150, 200, 240, 300, 400, 600, 1200}, {200, 300, 600}},
        // 240 is nearest to 200 and, once offered, not offered again for 300.
        {{100, 240, 1200}, {240}},
        {{180, 310, 620}, {180, 310, 620}},
        // 500 is within 180 of 600 but nearer to nothing else.
        {{500}, {500}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MergeStandardResolutions(c.source), c.offered) << c.source.size();
}

TEST(ScanDialogRules, EnablingFollowsScanStateAndSource)
{
    // The common starting point: every list has entries and the device has all its parts, but the
    // feeder is not in use. Each row changes only what it is about.
    CScanDialogState idle;
    idle.ResolutionCount = 3;
    idle.ColourModeCount = 3;
    idle.CompressionCount = 2;
    idle.RotationCount = 1;
    idle.PaperSizeCount = 5;
    idle.HasFeeder = true;
    idle.HasFlatbed = true;
    idle.HasDuplex = true;

    struct Case
    {
        const char* name;
        // Both functions work on copies, this one on the idle state and the other on the base
        // enabling, so a row states just its differences.
        std::function<void(CScanDialogState&)> change;
        std::function<void(CScanDialogEnabling&)> expected;
    };
    const Case cases[] = {
        {"idle flatbed", [](CScanDialogState&) {}, [](CScanDialogEnabling&) {}},
        {"scanning", [](CScanDialogState& s) { s.Scanning = true; },
         [](CScanDialogEnabling& e) {
             // The scan button is missing from this list on purpose: it stays enabled during a
             // scan and goes off only once a stop has been requested.
             e.Resolution = e.ColourMode = e.BrightnessMode = e.Compression = e.PaperSize = false;
             e.IdleButtons = e.UseFeeder = e.Pause = false;
         }},
        {"stop requested", [](CScanDialogState& s) { s.Scanning = s.StopRequested = true; },
         [](CScanDialogEnabling& e) {
             e.Resolution = e.ColourMode = e.BrightnessMode = e.Compression = e.PaperSize = false;
             e.IdleButtons = e.UseFeeder = e.Pause = e.ScanButton = false;
         }},
        {"settings only, idle", [](CScanDialogState& s) { s.SettingsOnly = true; },
         [](CScanDialogEnabling& e) { e.ScanButton = false; }},
        {"settings only, preview scan", [](CScanDialogState& s) { s.SettingsOnly = s.Scanning = true; },
         [](CScanDialogEnabling& e) {
             // Unlike the idle settings-only row, the scan button stays enabled here, because a
             // preview scan is running.
             e.Resolution = e.ColourMode = e.BrightnessMode = e.Compression = e.PaperSize = false;
             e.IdleButtons = e.UseFeeder = e.Pause = false;
         }},
        {"feeder used", [](CScanDialogState& s) { s.UseFeeder = true; },
         [](CScanDialogEnabling& e) {
             // Duplex needs both a feeder in use and a device that supports it. Using the feeder
             // also takes away the pause.
             e.Duplex = true;
             e.UncheckDuplex = false;
             e.Pause = false;
         }},
        {"feeder only", [](CScanDialogState& s) { s.HasFlatbed = false, s.UseFeeder = true; },
         [](CScanDialogEnabling& e) {
             // Without a flatbed there is no choice to make, so the feeder box is disabled
             // although the feeder remains in use.
             e.UseFeeder = false;
             e.Duplex = true;
             e.UncheckDuplex = false;
             e.Pause = false;
         }},
        {"no duplex", [](CScanDialogState& s) { s.HasDuplex = false, s.UseFeeder = true; },
         [](CScanDialogEnabling& e) {
             // Duplex itself stays off as in the base. UncheckDuplex still turns false, since it
             // follows the use of the feeder and not the support for duplex.
             e.UncheckDuplex = false;
             e.Pause = false;
         }},
        {"pause checked", [](CScanDialogState& s) { s.PauseChecked = true; },
         [](CScanDialogEnabling& e) { e.PauseValue = true; }},
        {"manual brightness", [](CScanDialogState& s) { s.BrightnessMode = BM_Manual; },
         [](CScanDialogEnabling& e) { e.BrightnessValueShown = e.BrightnessValue = true; }},
        {"manual brightness while scanning",
         [](CScanDialogState& s) { s.BrightnessMode = BM_Manual, s.Scanning = true; },
         [](CScanDialogEnabling& e) {
             e.Resolution = e.ColourMode = e.BrightnessMode = e.Compression = e.PaperSize = false;
             e.IdleButtons = e.UseFeeder = e.Pause = false;
             // The value stays visible during the scan but cannot be edited: BrightnessValue keeps
             // its base setting.
             e.BrightnessValueShown = true;
         }},
        {"one paper size, empty lists",
         [](CScanDialogState& s) { s.PaperSizeCount = 1, s.ResolutionCount = 0, s.CompressionCount = 0; },
         [](CScanDialogEnabling& e) { e.PaperSize = e.Preview = e.Resolution = e.Compression = false; }},
    };
    // What the idle row expects. The flags not set here keep the defaults of the type, and the
    // rows that need them switch them on.
    CScanDialogEnabling base;
    base.Resolution = base.ColourMode = base.BrightnessMode = base.Compression = base.PaperSize = true;
    base.Preview = base.ScanButton = base.IdleButtons = base.UseFeeder = base.UncheckDuplex = base.Pause = true;
    for (const Case& c : cases) {
        CScanDialogState state = idle;
        c.change(state);
        CScanDialogEnabling expected = base;
        c.expected(expected);
        // The whole structure is compared, so a flag that changes without being named in the row
        // fails as well.
        EXPECT_EQ(DecideScanDialogEnabling(state), expected) << c.name;
    }
}

TEST(ScanDialogRules, CustomSizesNeverShowMoreThanTheMaximum)
{
    struct Case
    {
        int32_t thousandths;
        int32_t maximum;
        int32_t unit;
        const char* shown;
    };
    // Rounding is normal until it would pass the maximum. 8267 is 8.267 inches, shown as 8.27, or
    // 209.98 mm, shown as 210.0. For 8996 the rounded 9.00 would mean 9000: with a maximum of 8996
    // it is lowered to 8.99, with 9000 it may stand.
    const Case cases[] = {
        {8267, 20000, MeasureUnit::Inches, "8.27"},
        {8267, 20000, MeasureUnit::Millimetres, "210.0"},
        // 8270 thousandths are 210.058 mm: 210.1 would read back as 8271.
        {8270, 8270, MeasureUnit::Millimetres, "210.0"},
        {8270, 9000, MeasureUnit::Millimetres, "210.1"},
        // 200 mm scanners: 200.0 mm would be 7874.02 thousandths.
        {7874, 7874, MeasureUnit::Millimetres, "199.9"},
        {7874, 8000, MeasureUnit::Millimetres, "200.0"},
        {8996, 8996, MeasureUnit::Inches, "8.99"},
        {8996, 9000, MeasureUnit::Inches, "9.00"},
        {0, 9000, MeasureUnit::Inches, "0.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShowCustomSize(c.thousandths, c.maximum, c.unit, QStringLiteral(".")), QString::fromLatin1(c.shown))
            << c.thousandths << " max " << c.maximum << " unit " << c.unit;
    // The decimal point is the one passed in, so the result does not depend on the system's
    // locale.
    EXPECT_EQ(ShowCustomSize(8267, 20000, MeasureUnit::Inches, QStringLiteral(",")), QStringLiteral("8,27"));
}

TEST(ScanDialogRules, TypedSizesReadInTheirUnit)
{
    struct Case
    {
        const char* text;
        int32_t unit;
        const char* point;
        bool readable;
        int32_t thousandths;
    };
    // Reading drops the fraction of a thousandth: 210 mm are 8267.7 thousandths and give 8267. A
    // negative number is readable but counts as 0. Only the given decimal point is accepted, so
    // "8.5" fails where the point is a comma.
    const Case cases[] = {
        {"210", MeasureUnit::Millimetres, ".", true, 8267}, {"8.27", MeasureUnit::Inches, ".", true, 8270},
        {"8,5", MeasureUnit::Inches, ",", true, 8500},      {"", MeasureUnit::Inches, ".", true, 0},
        {"-3", MeasureUnit::Inches, ".", true, 0},          {"1.2.3", MeasureUnit::Inches, ".", false, 0},
        {"8.5", MeasureUnit::Inches, ",", false, 0},        {"abc", MeasureUnit::Millimetres, ".", false, 0},
    };
    for (const Case& c : cases) {
        // No row expects -7, so a readable text must really have written its result. For
        // unreadable texts the output is left unchecked.
        int32_t thousandths = -7;
        EXPECT_EQ(ReadCustomSize(QString::fromLatin1(c.text), c.unit, QString::fromLatin1(c.point), thousandths),
                  c.readable)
            << c.text;
        if (c.readable) {
            EXPECT_EQ(thousandths, c.thousandths) << c.text;
        }
    }
    // 3 is no known unit, and the factor is refused with an exception instead of falling back to
    // some default.
    EXPECT_ANY_THROW(GetUnitFactor(3));
}

TEST(ScanDialogRules, ImageSizeIsInPixelsAtTheResolution)
{
    // Pixels are cut off, not rounded: 8267 * 300 / 1000 is 2480.1 and gives 2480, 11692 * 300 /
    // 1000 is 3507.6 and gives 3507.
    EXPECT_EQ(FormatImageSize({0, 0, 8267, 11692}, 300),
              QStringLiteral("2480 x 3507 ") + Messages::Text(QStringLiteral("MSG_PY_SCAN_DIALOG_PIXEL")) +
                  QStringLiteral(" @ 300") + Messages::Text(QStringLiteral("MSG_PY_SCAN_DIALOG_DPI")));
    // The size comes from the differences of the edges, not from the far corner: 1000 by 2000
    // thousandths at 100 dpi are 100 by 200 pixels.
    EXPECT_TRUE(FormatImageSize({1000, 1000, 2000, 3000}, 100).startsWith(QStringLiteral("100 x 200 ")));
}

TEST(ScanDialogRules, PaperSizeRowsFollowTheSource)
{
    using R = CPaperSizeRecord;
    // The separator closes the group of special rows even when no paper follows. The custom button
    // is absent because the source does not offer PS_Custom.
    EXPECT_EQ(BuildPaperSizeRecords({PS_Maximum}), (QList<R>{{R::PaperSize, PS_Maximum}, {R::Separator, 0}}));
    // Fanfold (3) and envelopes are not offered; the order is the display order, not the source's.
    EXPECT_EQ(BuildPaperSizeRecords({PS_Maximum, 3, 6, 16, 23, 40, PS_Custom}), (QList<R>{{R::PaperSize, PS_Custom},
                                                                                          {R::PaperSize, PS_Maximum},
                                                                                          {R::CustomButton, 0},
                                                                                          {R::Separator, 0},
                                                                                          {R::PaperSize, 16},
                                                                                          {R::PaperSize, 6},
                                                                                          {R::PaperSize, 23}}));
    // Without a maximum or custom row there is no group to close, hence no separator.
    EXPECT_EQ(BuildPaperSizeRecords({6}), (QList<R>{{R::PaperSize, 6}}));
    EXPECT_TRUE(BuildPaperSizeRecords({}).isEmpty());
}

TEST(SelectionGeometry, ConversionsBetweenPixelsFractionsAndPaper)
{
    const CPixelRect image{20, 20, 220, 120};
    // The fractions are what is cut from the left, top, right and bottom, not coordinates. In the
    // 200 by 100 image, 0.25 cuts 50 pixels from the left (20 to 70) and from the right (220 to
    // 170), 0.5 cuts 50 from the top (20 to 70), and the bottom stays at 120.
    const CSelectionFractions quarter{0.25, 0.5, 0.25, 0};
    EXPECT_EQ(FractionsToPixels(quarter, image), (CPixelRect{70, 70, 170, 120}));
    EXPECT_EQ(PixelsToFractions({70, 70, 170, 120}, image), quarter);
    // No picture: no division by its empty size, the whole area.
    EXPECT_EQ(PixelsToFractions({70, 70, 170, 120}, CPixelRect{}), CSelectionFractions{});
    // A negative cut would reach outside the image and is refused with an exception.
    EXPECT_ANY_THROW(FractionsToPixels({-0.1, 0, 0, 0}, image));

    const QSize maximum(8000, 10000);
    // The same quarter on paper: 2000 / 8000 from the left, 5000 / 10000 from the top, (8000 -
    // 6000) / 8000 from the right and nothing from the bottom.
    EXPECT_EQ(AreaToFractions({2000, 5000, 6000, 10000}, maximum), quarter);
    EXPECT_EQ(FractionsToArea(quarter, maximum), (CArea{2000, 5000, 6000, 10000}));
    // A paper larger than the scanner is the whole area.
    EXPECT_EQ(AreaToFractions({0, 0, 8267, 11692}, maximum), CSelectionFractions{});
    // One empty side of the maximum is enough to give the whole area, as nothing can be divided by
    // it.
    EXPECT_EQ(AreaToFractions({0, 0, 100, 100}, QSize(0, 5)), CSelectionFractions{});
}

TEST(SelectionGeometry, PictureIsFittedAndCentred)
{
    // A margin of 20 pixels on each side leaves 400 by 200. The square picture grows to 200 by
    // 200, and half of the 200 spare pixels in width puts its left edge at 20 + 100 = 120.
    EXPECT_EQ(FitPreviewImage(QSize(100, 100), QSize(440, 240)), (CPixelRect{120, 20, 320, 220}));
    // Here the width is the limit: 400 by 100 shrinks to 200 by 50 within 200 by 200, and the top
    // is 20 + 75 = 95.
    EXPECT_EQ(FitPreviewImage(QSize(400, 100), QSize(240, 240)), (CPixelRect{20, 95, 220, 145}));
    EXPECT_TRUE(FitPreviewImage(QSize(), QSize(240, 240)).IsEmpty());
}

TEST(SelectionGeometry, HandlesAndDrags)
{
    const CPixelRect image{20, 20, 220, 220};
    const CPixelRect selection{50, 50, 150, 100};
    struct Hit
    {
        QPoint point;
        int handle;
    };
    // The handles lie just inside the edges, and a corner wins where two edges meet. The left edge
    // belongs to the selection and the right one does not: 50 hits, 150 misses. A point 4 pixels
    // from the bottom still counts as the bottom handle.
    const Hit hits[] = {
        {{50, 50}, SelectionHandle::TopLeft},      {{100, 51}, SelectionHandle::Top},
        {{149, 53}, SelectionHandle::TopRight},    {{50, 70}, SelectionHandle::Left},
        {{100, 70}, SelectionHandle::Inside},      {{147, 70}, SelectionHandle::Right},
        {{52, 99}, SelectionHandle::BottomLeft},   {{100, 96}, SelectionHandle::Bottom},
        {{149, 99}, SelectionHandle::BottomRight}, {{150, 70}, SelectionHandle::None},
        {{49, 70}, SelectionHandle::None},
    };
    for (const Hit& hit : hits)
        EXPECT_EQ(HitTestSelection(selection, hit.point), hit.handle) << hit.point.x() << "," << hit.point.y();

    // Moving past the image keeps the size and pins the selection to the edge.
    CSelectionDrag move(selection, SelectionHandle::Inside, {100, 70});
    // The pointer travels 300 to the right, but the image ends at 220, so the selection of width
    // 100 comes to rest at 120 to 220.
    EXPECT_TRUE(move.MoveTo({400, 70}, image));
    EXPECT_EQ(move.Rect(), (CPixelRect{120, 50, 220, 100}));
    EXPECT_EQ(move.ChangeKind(), 1);
    // Resizing past the image pins only the dragged edge; past the opposite edge it turns inside out.
    CSelectionDrag resize(selection, SelectionHandle::Right, {149, 70});
    // A side handle follows one axis only: x stops at 220, and the y of 300 has no effect.
    EXPECT_TRUE(resize.MoveTo({400, 300}, image));
    EXPECT_EQ(resize.Rect(), (CPixelRect{50, 50, 220, 100}));
    // The right edge now stands at 20, left of the fixed edge at 50. The drag keeps the rectangle
    // reversed, so the comparison has to normalize it first.
    EXPECT_TRUE(resize.MoveTo({10, 70}, image));
    EXPECT_EQ(NormalizedRect(resize.Rect()), (CPixelRect{20, 50, 50, 100}));
    EXPECT_EQ(resize.ChangeKind(), 2);
    // A click without moving changes nothing.
    CSelectionDrag click(selection, SelectionHandle::BottomRight, {148, 98});
    // The drag was grabbed 2 pixels inside the corner. That offset must be kept, or a mere click
    // would pull the corner to the pointer.
    EXPECT_FALSE(click.MoveTo({148, 98}, image));
    // Arrow keys move by whole steps and stay inside.
    CSelectionDrag keys(selection, SelectionHandle::Inside, {});
    // MoveBy takes steps and not pointer positions, which is why the starting point of this drag
    // can stay at its default.
    EXPECT_TRUE(keys.MoveBy({-10, 0}, image));
    EXPECT_EQ(keys.Rect(), (CPixelRect{40, 50, 140, 100}));
    // A step of 100 upwards would leave the image, so the top stops at 20 and the height of 50 is
    // kept.
    EXPECT_TRUE(keys.MoveBy({0, -100}, image));
    EXPECT_EQ(keys.Rect(), (CPixelRect{40, 20, 140, 70}));
    // The selection already lies on the upper edge; false tells the caller that nothing changed.
    EXPECT_FALSE(keys.MoveBy({0, -1}, image));
}

class ScanSourceChoiceTest : public TempHomeTest
{
};

// Scanning with a named scanner takes the source of the highest type among the real ones of that name;
// the device's own name names it as well.
TEST_F(ScanSourceChoiceTest, NamedScannerPicksTheHighestSourceType)
{
    using namespace ScanSourceType;
    // The expected rows are positions in this list, so the order of the entries matters.
    CArray<CScanSourceEntry> sources;
    sources.Add({QStringLiteral("Desk"), VirtualScan, false, false, {}});
    sources.Add({QStringLiteral("Desk"), Isis, true, true, {}});
    sources.Add({QStringLiteral("Desk"), Wia, true, false, {}});
    sources.Add({QStringLiteral("Desk"), Twain, true, true, {}});
    sources.Add({QStringLiteral("Office"), Twain, true, true, QStringLiteral("test:0")});
    const struct
    {
        // "Desk" stands in four entries and the result is row 2, the Wia one: neither the first
        // nor the last match wins. "desk" finds nothing, since case counts.
        const char* name;
        int32_t row;
    } cases[] = {{"Desk", 2}, {"Office", 4}, {"test:0", 4}, {"desk", -1}, {"Nowhere", -1}, {"", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(FindNamedScanSource(sources, QString::fromLatin1(c.name)), c.row) << c.name;
}

TEST_F(ScanSourceChoiceTest, PreselectionAndFolderCheck)
{
    using namespace ScanSourceType;
    CArray<CScanSourceEntry> sources;
    sources.Add({QStringLiteral("Import from folder"), VirtualScan, false, false, {}});
    sources.Add({QStringLiteral("Desk"), Twain, true, true, {}});
    sources.Add({QStringLiteral("Office"), Twain, true, true, {}});
    sources.Add({QStringLiteral("Desk"), Wia, true, false, {}});
    CScanSourceOptions options;
    struct Case
    {
        int32_t type;
        const char* name;
        const char* requested;
        int32_t row;
    };
    // For VirtualScan the stored name is a folder, so its row is found by type. A requested name
    // overrides the stored source and picks the highest type, here Wia in row 3 over Twain in row
    // 1. A request that matches nothing gives row 0, even though the stored "Office" exists in row
    // 2.
    const Case cases[] = {
        {VirtualScan, "/some/folder", "", 0},
        {Twain, "Office", "", 2},
        {Wia, "Desk", "", 3},
        {Twain, "Gone", "", 0},
        {VirtualScan, "", "Desk", 3},
        {Twain, "Office", "Nowhere", 0},
    };
    for (const Case& c : cases) {
        options.SourceType = c.type;
        options.SourceName = QString::fromLatin1(c.name);
        EXPECT_EQ(PreselectScanSource(sources, options, QString::fromLatin1(c.requested)), c.row)
            << c.name << " / " << c.requested;
    }

    const QString folder = Path(QStringLiteral("Images"));
    // The first two folder rows need this directory to exist, so the test stops here if it cannot
    // be made.
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Folder
    {
        QString text;
        const char* message;
    };
    // Blanks around the path are ignored, and a path of blanks alone counts as empty. A relative
    // path gets its own message, separate from that of an absolute path whose directory is
    // missing.
    const Folder folders[] = {
        {folder, ""},
        {QStringLiteral("  ") + folder + QStringLiteral(" "), ""},
        {QStringLiteral("   "), "MSG_PY_DIRECTORY_NAME_EMPTY"},
        {QStringLiteral("Images"), "MSG_PY_DIRECTORY_NAME_CANT_BE_RELATIVE"},
        {folder + QStringLiteral("/missing"), "MSG_PY_DIRECTORY_NAME_DOESNOT_EXISTS"},
    };
    for (const Folder& f : folders)
        EXPECT_EQ(CheckFolderPath(f.text).MessageId, QString::fromLatin1(f.message)) << f.text.toStdString();
    EXPECT_TRUE(
        GetScanSourceTypeSuffix(VirtualScan).contains(Messages::Text(QStringLiteral("MSG_PY_IMPORT_FROM_FOLDER"))));
    // Only the folder import is marked by a suffix; real scanner types must add nothing to the
    // name.
    for (const int32_t scanner : {Isis, Twain, Wia})
        EXPECT_EQ(GetScanSourceTypeSuffix(scanner), QString()) << scanner;
}
