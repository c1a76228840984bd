#pragma once

#include "Platform/Objects/UnicodeString.h"
#include "Shared/Scrambler.h"

// The login of the data-capture server, kept in the setting "Shell"/"ServersAuth" as the login, ";" and
// the scrambled password (the empty text when both are empty).

// Scrambles (scramble set) or restores a stored password with the keys of this installation.
CUnicodeString ScrambleServerPassword(const CUnicodeString& text, bool scramble);

// An empty setting gives two empty texts; one without ";" is all login with an empty password.
void LoadServersAuth(CUnicodeString& login, CUnicodeString& password);
void SaveServersAuth(const CUnicodeString& login, const CUnicodeString& password);

// The scrambler keys of this installation: the setting "Installation"/"ScrambleKeys" when it is set
// (a text that does not read raises "ERR_SCRAMBLE_KEYS_DAMAGED"); otherwise the key file of the user's
// configuration folder, made with random keys and mode 0600 on first use.
CScrambleKeys GetInstallationScrambleKeys();
