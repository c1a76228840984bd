/*
 * Checks how scan source settings get their file names and how they are saved to and loaded from a
 * profile file. The fixture gives each test a profile path under a temporary home, and the helpers
 * supply settings that differ from the defaults, compare two settings field by field and read back
 * the log. The round trip test writes, reads, then overwrites the same file. The failure test puts
 * one bad content after another at that path and expects a false result, untouched settings and a
 * log entry.
 */
#include "ScanSupport/ScanProfiles.h"
#include "Platform/Objects/Archive.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Scanner/ScanSettings.h"
#include "Platform/Scanner/ScannerClasses.h"
#include "Services/Log/Log.h"
#include "Services/Settings/AppFolders.h"
#include "Support/TempHomeTest.h"
#include "Workspace/BatchTypes/ScanSourceOptions.h"

#include <QDir>
#include <QFile>

#include <functional>

using namespace Imbrel;

namespace
{
// Returns an empty text when the log cannot be opened, so a search for a path in it fails instead
// of passing by accident.
QString LogText()
{
    QFile file(GetLogFolderFilePath(QStringLiteral("log.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // The log holds UTF-16, so the length is in code units: 10 bytes give 5 units.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

// Settings with a value other than the default in every field.
CPtr<IScanSourceSettings> UnusualSettings()
{
    CPtr<IScanSourceSettings> settings = MakeObject<CScanSourceSettings>();
    settings->SetResolution(300);
    settings->SetColourMode(CM_BlackWhite);
    settings->SetCompression(CO_Group4);
    settings->SetRotation(180);
    settings->SetPaperSizeCode(PS_Custom);
    // The four edges all differ, so a mix-up of two of them in the file would show in the
    // comparison.
    settings->SetArea({10, 20, 8010, 11020});
    settings->SetPaperSource(PSRC_Feeder);
    settings->GetFeederSettings().SetDuplex(true);
    settings->GetFeederSettings().SetPauseValue(3);
    settings->GetFeederSettings().SetPauseMode(PM_Pause);
    settings->GetBrightnessSettings().SetMode(BM_Manual);
    settings->GetBrightnessSettings().SetValue(-250);
    return settings;
}

// Uses EXPECT rather than ASSERT, so one run reports every field that differs.
void ExpectSameSettings(const IScanSourceSettings& a, const IScanSourceSettings& b)
{
    EXPECT_EQ(a.GetResolution(), b.GetResolution());
    EXPECT_EQ(a.GetColourMode(), b.GetColourMode());
    EXPECT_EQ(a.GetCompression(), b.GetCompression());
    EXPECT_EQ(a.GetRotation(), b.GetRotation());
    EXPECT_EQ(a.GetPaperSizeCode(), b.GetPaperSizeCode());
    EXPECT_EQ(a.GetArea(), b.GetArea());
    EXPECT_EQ(a.GetPaperSource(), b.GetPaperSource());
    EXPECT_EQ(a.GetFeederSettings(), b.GetFeederSettings());
    EXPECT_EQ(a.GetBrightnessSettings(), b.GetBrightnessSettings());
}

class ScanProfilesTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        RegisterScannerClasses();
        // Gives "profiles/0.prf"; the fixture itself does not create the "profiles" folder.
        m_path = FileSystem::MergePath(Path(QStringLiteral("profiles")), QStringLiteral("0"), QStringLiteral("prf"));
    }

    QString m_path;
};
} // namespace

TEST(ScanSourceSettingsPath, NamesTheKindAndReplacesCharactersThatNoFileNameTakes)
{
    struct CCase
    {
        QString Name;
        int32_t Type;
        QString FileName;
    };
    // Each forbidden character becomes its own underscore, so "<>" gives two, while spaces and
    // dots stay. In "../up" the slash is replaced, which keeps the result a plain name inside the
    // options folder.
    const CCase cases[] = {
        {QStringLiteral("Scanner: A/B"), ScanSourceType::Twain, QStringLiteral("Scanner_ A_B.Twain")},
        {QStringLiteral("<>"), ScanSourceType::Isis, QStringLiteral("__.Isis")},
        {QStringLiteral("a\\b*c?d\"e|f"), ScanSourceType::Wia, QStringLiteral("a_b_c_d_e_f.Wia")},
        {QStringLiteral("../up"), ScanSourceType::Twain, QStringLiteral(".._up.Twain")},
    };
    for (const CCase& c : cases) {
        const QString path = GetSourceSettingsPath(c.Name, c.Type);
        EXPECT_EQ(path, QDir(GetScanningOptionsFolder()).filePath(c.FileName));
    }
    EXPECT_EQ(GetScanningOptionsFolder(), QDir(GetApplicationDataPath()).filePath(QStringLiteral("ScanningOptions")));
    // A virtual scan source has no settings file, so asking for its path is an internal error.
    EXPECT_THROW(GetSourceSettingsPath(QStringLiteral("folder"), ScanSourceType::VirtualScan), CInternalError);
}

// What one run writes the next reads: every field, and the file holds that one object only.
TEST_F(ScanProfilesTest, SettingsRoundTripThroughTheProfileFile)
{
    CPtr<IScanSourceSettings> written = UnusualSettings();
    WriteScanSourceSettings(m_path, *written);
    CScanSourceSettings read;
    EXPECT_TRUE(ReadScanSourceSettings(m_path, read));
    ExpectSameSettings(read, *written);

    CFile file(m_path, CFile::OpenRead);
    CArchive archive(file, CArchive::Load);
    EXPECT_TRUE(archive.ReadObject());
    EXPECT_TRUE(archive.IsAtEnd());

    // Writing again replaces the file and leaves no temporary file beside it.
    CScanSourceSettings plain;
    WriteScanSourceSettings(m_path, plain);
    EXPECT_EQ(QDir(Path(QStringLiteral("profiles"))).entryList(QDir::Files), QStringList{QStringLiteral("0.prf")});
    // The object still holds the unusual values from the first read, so this read must set every
    // field back to its default to match.
    EXPECT_TRUE(ReadScanSourceSettings(m_path, read));
    ExpectSameSettings(read, plain);
}

// A file that cannot be read changes nothing and is written to the log with its path.
TEST_F(ScanProfilesTest, UnreadableFileKeepsTheSettingsAndIsLogged)
{
    QByteArray complete;
    {
        WriteScanSourceSettings(m_path, *UnusualSettings());
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        complete = file.readAll();
    }
    QByteArray otherObject;
    {
        CScanSettings settings;
        QDir().mkpath(Path(QStringLiteral("other")));
        const QString path = Path(QStringLiteral("other/settings"));
        CFile file(path, CFile::OpenWrite | CFile::OpenCreate);
        CArchive archive(file, CArchive::Store);
        archive.WriteObject(&settings);
        // The archive is closed before the file it writes to, and both before the file is read
        // back for its full content.
        archive.Close();
        file.Close();
        QFile read(path);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        otherObject = read.readAll();
    }
    struct CCase
    {
        const char* Name;
        std::function<void()> Make;
    };
    // The file closes when the lambda returns, so the bytes are on the disk before the settings
    // are read.
    const auto writeBytes = [this](const QByteArray& bytes) {
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    // The folder case must stay last: once a folder stands at the path, writeBytes can no longer
    // open a file there.
    const CCase cases[] = {
        {"empty", [&] { writeBytes({}); }},
        {"cut short", [&] { writeBytes(complete.left(complete.size() - 3)); }},
        {"not an archive", [&] { writeBytes(QByteArray(64, '\xff')); }},
        {"another object", [&] { writeBytes(otherObject); }},
        {"a folder",
         [&] {
             // The file of the previous case has to go first, as a folder cannot be made where a
             // file exists.
             QFile::remove(m_path);
             QDir().mkpath(m_path);
         }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Make();
        // Without a fresh log, the path logged by an earlier case would satisfy the check of this
        // one.
        QFile::remove(GetLogFolderFilePath(QStringLiteral("log.txt")));
        CScanSourceSettings settings;
        // 123 is neither the default nor the 300 stored in the cut file, so finding it afterwards
        // rules out both a reset and a partial load.
        settings.SetResolution(123);
        EXPECT_FALSE(ReadScanSourceSettings(m_path, settings));
        EXPECT_EQ(settings.GetResolution(), 123);
        EXPECT_EQ(settings.GetColourMode(), CM_DeviceDefault);
        EXPECT_TRUE(LogText().contains(m_path)) << LogText().toStdString();
    }
}
