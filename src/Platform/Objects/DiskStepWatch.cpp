/*
 * Holds one watcher for the whole process and passes it each disk step. The mutex stays locked
 * during the call, so a watcher must not call WatchDiskSteps or TellDiskStep itself.
 */
#include "Platform/Objects/DiskStepWatch.h"

#include <QMutex>

#include <atomic>
#include <utility>

namespace FileSystem
{
namespace
{
struct CDiskStepWatch
{
    QMutex Mutex;
    TDiskStepWatcher Watcher;
    // Read without the lock: without a watcher no step waits for another.
    std::atomic<bool> Watching = false;
};

CDiskStepWatch& Watch()
{
    static CDiskStepWatch watch;
    return watch;
}
} // namespace

TDiskStepWatcher WatchDiskSteps(TDiskStepWatcher watcher)
{
    CDiskStepWatch& watch = Watch();
    const QMutexLocker lock(&watch.Mutex);
    watch.Watching = bool(watcher);
    return std::exchange(watch.Watcher, std::move(watcher));
}

void TellDiskStep(TDiskStep step, const CUnicodeString& path)
{
    CDiskStepWatch& watch = Watch();
    if (!watch.Watching)
        return;
    const QMutexLocker lock(&watch.Mutex);
    // Checked again under the lock, since the watcher may have been taken away after the flag was
    // read.
    if (watch.Watcher)
        watch.Watcher(step, path);
}
} // namespace FileSystem
