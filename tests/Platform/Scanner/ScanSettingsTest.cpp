/*
 * Checks that scan settings keep their values through an archive, a damaged archive and a
 * duplicate. One helper fills a settings object, another compares two of them, and Store and Load
 * carry an object through an archive held in memory. The fixture registers the scanner classes
 * before each test, ahead of any creation by name. The tests compare against either the filled
 * object or a fresh one, so they depend on the filled values differing from the defaults.
 */
#include "Platform/Objects/Archive.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/MemoryFile.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Platform/Scanner/Imbrel.h"
#include "Platform/Scanner/ScannerClasses.h"

#include <gtest/gtest.h>

using namespace Imbrel;

namespace
{
// Every field away from its default.
void FillSettings(IScanSettings& settings)
{
    // A field set here needs its line in ExpectSameSettings too; one left at its default would
    // compare equal even if the archive dropped it.
    settings.SetWindowMode(WM_NativeProfile);
    settings.SetMultiPage(true);
    settings.SetNativeProfile(QStringLiteral("/profiles/7.ntp"));
    IScanSourceSettings& source = *settings.GetSourceSettings();
    source.SetResolution(300);
    source.SetColourMode(CM_BlackWhite);
    source.SetCompression(CO_Group4);
    source.SetRotation(270);
    source.SetPaperSizeCode(PS_Custom);
    // Four different numbers, so two of them swapped on reading would show.
    source.SetArea({10, 20, 8278, 11713});
    source.SetPaperSource(PSRC_Feeder);
    source.GetFeederSettings().SetDuplex(true);
    source.GetFeederSettings().SetPauseMode(PM_Pause);
    source.GetFeederSettings().SetPauseValue(12);
    source.GetBrightnessSettings().SetMode(BM_Manual);
    source.GetBrightnessSettings().SetValue(-350);
}

// Feeder and brightness settings are compared whole, so a field their operator== ignores would go
// unnoticed here.
void ExpectSameSettings(const IScanSettings& a, const IScanSettings& b)
{
    EXPECT_EQ(a.GetWindowMode(), b.GetWindowMode());
    EXPECT_EQ(a.GetMultiPage(), b.GetMultiPage());
    EXPECT_EQ(a.GetNativeProfile(), b.GetNativeProfile());
    const IScanSourceSettings& x = *a.GetSourceSettings();
    const IScanSourceSettings& y = *b.GetSourceSettings();
    EXPECT_EQ(x.GetResolution(), y.GetResolution());
    EXPECT_EQ(x.GetColourMode(), y.GetColourMode());
    EXPECT_EQ(x.GetCompression(), y.GetCompression());
    EXPECT_EQ(x.GetRotation(), y.GetRotation());
    EXPECT_EQ(x.GetPaperSizeCode(), y.GetPaperSizeCode());
    EXPECT_EQ(x.GetArea(), y.GetArea());
    EXPECT_EQ(x.GetPaperSource(), y.GetPaperSource());
    EXPECT_EQ(x.GetFeederSettings(), y.GetFeederSettings());
    EXPECT_EQ(x.GetBrightnessSettings(), y.GetBrightnessSettings());
}

QByteArray Store(ISerializable* object)
{
    CMemoryFile file(QStringLiteral("settings"));
    CArchive archive(file, CArchive::Store);
    archive.WriteObject(object);
    // Closed before the bytes are taken, so that they are the finished archive.
    archive.Close();
    return file.GetData();
}

// Gives the general interface; callers cast it to the class they stored, and an object of another
// class becomes null, which their assertions catch.
CPtr<ISerializable> Load(const QByteArray& bytes)
{
    CMemoryFile file(bytes, QStringLiteral("settings"));
    CArchive archive(file, CArchive::Load);
    return archive.ReadObject();
}

class ScanSettingsTest : public ::testing::Test
{
protected:
    // Runs before each test, so the registration has to bear being repeated in one process.
    void SetUp() override { RegisterScannerClasses(); }
};
} // namespace

TEST_F(ScanSettingsTest, ClassesAreMadeByName)
{
    EXPECT_TRUE(CreateObject<IImbrel>(QStringLiteral("Imbrl.Imbrel")));
    EXPECT_TRUE(CreateObject<IScanSettings>(QStringLiteral("Imbrl.ScanSettings")));
    EXPECT_TRUE(CreateObject<IScanSourceSettings>(QStringLiteral("Imbrl.ScanSourceSettings")));
    CPtr<IServerSettings> server = CreateObject<IServerSettings>(QStringLiteral("Imbrl.ServerSettings"));
    ASSERT_TRUE(server);
    server->SetApplicationTitle(QStringLiteral("Pellary"));
    EXPECT_EQ(server->GetApplicationTitle(), QStringLiteral("Pellary"));
}

// What one run stores the next reads: the whole scan settings, and the source settings alone (the form
// of the profile files).
TEST_F(ScanSettingsTest, SettingsSurviveTheirArchive)
{
    CPtr<IScanSettings> settings = CreateObject<IScanSettings>(QStringLiteral("Imbrl.ScanSettings"));
    FillSettings(*settings);

    // The temporary that Load returns holds the object until the end of this statement, when the
    // new pointer already has it.
    CPtr<IScanSettings> whole(dynamic_cast<IScanSettings*>(Load(Store(settings.Get())).Get()));
    ASSERT_TRUE(whole);
    ExpectSameSettings(*settings, *whole);

    CPtr<IScanSourceSettings> source(
        dynamic_cast<IScanSourceSettings*>(Load(Store(settings->GetSourceSettings().Get())).Get()));
    ASSERT_TRUE(source);
    CPtr<IScanSettings> holder = settings->Duplicate();
    // Back to defaults first: the duplicate already has the expected values, so without this the
    // comparison would pass even if the next copy did nothing.
    holder->GetSourceSettings()->CopyFrom(CScanSourceSettings());
    holder->GetSourceSettings()->CopyFrom(*source);
    ExpectSameSettings(*settings, *holder);
}

// A damaged profile is refused as a whole; the settings read into keep the values they had.
TEST_F(ScanSettingsTest, DamagedArchiveLeavesTheSettingsAlone)
{
    CPtr<IScanSettings> written = MakeObject<CScanSettings>();
    FillSettings(*written);
    CMemoryFile file(QStringLiteral("profile"));
    {
        CArchive archive(file, CArchive::Store);
        written->Serialize(archive);
        archive.Close();
    }
    const QByteArray bytes = file.GetData();
    // Nothing, one byte, half, and all but the last byte. The last length matters most: nearly
    // everything can be read before the failure, so a reader that assigned fields as it went would
    // leave the target changed.
    for (qsizetype length : {qsizetype(0), qsizetype(1), bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(length);
        CPtr<IScanSettings> target = MakeObject<CScanSettings>();
        CPtr<IScanSettings> untouched = MakeObject<CScanSettings>();
        CMemoryFile truncated(bytes.left(length), QStringLiteral("profile"));
        CArchive archive(truncated, CArchive::Load);
        try {
            target->Serialize(archive);
            ADD_FAILURE() << "a truncated archive was read";
        } catch (const CCheckException& error) {
            // An exception of another type is not caught here and fails the test.
            EXPECT_EQ(error.MessageId(), QStringLiteral("ERR_BAD_ARCHIVE"));
        }
        ExpectSameSettings(*target, *untouched);
    }
}

// A duplicate is independent down to its source settings; the source settings handed out are the
// settings' own.
TEST_F(ScanSettingsTest, DuplicatesAreIndependent)
{
    CPtr<IScanSettings> settings = MakeObject<CScanSettings>();
    FillSettings(*settings);
    CPtr<IScanSettings> copy = settings->Duplicate();
    ExpectSameSettings(*settings, *copy);
    EXPECT_NE(copy->GetSourceSettings().Get(), settings->GetSourceSettings().Get());

    copy->GetSourceSettings()->SetResolution(600);
    copy->GetSourceSettings()->GetFeederSettings().SetDuplex(false);
    EXPECT_EQ(settings->GetSourceSettings()->GetResolution(), 300);
    EXPECT_TRUE(settings->GetSourceSettings()->GetFeederSettings().GetDuplex());

    CPtr<IScanSourceSettings> source = settings->GetSourceSettings()->Duplicate();
    source->SetColourMode(CM_Colour);
    EXPECT_EQ(settings->GetSourceSettings()->GetColourMode(), CM_BlackWhite);
    // Copied into the result of one GetSourceSettings call and checked through another, so the
    // colour mode changes only if both give the same object.
    settings->GetSourceSettings()->CopyFrom(*source);
    EXPECT_EQ(settings->GetSourceSettings()->GetColourMode(), CM_Colour);
}
