#pragma once

#include <QProcess>

#include <functional>

#include <sys/types.h>

// The processes a test starts end with the test program, however it ends: returning, failing an assertion,
// crashing or killed. They run in a process group of their own, which a watcher kills as soon as the test
// program is gone (a shell started on first use that waits for the end of a pipe only the test program holds
// open). What they start in turn stays in the group, unless it leaves it as a daemon does (the background
// helper, which ends on its own once its clients are gone).

// The group; starts the watcher on its first call, so call it before a fork. A process started by fork joins
// it with setpgid(0, group), one started by posix_spawn through posix_spawnattr_setpgroup. 0 when the watcher
// could not be started.
pid_t TestChildrenGroup();

// Has the process join the group when it starts; the modifier, when given, runs in the child as well (only
// calls that are safe after fork).
void EndWithTheTest(QProcess& process, std::function<void()> modifier = {});
