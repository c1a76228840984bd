/*
 * Runs Xvfb and openbox as child processes and asks the display about windows over short-lived X
 * connections. Start spawns the server, reads its display number from a pipe, exports DISPLAY and
 * then waits for the window manager in two stages: first until it announces itself, then until it
 * frames a probe window. The results are published in file-level atomics, through which the static
 * methods find the running desktop. IsManaged, Shown and MoveOnTheDisplay connect to whatever
 * DISPLAY names, so Start has to come before them.
 */
#include "Support/VirtualDesktop.h"

#include "Support/TestChildren.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr auto kStartBound = std::chrono::seconds(60);
constexpr auto kLeastStepBound = std::chrono::seconds(10);
constexpr int kStepsPerStart = 10;

// The desktop started, for the operator's steps.
std::atomic<CVirtualDesktop*> g_started{nullptr};
std::atomic<pid_t> g_manager{-1};
std::atomic<int64_t> g_stepBound{0};

// Starts the program with the arguments; it is ended with the test program if that ends first. keepOpen is a
// descriptor the program inherits (-1: none).
pid_t Spawn(const std::vector<std::string>& arguments, int keepOpen)
{
    // Asked for before the fork: in the child, a first call would start the watcher from there and
    // leave the test program without the group's id.
    const pid_t group = TestChildrenGroup();
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    if (group > 0)
        ::setpgid(0, group);
    // Clears close-on-exec, which pipe2 had set, so that the descriptor survives execvp. The flag
    // belongs to the child's own descriptor table; the parent's copy keeps it.
    if (keepOpen >= 0)
        ::fcntl(keepOpen, F_SETFD, 0);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

// Asks the process to end, blocks until it is reaped and resets the id to -1, so that a repeated
// call on the same variable does nothing.
void End(pid_t& process)
{
    if (process <= 0)
        return;
    ::kill(process, SIGTERM);
    ::waitpid(process, nullptr, 0);
    process = -1;
}
} // namespace

CVirtualDesktop::~CVirtualDesktop()
{
    // Only the desktop that was published clears the globals; an object whose Start failed leaves
    // them alone.
    if (g_started == this) {
        g_started = nullptr;
        g_manager = -1;
    }
    // A stopped process does not act on SIGTERM until it is continued, and End would block waiting
    // for it, so a held window manager is set going first.
    GoOnWindowManager();
    End(m_manager);
    End(m_server);
}

std::chrono::milliseconds CVirtualDesktop::StepBound()
{
    const std::chrono::milliseconds bound(g_stepBound.load());
    // A start of 400 ms gives 4 s, which the floor raises to 10 s; a start of 3 s gives 30 s.
    // Before a start the stored value is 0 and the floor applies too.
    return std::max<std::chrono::milliseconds>(bound, kLeastStepBound);
}

bool CVirtualDesktop::IsWindowManagerRunning()
{
    const pid_t manager = g_manager;
    if (manager <= 0)
        return true;
    // Not reaped here: the desktop's end waits for it.
    siginfo_t info{};
    // With WNOHANG, si_pid stays 0 while the process has not exited. Once End has reaped it,
    // waitid fails, which also gives false.
    return ::waitid(P_PID, id_t(manager), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

bool CVirtualDesktop::Start(QString& error)
{
    const auto started = std::chrono::steady_clock::now();
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        error = QStringLiteral("no pipe for the display's number");
        return false;
    }
    // With -displayfd the server chooses a free display number itself, so test programs running
    // side by side do not compete for a fixed one.
    m_server = Spawn({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", "1280x1024x24", "-nolisten",
                      "tcp", "-noreset"},
                     ready[1]);
    ::close(ready[1]);
    // The server writes its display's number once it takes clients.
    std::string number;
    const auto bound = std::chrono::steady_clock::now() + kStartBound;
    // The number can arrive in pieces, so only the newline shows that it is complete; "99\n" then
    // becomes the display ":99". The same bound goes on to limit the window manager's start.
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < bound) {
        pollfd wait{ready[0], POLLIN, 0};
        if (::poll(&wait, 1, 1000) <= 0)
            continue;
        char part[16];
        const ssize_t got = ::read(ready[0], part, sizeof part);
        // The parent has closed its write end, so a server that exits early shows up here as end
        // of file, without waiting for the bound.
        if (got <= 0)
            break;
        number.append(part, size_t(got));
    }
    ::close(ready[0]);
    if (number.find('\n') == std::string::npos) {
        error = QStringLiteral("Xvfb did not start (is the package xvfb installed?)");
        return false;
    }
    m_display = ":" + QByteArray::fromStdString(number).trimmed();
    // Has to precede the spawning of openbox, which inherits the variable and finds its display by
    // it.
    qputenv("DISPLAY", m_display);
    if (!StartWindowManager(bound, error))
        return false;
    m_startTime = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    g_started = this;
    g_stepBound = (m_startTime * kStepsPerStart).count();
    return true;
}

bool CVirtualDesktop::StartWindowManager(std::chrono::steady_clock::time_point bound, QString& error)
{
    m_manager = Spawn({"openbox", "--sm-disable"}, -1);
    while (!HasWindowManager(m_display)) {
        int status = 0;
        if (std::chrono::steady_clock::now() > bound || ::waitpid(m_manager, &status, WNOHANG) == m_manager) {
            error = QStringLiteral("openbox did not start on %1").arg(QString::fromLatin1(m_display));
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // openbox announces itself early in its start, before it takes care of the windows shown: one shown before
    // that is never managed, and is left without the focus a desktop gives.
    if (!ManagesWindows(m_display, bound)) {
        error = QStringLiteral("openbox on %1 does not manage windows").arg(QString::fromLatin1(m_display));
        return false;
    }
    // Published only once windows are being framed; during a restart IsWindowManagerRunning
    // therefore still answers for the one that was ended.
    g_manager = m_manager;
    return true;
}

CVirtualDesktop* CVirtualDesktop::Started()
{
    return g_started;
}

void CVirtualDesktop::HoldWindowManager(std::chrono::milliseconds atMost)
{
    if (m_manager <= 0)
        return;
    // Ends the timer of an earlier hold, which would otherwise wake the window manager in the
    // middle of this one.
    GoOnWindowManager();
    ::kill(m_manager, SIGSTOP);
    const std::string seconds = std::to_string(std::chrono::duration<double>(atMost).count());
    // The wake-up comes from a separate shell, so it works even while the test program is blocked
    // on the display. For 1500 ms the shell sleeps 1.500000 seconds.
    m_release = Spawn({"sh", "-c", "sleep " + seconds + "; kill -CONT " + std::to_string(m_manager)}, -1);
}

void CVirtualDesktop::GoOnWindowManager()
{
    End(m_release);
    // SIGCONT does not disturb a process that is not stopped, so this may be called without a
    // hold.
    if (m_manager > 0)
        ::kill(m_manager, SIGCONT);
}

void CVirtualDesktop::EndWindowManager()
{
    GoOnWindowManager();
    End(m_manager);
}

bool CVirtualDesktop::RestartWindowManager(QString& error)
{
    EndWindowManager();
    // The restart gets a fresh bound for itself, while StepBound keeps the value measured by
    // Start.
    return StartWindowManager(std::chrono::steady_clock::now() + kStartBound, error);
}

namespace
{
// Whether the window lies in a frame of the window manager's rather than right on the screen.
bool IsInAFrame(Display* connection, Window window)
{
    Window treeRoot = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(connection, window, &treeRoot, &parent, &children, &count) && children)
        XFree(children);
    // openbox reparents a window it manages into its frame, so a parent other than the root means
    // that it was taken over. A parent still 0 means the query gave nothing.
    return parent != 0 && parent != DefaultRootWindow(connection);
}
} // namespace

bool CVirtualDesktop::IsManaged(unsigned long window)
{
    Display* connection = XOpenDisplay(nullptr);
    if (!connection)
        return false;
    const bool managed = IsInAFrame(connection, window);
    XCloseDisplay(connection);
    return managed;
}

QRect CVirtualDesktop::Shown(unsigned long window)
{
    Display* connection = XOpenDisplay(nullptr);
    if (!connection)
        return {};
    XWindowAttributes attributes{};
    Window child = 0;
    int x = 0;
    int y = 0;
    QRect shown;
    // IsViewable requires the ancestors to be mapped too, so a window in a hidden frame yields an
    // empty rectangle. The translation is needed because the attributes give a position relative
    // to the parent, which is the frame.
    if (XGetWindowAttributes(connection, window, &attributes) && attributes.map_state == IsViewable &&
        XTranslateCoordinates(connection, window, attributes.root, 0, 0, &x, &y, &child))
        shown = QRect(x, y, attributes.width, attributes.height);
    XCloseDisplay(connection);
    return shown;
}

bool CVirtualDesktop::MoveOnTheDisplay(unsigned long window, QPoint by)
{
    const QRect before = Shown(window);
    if (before.isEmpty())
        return false;
    Display* connection = XOpenDisplay(nullptr);
    if (!connection)
        return false;
    // A move of the window itself goes to the window manager, which moves the frame.
    XMoveWindow(connection, window, before.x() + by.x(), before.y() + by.y());
    XSync(connection, False);
    XCloseDisplay(connection);
    const auto bound = std::chrono::steady_clock::now() + StepBound();
    // XSync only ensures that the server has handled the request; the window manager acts later,
    // so the position is polled. A window at (100, 50) moved by (20, 0) must show up at exactly
    // (120, 50).
    while (Shown(window).topLeft() != before.topLeft() + by) {
        if (std::chrono::steady_clock::now() > bound)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool CVirtualDesktop::ManagesWindows(const QByteArray& display, std::chrono::steady_clock::time_point bound)
{
    Display* connection = XOpenDisplay(display.constData());
    if (!connection)
        return false;
    const Window root = DefaultRootWindow(connection);
    bool managed = false;
    // A window shown while openbox starts, before it takes the showing of windows over, is never taken care of:
    // each probe that is not soon is replaced by a new one.
    while (!managed && std::chrono::steady_clock::now() < bound) {
        const Window probe = XCreateSimpleWindow(connection, root, 0, 0, 10, 10, 0, 0, 0);
        XSelectInput(connection, probe, StructureNotifyMask);
        XMapWindow(connection, probe);
        XSync(connection, False);
        const auto replaced = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        // The wait ends at the earlier limit: with 200 ms left until the bound, a probe gets 200
        // ms and not 500.
        while (!managed && std::chrono::steady_clock::now() < std::min(replaced, bound)) {
            managed = IsInAFrame(connection, probe);
            if (!managed)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        XDestroyWindow(connection, probe);
        XSync(connection, False);
    }
    XCloseDisplay(connection);
    return managed;
}

bool CVirtualDesktop::HasWindowManager(const QByteArray& display)
{
    Display* connection = XOpenDisplay(display.constData());
    if (!connection)
        return false;
    const Atom check = XInternAtom(connection, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    // XGetWindowProperty returns Success for a missing property as well, with no items, so the
    // item count is what tells whether a window manager has announced itself.
    const bool announced = XGetWindowProperty(connection, DefaultRootWindow(connection), check, 0, 1, False, XA_WINDOW,
                                              &type, &format, &items, &after, &value) == Success &&
                           items == 1;
    if (value)
        XFree(value);
    XCloseDisplay(connection);
    return announced;
}
