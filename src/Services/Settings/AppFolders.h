#pragma once

#include "Platform/Objects/UnicodeString.h"

// The per-user folders of the application, below the relative application path: the application-data
// folder ($XDG_DATA_HOME, else ~/.local/share) holds the workspace and its files; the log folder
// ($XDG_STATE_HOME, else ~/.local/state) holds the log and its delivery queue. The variables are read at
// every call. Nothing is created.
CUnicodeString GetApplicationDataPath();
CUnicodeString GetLogFolderPath();
