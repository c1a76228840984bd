/*
 * Keeps the server login and password in one setting, as the login, a semicolon and the scrambled
 * password. The scramble keys come from the installation's setting when it is filled, otherwise
 * from a key file beside the settings, which is made on first need. Saving and loading must see
 * the same keys, so they both get them through ScrambleServerPassword.
 */
#include "Shared/ServerLogin.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Shared/Setup.h"
#include "Shared/SharedDefs.h"

#include <QFile>
#include <QMutex>
#include <QTemporaryFile>

#include <cerrno>
#include <unistd.h>

namespace
{
const QString kKeyFileName = QStringLiteral("scramble.keys");

CSetup<CUnicodeString> ServersAuthSetting()
{
    return CSetup<CUnicodeString>(SettingsSectionShell, SettingServersAuth, {});
}

std::optional<CScrambleKeys> ReadKeyFile(const CUnicodeString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Trimming drops the line feed that MakeKeyFile writes after the keys.
    return ScrambleKeysFromText(QString::fromLatin1(file.read(256)).trimmed());
}

// Writes new keys to a private temporary file and links it to the key file's name, which fails when
// another process was quicker: then its keys are the ones.
CScrambleKeys MakeKeyFile(const CUnicodeString& path)
{
    const CScrambleKeys keys = MakeRandomScrambleKeys();
    // Made in the key file's own folder because a hard link cannot cross file systems. The
    // temporary name is removed when this object goes, while the linked name stays.
    QTemporaryFile temporary(path + QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        ThrowFileException(0, path, temporary.errorString());
    temporary.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray text = ScrambleKeysToText(keys).toLatin1() + '\n';
    // The keys must be on disk before the link gives them their final name, or a crash could leave
    // a key file without its content.
    if (temporary.write(text) != text.size() || !temporary.flush() || ::fsync(temporary.handle()) != 0)
        ThrowFileException(errno, path, temporary.errorString());
    // A rename would replace an existing file, and with it keys that another process may already
    // have used.
    if (::link(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(path).constData()) == 0)
        return keys;
    // Kept at once, since reading the existing file can change errno.
    const int error = errno;
    if (error == EEXIST) {
        if (const auto existing = ReadKeyFile(path))
            return *existing;
    }
    FileSystem::ThrowSystemError(error, path);
}
} // namespace

CScrambleKeys GetInstallationScrambleKeys()
{
    const CSetup<CUnicodeString> setting(QStringLiteral("Installation"), QStringLiteral("ScrambleKeys"), {});
    const CUnicodeString configured = setting.GetString();
    if (!configured.isEmpty()) {
        const auto keys = ScrambleKeysFromText(configured);
        // Damaged keys stop here rather than fall back to the key file, whose keys could not
        // unscramble what these scrambled.
        if (!keys)
            GenerateCheck(QStringLiteral("ERR_SCRAMBLE_KEYS_DAMAGED"), CSetupBase::GetSettingsFilePath());
        return *keys;
    }

    // The key file lies beside the settings; keys once made are kept for the life of the process.
    static QMutex mutex;
    static QHash<CUnicodeString, CScrambleKeys> known;
    const CUnicodeString folder = FileSystem::GetDrivePath(CSetupBase::GetSettingsFilePath());
    const CUnicodeString path = FileSystem::MergePath(folder, kKeyFileName);
    // Held while the file is read or made, so that threads of this process do not race to create
    // it.
    QMutexLocker lock(&mutex);
    if (const auto it = known.constFind(path); it != known.cend())
        return *it;
    std::optional<CScrambleKeys> keys;
    if (FileSystem::Exists(path)) {
        keys = ReadKeyFile(path);
        if (!keys)
            GenerateCheck(QStringLiteral("ERR_SCRAMBLE_KEYS_DAMAGED"), path);
    } else {
        FileSystem::CreateFolder(folder);
        keys = MakeKeyFile(path);
    }
    known.insert(path, *keys);
    return *keys;
}

CUnicodeString ScrambleServerPassword(const CUnicodeString& text, bool scramble)
{
    return ScrambleText(text, scramble, GetInstallationScrambleKeys());
}

void LoadServersAuth(CUnicodeString& login, CUnicodeString& password)
{
    // Cleared first, so that both early returns leave an empty password; a setting without a
    // semicolon is all login.
    password.clear();
    login = ServersAuthSetting().Get();
    if (login.isEmpty())
        return;
    // The first semicolon divides: "user;X1;2" gives the login "user" and the scrambled text
    // "X1;2".
    const qsizetype separator = login.indexOf(u';');
    if (separator < 0)
        return;
    password = ScrambleServerPassword(login.mid(separator + 1), false);
    login.truncate(separator);
}

void SaveServersAuth(const CUnicodeString& login, const CUnicodeString& password)
{
    // With both empty the setting is emptied too, without asking for keys, which could create the
    // key file.
    if (login.isEmpty() && password.isEmpty())
        ServersAuthSetting().Set({});
    else
        ServersAuthSetting().Set(login + u';' + ScrambleServerPassword(password, true));
}
