/*
 * Checks how a server login and password are stored as one settings text, the login, a semicolon
 * and the scrambled password, and where the scrambling keys come from. SaveServersAuth scrambles
 * and writes, LoadServersAuth splits and unscrambles, and both rely on keys found in settings or
 * in a key file beside the user's settings file. Tests that need particular keys put them on disk
 * before the first call that looks for keys, because the result of that search is kept per
 * settings file. Results are compared with the stored text, file contents, permissions, log and
 * warnings.
 */
#include "Services/Server/ServerLogin.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Services/Log/Log.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Support/RecordingWarningSink.h"
#include "Support/TempHomeTest.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace
{
// Gives the tests direct access to the stored text, the key setting, the key file and the log, so
// they can check what reached the disk and not just what the calls return.
class ServerLoginTest : public TempHomeTest
{
protected:
    static CSetup<CUnicodeString> Stored()
    {
        return CSetup<CUnicodeString>(SettingsSectionShell, SettingServersAuth, {});
    }
    // Serves as the user's own key setting in these tests; the installation-wide one is written
    // straight into the system settings file.
    static CSetup<CUnicodeString> InstallationKeys()
    {
        return CSetup<CUnicodeString>(QStringLiteral("Installation"), QStringLiteral("ScrambleKeys"), {});
    }
    static QString KeyFilePath()
    {
        return FileSystem::MergePath(FileSystem::GetDrivePath(CSetupBase::GetSettingsFilePath()),
                                     QStringLiteral("scramble.keys"));
    }
    // Another installation for the next case: the keys of a process are found once per settings file.
    void FreshHome() { TempHomeTest::SetUp(); }
    // Builds keys that differ by base, so a result shows which source was used: base 0x100 starts
    // its three keys at 0x101, 0x121 and 0x141, and base 0x200 starts at 0x201.
    static CScrambleKeys Keys(char16_t base)
    {
        CScrambleKeys keys;
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < CScrambleKeys::Length; ++i)
                keys.key[k][i] = char16_t(base + 0x20 * k + i + 1);
        return keys;
    }
    static QString LogText()
    {
        QFile file(GetLogFolderFilePath(QStringLiteral("log.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // The first two bytes are dropped and the rest is taken as 16-bit units, hence the size
        // divided by 2.
        const QByteArray bytes = file.readAll().mid(2);
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    }
    static mode_t Mode(const QString& path)
    {
        // Zeroed first, so a failed stat reports its own failure and yields mode 0 instead of an
        // undefined value.
        struct stat info
        {
        };
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The mask drops the file type bits and leaves the permissions, such as 0600.
        return info.st_mode & 0777;
    }
};
} // namespace

TEST_F(ServerLoginTest, LoginAndPasswordAreStoredAsOneTextAndReadBack)
{
    const struct
    {
        QString login, password;
        QString loginRead, passwordRead;
    } cases[] = {
        {QString(), QString(), QString(), QString()},
        {QStringLiteral("operator"), QString(), QStringLiteral("operator"), QString()},
        {QStringLiteral("operator"), QStringLiteral("s;cr\u00e9t"), QStringLiteral("operator"),
         QStringLiteral("s;cr\u00e9t")},
        {QString(), QStringLiteral("pw"), QString(), QStringLiteral("pw")},
    };
    for (const auto& c : cases) {
        SaveServersAuth(c.login, c.password);
        const QString stored = Stored().Get();
        if (c.login.isEmpty() && c.password.isEmpty()) {
            EXPECT_EQ(stored, QString());
        } else {
            // Scrambling the same password a second time must give the same text, or this
            // comparison could not hold.
            EXPECT_EQ(stored, c.login + u';' + ScrambleServerPassword(c.password, true));
        }
        // The password must not appear in clear after the separator: for operator and a
        // six-character password this reads 6 characters from position 9. With an empty password
        // the slice is empty, so it is compared with x instead.
        EXPECT_NE(stored.mid(c.login.size() + 1, c.password.size()),
                  c.password.isEmpty() ? QStringLiteral("x") : c.password);
        // Stale values show that both outputs are overwritten, even when nothing is stored. The
        // row with a semicolon in the password also shows that the split is made at the first one.
        QString login = QStringLiteral("stale"), password = QStringLiteral("stale");
        LoadServersAuth(login, password);
        EXPECT_EQ(login, c.loginRead);
        EXPECT_EQ(password, c.passwordRead);
    }

    // A text without ";" is all login; a login holding ";" loses what follows it.
    Stored().Set(QStringLiteral("plain"));
    QString login, password = QStringLiteral("stale");
    LoadServersAuth(login, password);
    EXPECT_EQ(login, QStringLiteral("plain"));
    EXPECT_EQ(password, QString());
    SaveServersAuth(QStringLiteral("a;b"), QStringLiteral("pw"));
    LoadServersAuth(login, password);
    EXPECT_EQ(login, QStringLiteral("a"));
    // The stored text begins with a;b; so the password part starts at b and no longer unscrambles
    // to pw.
    EXPECT_NE(password, QStringLiteral("pw"));
    EXPECT_EQ(Mode(CSetupBase::GetSettingsFilePath()), 0600u);
}

TEST_F(ServerLoginTest, WithoutInstallationKeysRandomKeysAreMadeOnceInAPrivateFile)
{
    // Reading never makes keys; the first scramble does, once, and says so in the log.
    EXPECT_EQ(ScrambleServerPassword(QStringLiteral("plain"), false), QStringLiteral("plain"));
    EXPECT_FALSE(QFile::exists(KeyFilePath()));
    // Asking for the keys does not create them either; an empty optional means there are none yet.
    EXPECT_EQ(GetInstallationScrambleKeys(), std::nullopt);
    const QString scrambled = ScrambleServerPassword(QStringLiteral("secret"), true);
    ASSERT_TRUE(QFile::exists(KeyFilePath()));
    EXPECT_EQ(Mode(KeyFilePath()), 0600u);
    const auto keys = GetInstallationScrambleKeys();
    ASSERT_TRUE(keys);
    QFile file(KeyFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds the keys as text, so parsing it must give the very keys that the process
    // uses; trimming removes surrounding white space first.
    EXPECT_EQ(ScrambleKeysFromText(QString::fromLatin1(file.readAll()).trimmed()), keys);
    EXPECT_EQ(scrambled, ScrambleText(QStringLiteral("secret"), true, *keys));
    EXPECT_EQ(ScrambleServerPassword(scrambled, false), QStringLiteral("secret"));
    EXPECT_TRUE(LogText().contains(Messages::Format(u"MSG_PY_LOG_SCRAMBLE_KEYS_MADE"_s, {KeyFilePath()})));
}

// Where the keys come from: the installation's settings first, then the user's, then the user's key file.
// Keys that are set but cannot be read make the scrambler pass texts unchanged both ways (a stored value
// is written back as it was read), with one warning naming the place, and nothing is made or replaced.
TEST_F(ServerLoginTest, KeysComeFromTheInstallationFirstAndDamagedKeysCostNothing)
{
    const CScrambleKeys systemKeys = Keys(0x100), userKeys = Keys(0x200), fileKeys = Keys(0x300);
    enum Source
    {
        System,
        User,
        File,
        Damaged
    };
    const struct
    {
        const char* label;
        QString systemSetting; // empty: not set
        QString userSetting;
        QByteArray keyFile; // empty: none
        Source expected;
        // Read only for Damaged rows; the other rows leave it at 0.
        int damagedPlace; // 0: system settings, 1: user settings, 2: key file
    } cases[] = {
        {"installation keys win", ScrambleKeysToText(systemKeys), ScrambleKeysToText(userKeys),
         ScrambleKeysToText(fileKeys).toLatin1(), System, 0},
        {"then the user's setting", {}, ScrambleKeysToText(userKeys), ScrambleKeysToText(fileKeys).toLatin1(), User, 0},
        {"then the key file", {}, {}, ScrambleKeysToText(fileKeys).toLatin1() + '\n', File, 0},
        {"malformed installation setting", u"not keys"_s, ScrambleKeysToText(userKeys), {}, Damaged, 0},
        {"malformed user setting", {}, u"0000 1111"_s, ScrambleKeysToText(fileKeys).toLatin1(), Damaged, 1},
        {"damaged key file", {}, {}, "damaged", Damaged, 2},
        {"emptied key file", {}, {}, "\n", Damaged, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Must come before any path is asked for or key looked up, otherwise this row would see
        // the keys found for the row before.
        FreshHome();
        RecordingWarningSink warnings;
        const QString systemFile = CSetupBase::GetSystemSettingsFilePaths().value(0);
        if (!c.systemSetting.isEmpty()) {
            QDir().mkpath(FileSystem::GetDrivePath(systemFile));
            // The temporary QSettings writes its changes when it is destroyed at the end of this
            // statement, so the file is complete before the first key lookup.
            QSettings(systemFile, QSettings::IniFormat).setValue(u"Installation/ScrambleKeys"_s, c.systemSetting);
        }
        if (!c.userSetting.isEmpty())
            InstallationKeys().Set(c.userSetting);
        if (!c.keyFile.isEmpty()) {
            // QFile does not create missing folders, so the folder has to exist before the file is
            // opened for writing.
            QDir().mkpath(FileSystem::GetDrivePath(KeyFilePath()));
            QFile file(KeyFilePath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.keyFile);
        }

        // ScrambleText takes its keys as an argument, so this makes a realistic stored value
        // without starting the key lookup under test.
        const QString stored = ScrambleText(u"pw"_s, true, fileKeys);
        if (c.expected != Damaged) {
            const CScrambleKeys& keys = c.expected == System ? systemKeys : c.expected == User ? userKeys : fileKeys;
            EXPECT_EQ(GetInstallationScrambleKeys(), keys);
            EXPECT_EQ(ScrambleServerPassword(u"pw"_s, true), ScrambleText(u"pw"_s, true, keys));
            EXPECT_TRUE(warnings.warnings.isEmpty());
        } else {
            EXPECT_EQ(GetInstallationScrambleKeys(), std::nullopt);
            EXPECT_EQ(ScrambleServerPassword(stored, false), stored);
            EXPECT_EQ(ScrambleServerPassword(stored, true), stored);
            const QString place = c.damagedPlace == 0   ? systemFile
                                  : c.damagedPlace == 1 ? CSetupBase::GetSettingsFilePath()
                                                        : KeyFilePath();
            // Three calls above met the damaged keys, yet the list must hold exactly one warning.
            EXPECT_EQ(warnings.warnings, QStringList{Messages::Format(u"MSG_PY_SCRAMBLE_KEYS_DAMAGED"_s, {place})});
        }
        QFile file(KeyFilePath());
        // A file that cannot be opened counts as empty, so one comparison covers both rules: no
        // key file appears where there was none, and an existing one keeps its bytes.
        EXPECT_EQ(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), c.keyFile);
    }
}

// The key file is gone while passwords scrambled with it are stored: no new keys are made, the stored
// text comes back as it is and is saved back unchanged, and the operator is warned once.
TEST_F(ServerLoginTest, ALostKeyFileIsDetectedAndNothingIsReplacedByGarbage)
{
    // Scrambled with keys that are saved nowhere, which is how a stored password looks once its
    // key file has gone.
    const QString stored = u"operator;"_s + ScrambleText(u"secret"_s, true, Keys(0x300));
    Stored().Set(stored);
    RecordingWarningSink warnings;
    QString login, password;
    LoadServersAuth(login, password);
    EXPECT_EQ(login, u"operator"_s);
    // The login and its semicolon take 9 characters, so the rest is the scrambled password, handed
    // back as it was stored.
    EXPECT_EQ(password, stored.mid(9));
    SaveServersAuth(login, password);
    EXPECT_EQ(Stored().Get(), stored);
    // Saving a password would normally make a key file when there are no keys; the password
    // already stored prevents that here.
    EXPECT_FALSE(QFile::exists(KeyFilePath()));
    // A second load meets the same loss and must not add another warning.
    LoadServersAuth(login, password);
    EXPECT_EQ(warnings.warnings, QStringList{Messages::Format(u"MSG_PY_SCRAMBLE_KEYS_LOST"_s, {KeyFilePath()})});
}
