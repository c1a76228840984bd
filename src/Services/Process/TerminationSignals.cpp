#include "Services/Process/TerminationSignals.h"

#include "Platform/Objects/Exceptions.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
std::atomic<int> g_writeEnd{-1};
std::atomic<pid_t> g_owner{0};

// Runs in the signal's context: only calls that are safe there.
void OnTerminationSignal(int signal)
{
    const int savedErrno = errno;
    if (::getpid() != g_owner.load()) {
        // A copy made by fork ends as it would have without the handler.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    } else {
        const auto number = static_cast<unsigned char>(signal);
        // A full socket already holds a signal that the event loop has still to read.
        [[maybe_unused]] const ssize_t written = ::write(g_writeEnd.load(), &number, 1);
    }
    errno = savedErrno;
}
} // namespace

CTerminationSignals::CTerminationSignals(std::function<void(int signal)> handler) : m_handler(std::move(handler))
{
    PY_ASSERT(g_writeEnd.load() < 0);
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0)
        PY_INTERNAL_ERROR();
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    g_owner = ::getpid();
    g_writeEnd = m_writeEnd;
    m_notifier = std::make_unique<QSocketNotifier>(m_readEnd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { OnSignalled(); });

    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < TerminationSignals.size(); ++i)
        ::sigaction(TerminationSignals[i], &action, &m_previous[i]);
}

CTerminationSignals::~CTerminationSignals()
{
    for (size_t i = 0; i < TerminationSignals.size(); ++i)
        ::sigaction(TerminationSignals[i], &m_previous[i], nullptr);
    g_writeEnd = -1;
    m_notifier.reset();
    ::close(m_writeEnd);
    ::close(m_readEnd);
}

void CTerminationSignals::OnSignalled()
{
    unsigned char numbers[16];
    ssize_t count;
    while ((count = ::read(m_readEnd, numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            m_handler(numbers[i]);
    }
}
