#pragma once

#include "Platform/Objects/UnicodeString.h"

// The name of the operator: the login of the stored server login when a log server is set up and that
// login is not empty, otherwise the name of the system user.
CUnicodeString GetMacroOperatorName();

// The name of this computer.
CUnicodeString GetComputerName();
