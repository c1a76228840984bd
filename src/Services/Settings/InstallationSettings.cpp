/*
 * Looks a value up in the machine-wide INI files in the order of their list, skipping files that
 * are missing or fail to load, and falls back to the caller's default.
 */
#include "Services/Settings/InstallationSettings.h"

#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/SetupBase.h"

#include <QSettings>

CUnicodeString ReadInstallationSetting(const CUnicodeString& section, const CUnicodeString& name,
                                       const CUnicodeString& defaultValue)
{
    const QString key = section.isEmpty() ? name : section + u'/' + name;
    for (const CUnicodeString& path : CSetupBase::GetSystemSettingsFilePaths()) {
        if (!FileSystem::Exists(path))
            continue;
        const QSettings settings(path, QSettings::IniFormat);
        if (settings.status() != QSettings::NoError)
            continue;
        const QVariant value = settings.value(key);
        // QSettings reads an unquoted value with commas, such as a,b, as a string list, so the
        // parts are joined again into one text.
        if (value.isValid())
            return value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',') : value.toString();
    }
    return defaultValue;
}
