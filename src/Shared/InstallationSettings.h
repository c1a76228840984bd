#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QVariant>

// Settings that the installation writes for every user of the machine: "installation.ini" in the folder of
// the application below the first folder of $XDG_CONFIG_DIRS (default /etc/xdg) that has one. They are
// only read by the program. A value that is missing, or a file that cannot be read, gives the default.
CUnicodeString ReadInstallationSetting(const CUnicodeString& section, const CUnicodeString& name,
                                       const CUnicodeString& defaultValue);
// The file read, or empty when none exists.
CUnicodeString GetInstallationSettingsPath();
