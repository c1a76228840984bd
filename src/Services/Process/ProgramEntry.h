#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <functional>

// The program's entry: prepares what the whole process shares (the relative application path, the
// registered message types) and runs the application's main routine guarded. Returns -1 at once when the
// preparation fails. Both executables run their main routine through it.
int RunProgramEntry(const std::function<int()>& runApplication);

// Runs the application's main routine. A CException escaping it is shown with Warning() and gives -1;
// an allocation failure (std::bad_alloc) is shown as the memory exception's warning and gives -1.
// Other exceptions pass on.
int RunApplicationGuarded(const std::function<int()>& runApplication);

// The full path of the program's executable, taken once and kept; and its folder with a trailing '/'.
CUnicodeString GetModuleFilePath();
CUnicodeString GetModuleDrivePath();
