#pragma once

#include "Platform/Objects/UnicodeString.h"

// What an installation hands over to the user's settings at start-up.

// The hand-over file that a launcher leaves in the program's folder: an archive of this program holding
// the address of the data-capture server.
inline constexpr QLatin1String ClickOnceFileName("ClickOnceLauncher.ini");

// Writes a hand-over file, as the launcher does.
void WriteClickOnceSettings(const CUnicodeString& path, const CUnicodeString& logServer);

// Imports the hand-over file of the program's folder once: the server address becomes "Shell"/"LogServer",
// the first-run check is switched off for good ("Shell"/"CheckFirstRun"), "Shell"/"StationID" becomes this
// computer's name and the user's interface language the one of the user's locale; then the file is removed
// (a failure to remove it is ignored). Only a regular file owned by root or by this user is taken; any
// other is refused with a warning and left alone. A damaged file is renamed with ".damaged" appended, so
// that it is not read again, and reported; the start-up goes on in every case.
void ImportClickOnceSettings(const CUnicodeString& programFolder);

// Whether this start is the first one after an installation: unless the hand-over switched the check off,
// when the installation's "InstallationInfo"/"DateTime" differs from the user's
// "Shell/StartUp"/"LastRunInstallationDateTime". A first run records that stamp and sets the station
// identifier to this computer's name.
bool CheckFirstRun();
