#include "Platform/Objects/SetupBase.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

QRecursiveMutex cacheSetupSection;

namespace
{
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

// Applies a change to the settings file and writes it out with mode 0600.
template <class Change>
void ChangeSettings(Change change)
{
    const CUnicodeString path = CSetupBase::GetSettingsFilePath();
    PrepareSettingsFile(path);
    QSettings settings(path, QSettings::IniFormat);
    CheckStatus(settings, path);
    change(settings);
    settings.sync();
    CheckStatus(settings, path);
    if (::chmod(QFile::encodeName(path).constData(), 0600) < 0)
        FileSystem::ThrowSystemError(errno, path);
}
} // namespace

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
