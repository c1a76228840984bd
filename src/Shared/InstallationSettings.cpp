/*
 * Reads one value from a machine-wide INI file found along the XDG configuration folders. The file
 * is searched for and opened again on each read, and a missing file, a read error or a missing key
 * ends in the caller's default.
 */
#include "Shared/InstallationSettings.h"

#include "Platform/Objects/FileSystem.h"

#include <QSettings>

CUnicodeString GetInstallationSettingsPath()
{
    QString folders = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (folders.isEmpty())
        folders = QStringLiteral("/etc/xdg");
    for (const QString& folder : folders.split(u':', Qt::SkipEmptyParts)) {
        // A relative entry would make the result depend on the working directory.
        if (!folder.startsWith(u'/'))
            continue;
        const CUnicodeString path = FileSystem::MergePath(
            FileSystem::MergePath(folder, FileSystem::GetRelativeApplicationPath()), QStringLiteral("installation.ini"));
        if (FileSystem::Exists(path))
            return path;
    }
    return {};
}

CUnicodeString ReadInstallationSetting(const CUnicodeString& section, const CUnicodeString& name,
                                       const CUnicodeString& defaultValue)
{
    const CUnicodeString path = GetInstallationSettingsPath();
    if (path.isEmpty())
        return defaultValue;
    const QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return defaultValue;
    const QString key = section.isEmpty() ? name : section + u'/' + name;
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return defaultValue;
    // QSettings splits an unquoted INI value at its commas: x=a,b arrives as a list of two and is
    // joined to "a,b" again.
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',') : value.toString();
}
