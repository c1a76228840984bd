#include "Services/Process/TerminationSignals.h"

#include "Platform/Objects/Exceptions.h"

#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
std::atomic<int> g_writeEnd{-1};
std::atomic<pid_t> g_owner{0};
// The termination signals that came and that the event loop has not yet taken, one bit each (by their index in
// TerminationSignals): however many come meanwhile, each is remembered, and the socket holds one byte that wakes
// the loop while any is pending.
std::atomic<unsigned> g_pending{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "the signal handler marks the signals without a lock");
// The dispositions of the termination signals are the handling's own.
std::atomic<bool> g_held{false};

using SigactionFunction = int (*)(int, const struct sigaction*, struct sigaction*);
using SignalFunction = sighandler_t (*)(int, sighandler_t);

// The definitions after the program's own: the C library's, or those of a sanitizer in front of it. They are
// found when the program is loaded, before any of its own code runs: the definitions below are called in the
// child of a vfork (QProcess starts its children so, and the child resets signals) and in signal handlers, where
// a look-up through the dynamic loader would run on the parent's memory or under the loader's lock.
std::atomic<SigactionFunction> g_nextSigaction{nullptr};
std::atomic<SignalFunction> g_nextSignal{nullptr};

// A call that comes before the look-up ran (from a pre-initializer placed before it, or in a program linked
// statically) looks the definition up itself: it comes in the process's own start, where no child shares the
// process's memory yet. Null when there is none to find.
template <class Function>
Function NextDefinition(std::atomic<Function>& found, const char* name)
{
    Function next = found.load();
    if (!next) {
        next = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
        found = next;
    }
    return next;
}

SigactionFunction NextSigaction()
{
    return NextDefinition(g_nextSigaction, "sigaction");
}

SignalFunction NextSignal()
{
    return NextDefinition(g_nextSignal, "signal");
}

void FindNextDefinitions()
{
    NextSigaction();
    NextSignal();
}

// The program's initializers that run first, before those of the libraries it loaded: no library can start a
// child or set a signal before the look-up.
[[gnu::section(".preinit_array"), gnu::used]] void (*const g_findNextDefinitions)() = FindNextDefinitions;

bool IsHeld(int signal)
{
    return g_held.load() && ::getpid() == g_owner.load() &&
           std::find(TerminationSignals.begin(), TerminationSignals.end(), signal) != TerminationSignals.end();
}

// Runs in the signal's context, on whichever thread took the signal: only calls that are safe there.
void OnTerminationSignal(int signal)
{
    const int savedErrno = errno;
    if (::getpid() != g_owner.load()) {
        // A copy made by fork ends as it would have without the handler.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    } else {
        const auto index =
            std::find(TerminationSignals.begin(), TerminationSignals.end(), signal) - TerminationSignals.begin();
        // Only the first of the signals pending writes: the loop takes the bytes before the signals.
        if (g_pending.fetch_or(1u << index) == 0) {
            const unsigned char wake = 0;
            [[maybe_unused]] const ssize_t written = ::write(g_writeEnd.load(), &wake, 1);
        }
    }
    errno = savedErrno;
}
} // namespace

// The process's sigaction and signal, in front of the C library's for the program and for every library it
// loads (the program exports them): while the handling is installed, a change of the disposition of a
// termination signal in this process succeeds and changes nothing, as SANE's test backend resets SIGTERM to
// its default in the reader thread of each scan. Other signals, queries and forked copies pass through.
// A process without a definition after its own fails the call as one without the function would.
extern "C" int sigaction(int signal, const struct sigaction* action, struct sigaction* previous) noexcept
{
    const SigactionFunction next = NextSigaction();
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    return next(signal, IsHeld(signal) ? nullptr : action, previous);
}

extern "C" sighandler_t signal(int signal, sighandler_t handler) noexcept
{
    if (!IsHeld(signal)) {
        const SignalFunction next = NextSignal();
        if (!next) {
            errno = ENOSYS;
            return SIG_ERR;
        }
        return next(signal, handler);
    }
    struct sigaction current = {};
    return ::sigaction(signal, nullptr, &current) == 0 ? current.sa_handler : SIG_ERR;
}

void CTerminationSignals::ForgetNextDefinitions()
{
    g_nextSigaction = nullptr;
    g_nextSignal = nullptr;
}

void CTerminationSignals::LookUpNextDefinitions()
{
    FindNextDefinitions();
}

CTerminationSignals::CTerminationSignals(std::function<void(int signal)> handler) : m_handler(std::move(handler))
{
    PY_ASSERT(g_writeEnd.load() < 0);
    PY_ASSERT(NextSigaction() && NextSignal());
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0)
        PY_INTERNAL_ERROR();
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    g_owner = ::getpid();
    g_pending = 0;
    g_writeEnd = m_writeEnd;
    m_notifier = std::make_unique<QSocketNotifier>(m_readEnd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { DeliverPending(); });

    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < TerminationSignals.size(); ++i)
        NextSigaction()(TerminationSignals[i], &action, &m_previous[i]);
    g_held = true;
}

CTerminationSignals::~CTerminationSignals()
{
    g_held = false;
    for (size_t i = 0; i < TerminationSignals.size(); ++i)
        NextSigaction()(TerminationSignals[i], &m_previous[i], nullptr);
    g_writeEnd = -1;
    m_notifier.reset();
    ::close(m_writeEnd);
    ::close(m_readEnd);
}

void CTerminationSignals::DeliverPending()
{
    // A signal that comes after the socket was emptied writes to it again, so that the socket never holds more
    // than a byte or two.
    unsigned char wakes[16];
    while (::read(m_readEnd, wakes, sizeof wakes) > 0) {
    }
    const unsigned pending = g_pending.exchange(0);
    for (size_t i = 0; i < TerminationSignals.size(); ++i) {
        if (pending & (1u << i))
            m_handler(TerminationSignals[i]);
    }
}
