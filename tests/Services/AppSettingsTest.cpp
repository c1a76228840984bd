/*
 * Checks how the application's settings record is filled from stored texts and written back to
 * them. Load turns the texts into fields and Save does the reverse, while the helpers Stored and
 * Store reach the same entries without the record, so reading and writing can be tested apart. A
 * test therefore stores its texts before Load and looks at them after Save. The last test covers
 * the process-wide pointer through which other code finds the record.
 */
#include "Services/Settings/AppSettings.h"

#include "Platform/Objects/Exceptions.h"
#include "Services/Settings/Setup.h"

#include "Support/TempHomeTest.h"

#include <gtest/gtest.h>

// The record's settings are cached for the whole process; each test's own home makes them read afresh.
namespace
{
using AppSettingsTest = TempHomeTest;

// Reads an entry as raw text, past the record; one that was not stored comes out as an empty
// string, which the saving test relies on.
QString Stored(const char* section, const char* name)
{
    CUnicodeString text;
    CSetupBase(QString::fromLatin1(section), QString::fromLatin1(name)).ReadString(text);
    return text;
}

void Store(const char* section, const char* name, const QString& text)
{
    CSetupBase(QString::fromLatin1(section), QString::fromLatin1(name)).SetString(text);
}
} // namespace

// Nothing stored: every field has its default.
TEST_F(AppSettingsTest, EmptySettingsGiveTheDefaults)
{
    CAppSettings settings;
    settings.Load();
    EXPECT_TRUE(settings.MainFrameRect.isNull());
    EXPECT_EQ(settings.MainFrameCmdShow, 1);
    EXPECT_EQ(settings.BatchListWidth, -1);
    EXPECT_EQ(settings.PrevBatchListWidth, 0);
    EXPECT_EQ(settings.RegParamsPanelWidth, -1);
    EXPECT_EQ(settings.ThumbnailScale, ThumbnailScale::Small);
    EXPECT_EQ(settings.ScanningPageNumber, 10);
    EXPECT_EQ(settings.BatchTypesSource, QStringLiteral("BatchTypes.xml"));
    EXPECT_EQ(settings.LastScriptLanguage, QStringLiteral("JavaScript"));
    EXPECT_TRUE(settings.ShowStatusBar);
    EXPECT_TRUE(settings.ShowScanExportToolBar);
    EXPECT_TRUE(settings.LoadRescanPagesWithSmallThumbnails);
    EXPECT_TRUE(settings.ScriptEditorIsMaximized);
    EXPECT_FALSE(settings.DisableDebugging);
    EXPECT_FALSE(settings.ShowDocumentRegParams);
    EXPECT_TRUE(settings.ToolbarPositions.IsEmpty());
    EXPECT_TRUE(settings.LastRescanTasks.IsEmpty());
}

// Stored texts: lists split on unescaped commas, band positions in brackets; a list with an element that
// does not convert, or one ending in a lone backslash, is empty; a single value that does not convert
// gives its default.
TEST_F(AppSettingsTest, StoredTextsAreReadAsTheRecordExpects)
{
    Store("Shell/Frames", "LastRescanTasks", QStringLiteral("12,7"));
    // A position is four numbers parted by spaces, the last two read as flags, so commas are free
    // to separate the positions.
    Store("Shell/Frames", "ToolbarPositions", QStringLiteral("[100 250 1 1],[200 10 0 0]"));
    Store("Shell/Frames", "RescanTaskBatchParams", QStringLiteral("a\\,b,c\\\\"));
    Store("Shell/PageView", "ThumbnailScale", QStringLiteral("Large"));
    Store("Shell/Batch", "ScanningPageNumber", QStringLiteral("many"));
    Store("Shell/Frames", "BatchListWidth", QStringLiteral("240"));
    CAppSettings settings;
    settings.Load();
    EXPECT_EQ(QList<int32_t>(settings.LastRescanTasks.begin(), settings.LastRescanTasks.end()),
              (QList<int32_t>{12, 7}));
    ASSERT_EQ(settings.ToolbarPositions.GetSize(), 2);
    EXPECT_EQ(settings.ToolbarPositions[0], (CReBarBandPosition{100, 250, true, true}));
    EXPECT_EQ(settings.ToolbarPositions[1], (CReBarBandPosition{200, 10, false, false}));
    EXPECT_EQ(QStringList(settings.RescanTaskBatchParams.begin(), settings.RescanTaskBatchParams.end()),
              (QStringList{"a,b", "c\\"}));
    EXPECT_EQ(settings.ThumbnailScale, ThumbnailScale::Large);
    EXPECT_EQ(settings.ScanningPageNumber, 10);
    EXPECT_EQ(settings.BatchListWidth, 240);
}

TEST_F(AppSettingsTest, BadListsAreReadAsEmpty)
{
    // 12 and 7 would convert, but the "x" between them empties the whole list rather than dropping
    // one element.
    Store("Shell/Frames", "LastRescanTasks", QStringLiteral("12,x,7"));
    // Two numbers out of four make no position.
    Store("Shell/Frames", "ToolbarPositions", QStringLiteral("[100 250]"));
    Store("Shell/Frames", "RescanTaskBatchParams", QStringLiteral("a,b\\"));
    CAppSettings settings;
    settings.Load();
    EXPECT_TRUE(settings.LastRescanTasks.IsEmpty());
    EXPECT_TRUE(settings.ToolbarPositions.IsEmpty());
    EXPECT_TRUE(settings.RescanTaskBatchParams.IsEmpty());
}

// Changes live in the record until it is saved; then they are stored, lists escaped.
TEST_F(AppSettingsTest, ChangesAreStoredOnlyWhenSaved)
{
    CAppSettings settings;
    settings.Load();
    settings.ShowDocumentRegParams = true;
    settings.RescanTaskBatchParams.Add(QStringLiteral("a,b"));
    settings.RescanTaskBatchParams.Add(QStringLiteral("c"));
    settings.MainFrameRect = QRect(10, 20, 300, 200);
    settings.EraserColor = 0x00FF8000;
    // Nothing has reached the store yet, although the field is already changed.
    EXPECT_EQ(Stored("Shell/Frames", "ShowDocumentRegParams"), QString());
    settings.Save();
    EXPECT_EQ(Stored("Shell/Frames", "RescanTaskBatchParams"), QStringLiteral("a\\,b,c"));
    // Colours are stored in decimal: 0x00FF8000 is 255 * 65536 + 128 * 256 = 16744448.
    EXPECT_EQ(Stored("Shell/PageView", "EraserColor"), QStringLiteral("16744448"));
    // Save also writes fields that were not touched, here with the default value.
    EXPECT_EQ(Stored("Shell/PageView", "ThumbnailScale"), QStringLiteral("Small"));

    // A second record shows that the values come from the store and not from the first object.
    CAppSettings again;
    again.Load();
    EXPECT_TRUE(again.ShowDocumentRegParams);
    EXPECT_EQ(again.MainFrameRect, QRect(10, 20, 300, 200));
    EXPECT_EQ(QStringList(again.RescanTaskBatchParams.begin(), again.RescanTaskBatchParams.end()),
              (QStringList{"a,b", "c"}));
}

TEST_F(AppSettingsTest, AskingWithoutARecordIsAnInternalError)
{
    // Clears whatever record may be set, so that the first request is certain to find none.
    SetAppSettings(nullptr);
    EXPECT_THROW(GetAppSettings(), CInternalError);
    CAppSettings settings;
    SetAppSettings(&settings);
    // The addresses are compared because the record is shared and not copied: a change made
    // through GetAppSettings shows in the caller's object.
    EXPECT_EQ(&GetAppSettings(), &settings);
    // The record is local to this test, so the global pointer must be cleared before it goes out
    // of scope.
    SetAppSettings(nullptr);
}
