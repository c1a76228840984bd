#include "Platform/Objects/SetupBase.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/SafeFileWrite.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QScopeGuard>
#include <QSettings>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

QRecursiveMutex cacheSetupSection;

namespace
{
// Guarded by cacheSetupSection; 0 stands for "never read".
uint64_t cachedSettingsGeneration = 1;

CUnicodeString ConfigHome()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Relative values are to be ignored.
    if (configured.startsWith(u'/'))
        return configured;
    return FileSystem::MergePath(QDir::homePath(), QStringLiteral(".config"));
}

// Creates the settings folder (new folders 0700) and an empty settings file (0600) when they are missing.
void PrepareSettingsFile(const CUnicodeString& path)
{
    const CUnicodeString folder = ConfigHome();
    CUnicodeString current = folder;
    for (const QString& part : FileSystem::GetRelativeApplicationPath().split(u'/', Qt::SkipEmptyParts)) {
        current = FileSystem::MergePath(current, part);
        if (FileSystem::IsFolder(current))
            continue;
        FileSystem::CreateFolder(current);
        if (::chmod(QFile::encodeName(current).constData(), 0700) < 0)
            FileSystem::ThrowSystemError(errno, current);
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        FileSystem::ThrowSystemError(errno, path);
    ::close(fd);
}

void CheckStatus(const QSettings& settings, const CUnicodeString& path)
{
    switch (settings.status()) {
    case QSettings::NoError:
        return;
    case QSettings::FormatError:
        ThrowFileException(0, path, Messages::Text(QStringLiteral("ERR_SETTINGS_FILE_DAMAGED")));
    case QSettings::AccessError:
        break;
    }
    ThrowFileException(EACCES, path, Messages::Text(QStringLiteral("ERR_SETTINGS_FILE_ACCESS")));
}

// Opens the settings for reading; false when there is no settings file yet.
bool OpenForReading(std::unique_ptr<QSettings>& settings)
{
    const CUnicodeString path = CSetupBase::GetSettingsFilePath();
    if (!FileSystem::Exists(path))
        return false;
    settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    CheckStatus(*settings, path);
    return true;
}

// The values of the settings by key, as texts.
QMap<QString, QStringList> Contents(const QSettings& settings)
{
    QMap<QString, QStringList> contents;
    for (const QString& key : settings.allKeys())
        contents.insert(key, settings.value(key).toStringList());
    return contents;
}

// Where a change is prepared: the user's private runtime folder, which lies in memory on most systems;
// without one, the settings folder.
CUnicodeString ScratchFolder(const CUnicodeString& settingsPath)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(u'/') && FileSystem::IsFolder(runtime))
        return runtime;
    return FileSystem::GetDrivePath(settingsPath);
}

// Applies a change to the settings file and writes it out with mode 0600. The settings writer does not
// report every failed write, so the change is made in a scratch copy that is read back, and the settings
// file is then replaced through the safe write: a full disk never leaves a short settings file.
template <class Change>
void ChangeSettings(Change change)
{
    const CUnicodeString path = CSetupBase::GetSettingsFilePath();
    PrepareSettingsFile(path);
    const CUnicodeString copy =
        FileSystem::NewFileBeside(FileSystem::MergePath(ScratchFolder(path), u"settings.ini"_s));
    const auto removeCopy = qScopeGuard([&copy] { ::unlink(QFile::encodeName(copy).constData()); });
    QByteArray content;
    try {
        FileSystem::CopyFile(copy, path);
        QSettings settings(copy, QSettings::IniFormat);
        CheckStatus(settings, path);
        change(settings);
        const QMap<QString, QStringList> intended = Contents(settings);
        settings.sync();
        CheckStatus(settings, path);
        if (Contents(QSettings(copy, QSettings::IniFormat)) != intended)
            FileSystem::ThrowSystemError(FileSystem::GetFreeDiskSpace(copy) <= 0 ? ENOSPC : EIO, path);
        QFile file(copy);
        if (!file.open(QIODevice::ReadOnly))
            FileSystem::ThrowSystemError(EIO, path);
        content = file.readAll();
    } catch (const CFileException& e) {
        // What went wrong with the scratch copy went wrong with the settings.
        ThrowFileException(e.ErrorCode(), path, e.Text());
    }
    FileSystem::WriteFileSafely(path, content, 0600);
}
} // namespace

void ForgetCachedSettings()
{
    QMutexLocker lock(&cacheSetupSection);
    ++cachedSettingsGeneration;
}

uint64_t GetCachedSettingsGeneration()
{
    QMutexLocker lock(&cacheSetupSection);
    return cachedSettingsGeneration;
}

CSetupBase::CSetupBase(const CUnicodeString& section, const CUnicodeString& valueName)
    : m_section(section), m_valueName(valueName)
{
}

CUnicodeString CSetupBase::GetSettingsFilePath()
{
    return FileSystem::MergePath(FileSystem::MergePath(ConfigHome(), FileSystem::GetRelativeApplicationPath()),
                                 QStringLiteral("settings"), QStringLiteral("ini"));
}

QStringList CSetupBase::GetSystemSettingsFilePaths()
{
    QStringList folders = qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts);
    // Relative values are to be ignored.
    folders.removeIf([](const QString& folder) { return !folder.startsWith(u'/'); });
    if (folders.isEmpty())
        folders << QStringLiteral("/etc/xdg");
    QStringList paths;
    for (const QString& folder : folders) {
        paths << FileSystem::MergePath(FileSystem::MergePath(folder, FileSystem::GetRelativeApplicationPath()),
                                       QStringLiteral("settings"), QStringLiteral("ini"));
    }
    return paths;
}

CUnicodeString CSetupBase::Key() const
{
    PY_ASSERT(!m_valueName.isEmpty());
    return m_section.isEmpty() ? m_valueName : m_section + u'/' + m_valueName;
}

bool CSetupBase::Exists() const
{
    std::unique_ptr<QSettings> settings;
    return OpenForReading(settings) && settings->contains(Key());
}

bool CSetupBase::ReadString(CUnicodeString& text) const
{
    std::unique_ptr<QSettings> settings;
    if (!OpenForReading(settings) || !settings->contains(Key()))
        return false;
    const QVariant value = settings->value(Key());
    // A hand-written value with unquoted commas reads as a list: give its parts joined by commas.
    text = value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',') : value.toString();
    return true;
}

CUnicodeString CSetupBase::GetString() const
{
    CUnicodeString text;
    return ReadString(text) ? text : GetDefaultString();
}

void CSetupBase::SetString(const CUnicodeString& text) const
{
    ChangeSettings([&](QSettings& settings) { settings.setValue(Key(), text); });
}

bool CSetupBase::ReadStringList(QStringList& list) const
{
    std::unique_ptr<QSettings> settings;
    if (!OpenForReading(settings) || !settings->contains(Key()))
        return false;
    list = settings->value(Key()).toStringList();
    return true;
}

void CSetupBase::SetStringList(const QStringList& list) const
{
    ChangeSettings([&](QSettings& settings) { settings.setValue(Key(), list); });
}

void CSetupBase::Remove() const
{
    if (!FileSystem::Exists(GetSettingsFilePath()))
        return;
    ChangeSettings([&](QSettings& settings) { settings.remove(Key()); });
}
