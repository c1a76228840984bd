#pragma once

#include "Platform/Objects/UnicodeString.h"

// A setting that the installation writes for every user of the machine, in its shared settings files
// (CSetupBase::GetSystemSettingsFilePaths), which the program only reads. The first file that has the value
// gives it; a value that no file has, or files that cannot be read, give the default.
CUnicodeString ReadInstallationSetting(const CUnicodeString& section, const CUnicodeString& name,
                                       const CUnicodeString& defaultValue);
