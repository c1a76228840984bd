#include "Support/TestChildren.h"

#include <csignal>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

namespace
{
pid_t StartWatcher()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return 0;
    posix_spawn_file_actions_t files;
    ::posix_spawn_file_actions_init(&files);
    ::posix_spawn_file_actions_adddup2(&files, ends[0], STDIN_FILENO);
    ::posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    ::posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    // A group of its own (its id is the watcher's), so that neither Ctrl+C in a terminal nor a kill of the
    // test program's group reaches it before the test program's end.
    ::posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    // The read ends when the last writer is gone: the test program, since the write end is closed on exec.
    char shell[] = "/bin/sh";
    char option[] = "-c";
    char script[] = "read -r _; kill -9 0";
    char* arguments[] = {shell, option, script, nullptr};
    pid_t watcher = 0;
    const int error = ::posix_spawn(&watcher, shell, &files, &attributes, arguments, environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&files);
    ::close(ends[0]);
    if (error != 0) {
        ::close(ends[1]);
        return 0;
    }
    // ends[1] stays open as long as the test program lives.
    return watcher;
}
} // namespace

pid_t TestChildrenGroup()
{
    static const pid_t group = StartWatcher();
    return group;
}

void EndWithTheTest(QProcess& process, std::function<void()> modifier)
{
    process.setChildProcessModifier([group = TestChildrenGroup(), modifier = std::move(modifier)] {
        if (group > 0)
            ::setpgid(0, group);
        if (modifier)
            modifier();
    });
}
