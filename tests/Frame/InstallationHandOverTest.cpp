/*
 * Tests what happens at start-up after an installation: taking over the launcher's hand-over file
 * and recognising a first run. ImportClickOnceSettings turns the file into user settings, among
 * them the switch that CheckFirstRun obeys, so a successful import also rules out a later first
 * run. The cases share one temporary home; each loop therefore removes what the previous case left
 * behind before it sets up its own state.
 */
#include "Frame/InstallationHandOver.h"

#include "FrameTestSupport.h"

#include "Platform/Objects/Messages.h"
#include "Services/Settings/Setup.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/Items/OperatorName.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// Reads a text setting of the Shell section. The default is empty, so a setting that was never
// written gives an empty string, which the tests use as proof that nothing was stored.
QString Shell(const char* name)
{
    return CSetup<CUnicodeString>(QStringLiteral("Shell"), QString::fromLatin1(name), {}).Get();
}

class InstallationHandOverTest : public FrameTest
{
protected:
    QString HandOverPath() const { return ProgramFolder() + ClickOnceFileName; }
    // The default is true: a user without this setting still gets the check, and only a stored
    // false turns it off.
    static CSetup<bool> CheckFirstRunSetting()
    {
        return {QStringLiteral("Shell"), QStringLiteral("CheckFirstRun"), true};
    }
    static CSetup<CUnicodeString> LastRun()
    {
        return {QStringLiteral("Shell/StartUp"), QStringLiteral("LastRunInstallationDateTime"), {}};
    }
};
} // namespace

// The launcher's file brings the server, the station and the language once, and is gone afterwards; the
// first-run check is off for good.
TEST_F(InstallationHandOverTest, HandOverIsImportedOnce)
{
    WriteClickOnceSettings(HandOverPath(), QStringLiteral("https://capture.example/qv"));
    // The sink has to exist before the import, so that a warning raised there is recorded.
    RecordingWarningSink warnings;
    ImportClickOnceSettings(ProgramFolder());
    EXPECT_FALSE(QFile::exists(HandOverPath()));
    EXPECT_EQ(Shell("LogServer"), QStringLiteral("https://capture.example/qv"));
    EXPECT_EQ(Shell("StationID"), GetComputerName());
    EXPECT_TRUE(CSetupBase(QStringLiteral("Tarn Objects"), QStringLiteral("InterfaceLanguage")).Exists());
    EXPECT_FALSE(CheckFirstRunSetting().Get());
    EXPECT_TRUE(warnings.warnings.isEmpty());

    // A later installation stamp is no first run any more.
    SetInstallationValue(QStringLiteral("InstallationInfo/DateTime"), QStringLiteral("2024-05-01"));
    // The stamp is new and no run was recorded, which alone would make a first run; the switch
    // turned off by the import decides.
    EXPECT_FALSE(CheckFirstRun());
    // Without a file nothing happens.
    ImportClickOnceSettings(ProgramFolder());
    EXPECT_EQ(Shell("LogServer"), QStringLiteral("https://capture.example/qv"));
}

// A damaged file is put aside and reported, a link is refused and left; the start-up goes on with the
// settings untouched.
TEST_F(InstallationHandOverTest, DamagedOrForeignFilesAreNotTaken)
{
    const struct
    {
        const char* name;
        std::function<void(const QString& path)> make;
        const char* message;
        // True when the file is renamed to end in ".damaged"; false when it stays under its own
        // name.
        bool keptAside;
    } cases[] = {
        {"not an archive",
         [](const QString& path) {
             QFile file(path);
             file.open(QIODevice::WriteOnly);
             file.write("[Launcher]\nServer=x\n");
         },
         "MSG_PY_HANDOVER_DAMAGED", true},
        {"empty", [](const QString& path) { QFile(path).open(QIODevice::WriteOnly); }, "MSG_PY_HANDOVER_DAMAGED", true},
        {"trailing bytes",
         [](const QString& path) {
             WriteClickOnceSettings(path, QStringLiteral("https://x"));
             // Four extra bytes behind an otherwise valid archive are enough to count as damage,
             // so nothing of its content may be taken over.
             QFile file(path);
             file.open(QIODevice::Append);
             file.write("junk");
         },
         "MSG_PY_HANDOVER_DAMAGED", true},
        {"a link",
         [this](const QString& path) {
             // The link leads to a well-formed file, so the refusal can only come from the link
             // itself.
             WriteClickOnceSettings(Path(QStringLiteral("elsewhere.ini")), QStringLiteral("https://x"));
             QFile::link(Path(QStringLiteral("elsewhere.ini")), path);
         },
         "MSG_PY_HANDOVER_REFUSED", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing a link deletes the link and not the file it leads to.
        QFile::remove(HandOverPath());
        QFile::remove(HandOverPath() + QStringLiteral(".damaged"));
        c.make(HandOverPath());
        RecordingWarningSink warnings;
        ImportClickOnceSettings(ProgramFolder());
        ASSERT_EQ(warnings.warnings.size(), 1);
        // Only the first line is compared, because the expected text is formatted with an empty
        // second argument.
        EXPECT_EQ(warnings.warnings.first().section(u'\n', 0, 0),
                  Messages::Format(QString::fromLatin1(c.message), {HandOverPath(), QString()}).section(u'\n', 0, 0));
        EXPECT_EQ(QFile::exists(HandOverPath() + QStringLiteral(".damaged")), c.keptAside);
        // QFileInfo::exists follows a link to its target; the second test also finds a link whose
        // target is gone.
        EXPECT_EQ(QFileInfo::exists(HandOverPath()) || QFileInfo(HandOverPath()).isSymLink(), !c.keptAside);
        EXPECT_EQ(Shell("LogServer"), QString());
        EXPECT_TRUE(CheckFirstRunSetting().Get());
    }
}

// A first run is a new installation stamp while the check is on; it records the stamp and the station.
TEST_F(InstallationHandOverTest, FirstRunTable)
{
    // Without an installation value the stamp counts as "Undefined": a fresh user has an empty
    // record, which differs, so it is a first run, and the next start finds "Undefined" on both
    // sides. Any difference counts, an older or newer stamp as well as "abc" against "ABC". With
    // the check off the old record stays.
    const struct
    {
        const char* name;
        bool checkOn;
        std::optional<QString> installed; // none: no installation value ("Undefined")
        QString lastRun;
        bool firstRun;
        QString lastRunAfter;
    } cases[] = {
        {"fresh user, no installation value", true, std::nullopt, {}, true, "Undefined"},
        {"same stamp again", true, std::nullopt, "Undefined", false, "Undefined"},
        {"new installation", true, QString("2024-05-01 10:00"), "2024-01-01 09:00", true, "2024-05-01 10:00"},
        {"stamps differ in case only", true, QString("abc"), "ABC", true, "abc"},
        {"check off", false, QString("2024-05-01 10:00"), "2024-01-01 09:00", false, "2024-01-01 09:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CheckFirstRunSetting().Set(c.checkOn);
        LastRun().Set(c.lastRun);
        // The station is removed first, so that finding it afterwards shows that this very call of
        // CheckFirstRun recorded it.
        CSetupBase(QStringLiteral("Shell"), QStringLiteral("StationID")).Remove();
        // Deletes the stamp of the previous case; otherwise a case without an installation value
        // would still see it.
        QFile::remove(Path(QStringLiteral("etc/")) + FileSystem::GetRelativeApplicationPath() +
                      QStringLiteral("/settings.ini"));
        if (c.installed)
            SetInstallationValue(QStringLiteral("InstallationInfo/DateTime"), *c.installed);
        EXPECT_EQ(CheckFirstRun(), c.firstRun);
        EXPECT_EQ(LastRun().Get(), c.lastRunAfter);
        EXPECT_EQ(Shell("StationID"), c.firstRun ? GetComputerName() : QString());
    }
}
