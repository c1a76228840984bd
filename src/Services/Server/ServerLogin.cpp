#include "Services/Server/ServerLogin.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/SetupBase.h"
#include "Platform/Objects/Warning.h"
#include "Services/Log/Log.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSettings>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace
{
const QString kKeyFileName = QStringLiteral("scramble.keys");
const QString kKeysSetting = QStringLiteral("Installation/ScrambleKeys");

CSetup<CUnicodeString> ServersAuthSetting()
{
    return CSetup<CUnicodeString>(SettingsSectionShell, SettingServersAuth, {});
}

std::optional<CScrambleKeys> ReadKeyFile(const CUnicodeString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return ScrambleKeysFromText(QString::fromLatin1(file.read(256)).trimmed());
}

// Writes new keys to a private temporary file and links it to the key file's name, which fails when
// another process was quicker: then its keys are the ones.
CScrambleKeys MakeKeyFile(const CUnicodeString& path)
{
    const CScrambleKeys keys = MakeRandomScrambleKeys();
    QTemporaryFile temporary(path + QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        ThrowFileException(0, path, temporary.errorString());
    temporary.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray text = ScrambleKeysToText(keys).toLatin1() + '\n';
    if (temporary.write(text) != text.size() || !temporary.flush() || ::fsync(temporary.handle()) != 0)
        ThrowFileException(errno, path, temporary.errorString());
    if (::link(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(path).constData()) == 0)
        return keys;
    const int error = errno;
    if (error == EEXIST) {
        if (const auto existing = ReadKeyFile(path))
            return *existing;
    }
    FileSystem::ThrowSystemError(error, path);
}

// The keys of one installation as this process found them. Without usable keys, stored scrambled texts
// pass both ways unchanged, so that saving writes back exactly what was read.
struct CKeyState
{
    std::optional<CScrambleKeys> keys;
    // Where the keys are (or should be): the settings file or the key file.
    CUnicodeString place;
    // True when no keys are configured and the user has no key file yet: they are made on first need.
    bool missing = false;
    // The keys that are set cannot be read.
    bool damaged = false;
    // There are no keys, yet texts scrambled with keys were read: the keys were lost.
    bool lost = false;
    bool warned = false;
    // What came back unchanged while the keys were unusable: storing it again writes what was there.
    QSet<CUnicodeString> passed;
};

CUnicodeString KeyFilePath()
{
    return FileSystem::MergePath(FileSystem::GetDrivePath(CSetupBase::GetSettingsFilePath()), kKeyFileName);
}

// The configured value, or nothing when the file does not set it.
std::optional<CUnicodeString> ReadKeysSetting(const CUnicodeString& path)
{
    if (!FileSystem::Exists(path))
        return std::nullopt;
    const QSettings settings(path, QSettings::IniFormat);
    const QVariant value = settings.value(kKeysSetting);
    // A hand-written value with unquoted commas reads as a list; it is no keys but is set.
    const CUnicodeString text =
        value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',') : value.toString();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

CKeyState FindKeys()
{
    CKeyState state;
    // The installation's own settings first, then the user's; the user's key file only when neither sets keys.
    QStringList settingsFiles = CSetupBase::GetSystemSettingsFilePaths();
    settingsFiles << CSetupBase::GetSettingsFilePath();
    for (const CUnicodeString& path : settingsFiles) {
        if (const auto text = ReadKeysSetting(path)) {
            state.place = path;
            state.keys = ScrambleKeysFromText(*text);
            state.damaged = !state.keys;
            return state;
        }
    }
    state.place = KeyFilePath();
    if (FileSystem::Exists(state.place)) {
        state.keys = ReadKeyFile(state.place);
        state.damaged = !state.keys;
    } else {
        state.missing = true;
    }
    return state;
}

// Whether the text has the form of a scrambled one (what unscrambling would change).
bool IsScrambledForm(const CUnicodeString& text)
{
    if (text.isEmpty() || text.size() % 2 != 0)
        return false;
    const QStringView digits = QStringView(text).mid(text.size() / 2);
    return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'2'; });
}

// The warning about unusable keys the first time, else nothing.
CUnicodeString FirstWarning(CKeyState& state)
{
    if (std::exchange(state.warned, true))
        return {};
    return Messages::Format(state.lost ? u"MSG_PY_SCRAMBLE_KEYS_LOST"_s : u"MSG_PY_SCRAMBLE_KEYS_DAMAGED"_s,
                            {state.place});
}

// Why the text may not be stored, when it may not.
std::optional<CCheckException> RefusalToStore(const CKeyState& state, const CUnicodeString& text)
{
    if (!(state.damaged || state.lost) || text.isEmpty() || state.passed.contains(text))
        return std::nullopt;
    return CCheckException(u"ERR_PY_PASSWORD_NOT_STORED"_s,
                           {state.place, CSetupBase::GetSystemSettingsFilePaths().value(0)});
}

QMutex keysMutex;

// The state of the installation whose settings are in use now, found once per process.
CKeyState& CurrentKeys()
{
    static QHash<CUnicodeString, CKeyState> known;
    const CUnicodeString settingsPath = CSetupBase::GetSettingsFilePath();
    auto it = known.find(settingsPath);
    if (it == known.end())
        it = known.insert(settingsPath, FindKeys());
    return *it;
}
} // namespace

std::optional<CScrambleKeys> GetInstallationScrambleKeys()
{
    QMutexLocker lock(&keysMutex);
    const CKeyState& state = CurrentKeys();
    return state.damaged || state.lost ? std::nullopt : state.keys;
}

CUnicodeString ScrambleServerPassword(const CUnicodeString& text, bool scramble)
{
    QMutexLocker lock(&keysMutex);
    CKeyState& state = CurrentKeys();
    // Something was stored scrambled, yet there are no keys: they were lost. New keys would replace every
    // stored password by garbage at the next save.
    if (state.missing && !scramble && IsScrambledForm(text))
        state.lost = true;
    if (state.damaged || state.lost) {
        if (scramble) {
            if (const std::optional<CCheckException> refusal = RefusalToStore(state, text)) {
                lock.unlock();
                refusal->Rethrow();
            }
        } else {
            state.passed.insert(text);
        }
        const CUnicodeString warning = FirstWarning(state);
        // The warning may wait for the operator; other callers must not wait for it meanwhile.
        lock.unlock();
        if (!warning.isEmpty()) {
            WriteLogRecord(warning, {}, true, true);
            Warning(warning);
        }
        return text;
    }
    if (state.missing) {
        if (!scramble)
            return text;
        FileSystem::CreateFolder(FileSystem::GetDrivePath(state.place));
        state.keys = MakeKeyFile(state.place);
        state.missing = false;
        WriteLogRecord(Messages::Format(u"MSG_PY_LOG_SCRAMBLE_KEYS_MADE"_s, {state.place}), {}, true, false);
    }
    return ScrambleText(text, scramble, *state.keys);
}

std::optional<CCheckException> GetPasswordStoreRefusal(const CUnicodeString& password)
{
    QMutexLocker lock(&keysMutex);
    return RefusalToStore(CurrentKeys(), password);
}

void LoadServersAuth(CUnicodeString& login, CUnicodeString& password)
{
    password.clear();
    login = ServersAuthSetting().Get();
    if (login.isEmpty())
        return;
    const qsizetype separator = login.indexOf(u';');
    if (separator < 0)
        return;
    password = ScrambleServerPassword(login.mid(separator + 1), false);
    login.truncate(separator);
}

void SaveServersAuth(const CUnicodeString& login, const CUnicodeString& password)
{
    if (login.isEmpty() && password.isEmpty())
        ServersAuthSetting().Set({});
    else
        ServersAuthSetting().Set(login + u';' + ScrambleServerPassword(password, true));
}
