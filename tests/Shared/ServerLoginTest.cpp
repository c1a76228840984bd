/*
 * Checks how the server login is kept in the settings and where the keys that scramble its
 * password come from. SaveServersAuth joins the login and the scrambled password with ";" into one
 * setting, and LoadServersAuth splits and unscrambles it. The keys are taken from the installation
 * setting if it has a text, otherwise from a key file beside the settings file, which is made on
 * first use. The tests reach both settings and the key file directly to see or damage what is
 * stored.
 */
#include "Shared/ServerLogin.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Shared/Setup.h"
#include "Shared/SharedDefs.h"
#include "Support/TempHomeTest.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
class ServerLoginTest : public TempHomeTest
{
protected:
    static CSetup<CUnicodeString> Stored() { return CSetup<CUnicodeString>(SettingsSectionShell, SettingServersAuth, {}); }
    static CSetup<CUnicodeString> InstallationKeys()
    {
        return CSetup<CUnicodeString>(QStringLiteral("Installation"), QStringLiteral("ScrambleKeys"), {});
    }
    static QString KeyFilePath()
    {
        return FileSystem::MergePath(FileSystem::GetDrivePath(CSetupBase::GetSettingsFilePath()),
                                     QStringLiteral("scramble.keys"));
    }
    // Keeps just the nine permission bits; st_mode also carries the file type, which would upset
    // the comparison with 0600.
    static mode_t Mode(const QString& path)
    {
        struct stat info{};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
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
        {QStringLiteral("operator"), QStringLiteral("s;cr\u00e9t"), QStringLiteral("operator"), QStringLiteral("s;cr\u00e9t")},
        {QString(), QStringLiteral("pw"), QString(), QStringLiteral("pw")},
    };
    for (const auto& c : cases) {
        SaveServersAuth(c.login, c.password);
        const QString stored = Stored().Get();
        // With both parts empty, the setting is an empty text and not a lone ";".
        if (c.login.isEmpty() && c.password.isEmpty())
            EXPECT_EQ(stored, QString());
        else
            EXPECT_EQ(stored, c.login + u';' + ScrambleServerPassword(c.password, true));
        // The password must not stand in clear after the separator. An empty one cuts out an empty
        // piece, which is compared with "x" so that the check still holds.
        EXPECT_NE(stored.mid(c.login.size() + 1, c.password.size()), c.password.isEmpty() ? QStringLiteral("x") : c.password);
        // Both variables start filled, so a part that is empty in the setting has to clear its
        // variable.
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
    // Stored as "a;b;" and the scrambled password. The split is at the first ";", so "b;" becomes
    // part of the text to unscramble and the password comes out wrong.
    SaveServersAuth(QStringLiteral("a;b"), QStringLiteral("pw"));
    LoadServersAuth(login, password);
    EXPECT_EQ(login, QStringLiteral("a"));
    EXPECT_NE(password, QStringLiteral("pw"));
    EXPECT_EQ(Mode(CSetupBase::GetSettingsFilePath()), 0600u);
}

TEST_F(ServerLoginTest, WithoutInstallationKeysRandomKeysAreMadeOnceInAPrivateFile)
{
    EXPECT_FALSE(QFile::exists(KeyFilePath()));
    const CScrambleKeys keys = GetInstallationScrambleKeys();
    ASSERT_TRUE(QFile::exists(KeyFilePath()));
    EXPECT_EQ(Mode(KeyFilePath()), 0600u);
    // The second call must find the keys of the first; new random ones would make passwords
    // already stored unreadable.
    EXPECT_EQ(GetInstallationScrambleKeys(), keys);
    QFile file(KeyFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(ScrambleKeysFromText(QString::fromLatin1(file.readAll()).trimmed()), keys);
    EXPECT_EQ(ScrambleServerPassword(QStringLiteral("secret"), true), ScrambleText(QStringLiteral("secret"), true, keys));
}

TEST_F(ServerLoginTest, InstallationKeysWinAndDamagedKeysAreReported)
{
    CScrambleKeys configured;
    // Gives each position its own value, for example 0x100 for the first of key 0 and 0x205 for
    // index 5 of key 1, so swapped keys or shifted positions would show.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < CScrambleKeys::Length; ++i)
            configured.key[k][i] = char16_t(0x100 * (k + 1) + i);
    InstallationKeys().Set(ScrambleKeysToText(configured));
    EXPECT_EQ(GetInstallationScrambleKeys(), configured);
    EXPECT_EQ(ScrambleServerPassword(QStringLiteral("pw"), true), ScrambleText(QStringLiteral("pw"), true, configured));
    // With keys in the setting, no key file is created.
    EXPECT_FALSE(QFile::exists(KeyFilePath()));

    // A text that doesn't parse is an error; falling back to the key file would silently scramble
    // with other keys.
    InstallationKeys().Set(QStringLiteral("not keys"));
    try {
        ScrambleServerPassword(QStringLiteral("pw"), true);
        ADD_FAILURE();
    } catch (const CCheckException& e) {
        EXPECT_EQ(e.MessageId(), QStringLiteral("ERR_SCRAMBLE_KEYS_DAMAGED"));
    }

    // Clearing the setting sends the lookup back to the key file, which must raise in turn when
    // its content is damaged.
    InstallationKeys().Set(QString());
    QFile file(KeyFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("damaged");
    file.close();
    EXPECT_THROW(GetInstallationScrambleKeys(), CCheckException);
}
