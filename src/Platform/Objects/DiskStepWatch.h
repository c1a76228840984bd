#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <functional>

// The steps by which the file helpers put removals and written files on the disk, told as they are taken,
// so that a test can check their order (a file's removal synced before what forgets it is saved).
namespace FileSystem
{
enum class TDiskStep
{
    // A file was removed (RemoveFile).
    Remove,
    // A file's data was synced.
    SyncFile,
    // A folder's entries were synced.
    SyncFolder
};

using TDiskStepWatcher = std::function<void(TDiskStep step, const CUnicodeString& path)>;

// Sets the watcher (an empty one: none) and gives back the one before. It is called after each step, one
// call at a time, on the thread that took the step (syncs run on several threads at once).
TDiskStepWatcher WatchDiskSteps(TDiskStepWatcher watcher);
// Tells the watcher of a step taken, when there is one.
void TellDiskStep(TDiskStep step, const CUnicodeString& path);
} // namespace FileSystem
