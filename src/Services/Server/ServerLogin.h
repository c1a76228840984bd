#pragma once

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/UnicodeString.h"
#include "Services/Text/Scrambler.h"

// The login of the data-capture server, kept in the setting "Shell"/"ServersAuth" as the login, ";" and
// the scrambled password (the empty text when both are empty).

// Scrambles (scramble set) or restores a stored password with the keys of this installation. Without
// usable keys a stored text comes back unchanged, so it is written back as it was read, and the operator is
// warned once; a password that was not read so (one typed since) is never stored as typed: scrambling it
// raises the refusal of GetPasswordStoreRefusal. New per-user keys are made (and logged) on the first
// scramble only while nothing scrambled with other keys has been read.
CUnicodeString ScrambleServerPassword(const CUnicodeString& text, bool scramble);

// The check error that refuses to store the password: the keys of this installation cannot be used and
// the password is not the empty text nor one that was read back unchanged. It names where the keys are and
// the installation's setting that holds them. Nothing when the password can be stored.
std::optional<CCheckException> GetPasswordStoreRefusal(const CUnicodeString& password);

// An empty setting gives two empty texts; one without ";" is all login with an empty password.
void LoadServersAuth(CUnicodeString& login, CUnicodeString& password);
void SaveServersAuth(const CUnicodeString& login, const CUnicodeString& password);

// The scrambler keys of this installation: the setting "Installation"/"ScrambleKeys" of the installation's
// settings (system scope, CSetupBase::GetSystemSettingsFilePaths), else of the user's settings, else the
// key file "scramble.keys" beside the user's settings (mode 0600). Nothing when the keys that are set
// cannot be read, are lost, or are not made yet.
std::optional<CScrambleKeys> GetInstallationScrambleKeys();
