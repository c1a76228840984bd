#include "Support/VirtualDesktop.h"

#include "Support/TestChildren.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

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

// Starts the program with the arguments; it is ended with the test program if that ends first. keepOpen is a
// descriptor the program inherits (-1: none).
pid_t Spawn(const std::vector<std::string>& arguments, int keepOpen)
{
    const pid_t group = TestChildrenGroup();
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    if (group > 0)
        ::setpgid(0, group);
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
    End(m_manager);
    End(m_server);
}

bool CVirtualDesktop::Start(QString& error)
{
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        error = QStringLiteral("no pipe for the display's number");
        return false;
    }
    m_server = Spawn({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", "1280x1024x24", "-nolisten",
                      "tcp", "-noreset"},
                     ready[1]);
    ::close(ready[1]);
    // The server writes its display's number once it takes clients.
    std::string number;
    const auto bound = std::chrono::steady_clock::now() + kStartBound;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < bound) {
        pollfd wait{ready[0], POLLIN, 0};
        if (::poll(&wait, 1, 1000) <= 0)
            continue;
        char part[16];
        const ssize_t got = ::read(ready[0], part, sizeof part);
        if (got <= 0)
            break;
        number.append(part, size_t(got));
    }
    ::close(ready[0]);
    if (number.find('\n') == std::string::npos) {
        error = QStringLiteral("Xvfb did not start (is the package xvfb installed?)");
        return false;
    }
    const QByteArray display = ":" + QByteArray::fromStdString(number).trimmed();
    qputenv("DISPLAY", display);
    m_manager = Spawn({"openbox", "--sm-disable"}, -1);
    while (!HasWindowManager(display)) {
        int status = 0;
        if (std::chrono::steady_clock::now() > bound || ::waitpid(m_manager, &status, WNOHANG) == m_manager) {
            error = QStringLiteral("openbox did not start on %1").arg(QString::fromLatin1(display));
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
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
    const bool announced = XGetWindowProperty(connection, DefaultRootWindow(connection), check, 0, 1, False, XA_WINDOW,
                                              &type, &format, &items, &after, &value) == Success &&
                           items == 1;
    if (value)
        XFree(value);
    XCloseDisplay(connection);
    return announced;
}
