#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QStringList>

// Switches of the program's command line. The arguments are those after the program's path, each one
// whole as the shell passed it: a switch is an argument made of "-", "--", "/" or "\" and the keyword,
// without regard to case. A switch is never found inside an argument, so a file path that holds
// " /install" is no switch.
bool HasCommandLineSwitch(const QStringList& arguments, const CUnicodeString& keyword);

// The value of the first switch of the keyword that carries one, either in the same argument after "="
// or ":" ("-BatchTypes=/x/types.xml") or as the argument that follows it; false when there is none.
bool FindCommandLineSwitchValue(const QStringList& arguments, const CUnicodeString& keyword, CUnicodeString& value);
