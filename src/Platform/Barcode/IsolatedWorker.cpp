/*
 * Keeps a helper program running between calls and talks to it over a socket pair, while the bulk
 * data goes through shared memory. Run copies the data in, starts a worker if none is usable,
 * sends a numbered header and the request, then receives the announced size and the answer.
 * ServeIsolatedCalls is the worker's side of this exchange, so message order and file numbers must
 * agree in both. One lock covers a whole call, since socket, memory and worker are shared between
 * callers.
 */
#include "Platform/Barcode/IsolatedWorker.h"

#include "Platform/Objects/Exceptions.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace VexaBarcodes
{
namespace
{
using TClock = std::chrono::steady_clock;
// Ready passes this on to poll as a wait without limit.
constexpr TClock::time_point Never = TClock::time_point::max();

// Where the worker program finds its connection and the shared memory.
constexpr int WorkerSocket = IsolatedWorkerConnection;
constexpr int WorkerShared = WorkerSocket + 1;
// What a worker says once it is ready, and how long it may take to say it.
constexpr char Hello = 'R';
constexpr std::chrono::seconds StartTime{30};

// The default reads errno at the call, so no other library call may come between the failed step
// and this one.
[[noreturn]] void FailStep(const char* step, int error = errno)
{
    GenerateCheck(QStringLiteral("ERR_BARCODE_SEARCH_FAILED"),
                  QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(error))));
}

[[noreturn]] void Fail(const char* what, const QString& how)
{
    GenerateCheck(QStringLiteral("ERR_BARCODE_SEARCH_FAILED"), QStringLiteral("%1 %2").arg(QLatin1String(what), how));
}

enum class ETransfer
{
    Done,
    Closed,
    TimedOut,
};

// False when the deadline passes before `fd` is ready for `events` (or has failed, which the transfer meets).
bool Ready(int fd, short events, TClock::time_point deadline)
{
    for (;;) {
        int timeout = -1;
        if (deadline != Never) {
            // Rounded up, so that the last fraction of a millisecond is waited for rather than
            // taken as passed: 0.3 ms left gives a wait of 1 ms.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count();
            if (left <= 0)
                return false;
            timeout = int(std::min<decltype(left)>(left, INT_MAX));
        }
        pollfd wanted{fd, events, 0};
        const int ready = ::poll(&wanted, 1, timeout);
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return true;
    }
}

// Moves exactly `size` bytes in as many pieces as the socket takes; `move` gets the count done so
// far. The deadline is a point in time, so slow pieces do not extend it. A size of zero is done at
// once.
template <class TMove>
ETransfer Transfer(int fd, short events, size_t size, TClock::time_point deadline, TMove move)
{
    size_t done = 0;
    while (done < size) {
        if (!Ready(fd, events, deadline))
            return ETransfer::TimedOut;
        const ssize_t moved = move(done);
        if (moved < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (moved <= 0)
            return ETransfer::Closed;
        done += size_t(moved);
    }
    return ETransfer::Done;
}

ETransfer Send(int fd, const void* data, size_t size, TClock::time_point deadline)
{
    auto* bytes = static_cast<const char*>(data);
    // MSG_NOSIGNAL makes a vanished peer an error here instead of a SIGPIPE, which by default ends
    // the process; MSG_DONTWAIT sends what fits, so the deadline is checked between pieces.
    return Transfer(fd, POLLOUT, size, deadline,
                    [&](size_t done) { return ::send(fd, bytes + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT); });
}

ETransfer Receive(int fd, void* data, size_t size, TClock::time_point deadline)
{
    auto* bytes = static_cast<char*>(data);
    return Transfer(fd, POLLIN, size, deadline,
                    [&](size_t done) { return ::recv(fd, bytes + done, size - done, MSG_DONTWAIT); });
}

// Sends the request and receives what the worker announces of its answer.
ETransfer Ask(int fd, const CIsolatedRequestHeader& header, std::string_view request, CIsolatedAnswerHeader& announced,
              TClock::time_point deadline)
{
    ETransfer result = Send(fd, &header, sizeof header, deadline);
    if (result == ETransfer::Done)
        result = Send(fd, request.data(), request.size(), deadline);
    if (result == ETransfer::Done)
        result = Receive(fd, &announced, sizeof announced, deadline);
    return result;
}

// What is wrong with the answer that the worker announces to a request; empty when nothing.
QString Misfit(const CIsolatedAnswerHeader& announced, uint64_t request)
{
    if (announced.Number != request)
        return QStringLiteral("answered request %1 when asked request %2").arg(announced.Number).arg(request);
    if (announced.Size > MaxIsolatedAnswerSize)
        return QStringLiteral("announced an answer of %1 bytes").arg(announced.Size);
    return {};
}

// Whether nothing came from the worker since its last answer, not even its end.
bool Quiet(int fd)
{
    // poll reports a hang-up or an error without being asked, so an ended worker is not quiet
    // either.
    pollfd state{fd, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&state, 1, 0)) < 0 && errno == EINTR) {
    }
    return ready == 0;
}

// How a worker ended, from its status (-1: it could not be waited for).
QString Ending(int status)
{
    if (status == -1)
        return QStringLiteral("was lost");
    if (WIFSIGNALED(status))
        return QStringLiteral("ended with signal %1 (%2)")
            .arg(WTERMSIG(status))
            .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status))));
    return QStringLiteral("ended with exit code %1").arg(WEXITSTATUS(status));
}
} // namespace

CIsolatedWorker::CIsolatedWorker(const char* what, std::string program, std::chrono::milliseconds deadline)
    : m_what(what), m_program(std::move(program)), m_deadline(deadline)
{
}

CIsolatedWorker::~CIsolatedWorker()
{
    const std::lock_guard<std::mutex> guard(m_lock);
    // In a forked copy the worker belongs to the parent process, so only descriptors and mapping
    // are released.
    if (m_owner == ::getpid())
        Stop();
    Forget();
}

pid_t CIsolatedWorker::WorkerId() const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_owner == ::getpid() ? m_worker : 0;
}

std::string CIsolatedWorker::Run(std::string_view request, std::span<const uint8_t> data)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    if (m_owner != ::getpid())
        Forget(); // a copy of the process that started the worker: that worker is not ours to talk to
    Reserve(data.size());
    if (!data.empty())
        std::memcpy(m_mapped, data.data(), data.size());
    // Two rounds at most: the second runs with `again` set and ends in an answer or a failure.
    for (bool again = false;; again = true) {
        // A worker that ended, or said something, while it had no call does not get this one.
        if (m_worker && !Quiet(m_socket))
            Stop();
        if (!m_worker)
            Start();
        const CIsolatedRequestHeader header{++m_requests, request.size(), data.size(), m_capacity};
        // One deadline covers sending, the worker's work and the whole answer; starting a worker
        // is not counted.
        const TClock::time_point deadline = TClock::now() + m_deadline;
        CIsolatedAnswerHeader announced{};
        std::string answer;
        ETransfer result = Ask(m_socket, header, request, announced, deadline);
        if (result == ETransfer::Done) {
            // Judged before the resize below, so that a wrong size allocates nothing. The stream
            // may be out of step afterwards, hence the worker is ended.
            if (const QString misfit = Misfit(announced, header.Number); !misfit.isEmpty()) {
                Stop();
                Fail(m_what, misfit + QStringLiteral(" and was ended"));
            }
            answer.resize(size_t(announced.Size));
            result = Receive(m_socket, answer.data(), answer.size(), deadline);
        }
        if (result == ETransfer::Done)
            return answer;
        if (result == ETransfer::TimedOut) {
            Stop();
            Fail(m_what,
                 QStringLiteral("did not answer within %1 s and was ended").arg(double(m_deadline.count()) / 1000));
        }
        // Quiet finds a worker that is already gone; the retry below covers a kill that arrives
        // during the call. If this thread was itself the starter, or in the second round, the kill
        // counts as a failure.
        const pid_t starter = m_starter;
        const int status = Reap();
        // The end of the thread that started the worker kills it: this thread starts another for the call.
        if (!again && starter != ::gettid() && status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            continue;
        Fail(m_what, Ending(status));
    }
}

void CIsolatedWorker::Reserve(size_t size)
{
    if (m_shared < 0) {
        m_shared = ::memfd_create("isolated-worker", MFD_CLOEXEC);
        if (m_shared < 0)
            FailStep("memfd_create");
        m_owner = ::getpid();
    }
    // An empty request still gets one mebibyte when nothing is mapped; 1,500,000 bytes get two. A
    // smaller request later does not shrink it.
    if (size <= m_capacity && m_mapped)
        return;
    // Whole mebibytes, so that pages of about one size do not grow it every time.
    const size_t capacity = std::max<size_t>(size + (size_t(1) << 20) - 1, size_t(1) << 20) & ~((size_t(1) << 20) - 1);
    if (::ftruncate(m_shared, off_t(capacity)) != 0)
        FailStep("ftruncate");
    if (m_mapped)
        ::munmap(m_mapped, m_capacity);
    // Cleared first, so that a failed mmap leaves no stale address; the next call then tries
    // again.
    m_mapped = nullptr;
    void* mapped = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, m_shared, 0);
    if (mapped == MAP_FAILED) {
        m_capacity = 0;
        FailStep("mmap");
    }
    m_mapped = static_cast<uint8_t*>(mapped);
    m_capacity = capacity;
}

void CIsolatedWorker::Start()
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        FailStep("socketpair");
    // Numbered above the worker's own files, so that handing both to the worker overwrites neither.
    const int socket = ::fcntl(fds[1], F_DUPFD_CLOEXEC, WorkerShared + 1);
    const int shared = ::fcntl(m_shared, F_DUPFD_CLOEXEC, WorkerShared + 1);
    // Kept because the close below may change errno.
    const int copyError = errno;
    ::close(fds[1]);
    if (socket < 0 || shared < 0) {
        for (const int fd : {socket, shared, fds[0]})
            if (fd >= 0)
                ::close(fd);
        FailStep("fcntl", copyError);
    }
    // The actions run in order in the new process: dup2 makes copies that survive exec, then
    // everything numbered above them is closed.
    posix_spawn_file_actions_t files;
    ::posix_spawn_file_actions_init(&files);
    ::posix_spawn_file_actions_adddup2(&files, socket, WorkerSocket);
    ::posix_spawn_file_actions_adddup2(&files, shared, WorkerShared);
    ::posix_spawn_file_actions_addclosefrom_np(&files, WorkerShared + 1);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    // A spawned process inherits the calling thread's signal mask; an empty one keeps signals
    // blocked here from staying blocked in the worker.
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    const std::string owner = std::to_string(::getpid());
    char* arguments[] = {const_cast<char*>(m_program.c_str()), const_cast<char*>(owner.c_str()), nullptr};
    pid_t worker = 0;
    const int error = ::posix_spawn(&worker, m_program.c_str(), &files, &attributes, arguments, environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&files);
    ::close(socket);
    ::close(shared);
    if (error != 0) {
        ::close(fds[0]);
        Fail(m_what, QStringLiteral("could not start %1: %2")
                         .arg(QString::fromStdString(m_program), QString::fromLocal8Bit(std::strerror(error))));
    }
    // Set before the greeting, as Reap needs both the socket and the process if it fails.
    m_socket = fds[0];
    m_worker = worker;
    m_requests = 0;
    // A thread, not the process: the worker's death signal follows the thread that started it.
    m_starter = ::gettid();
    char hello = 0;
    // The worker may be alive but silent, so it is killed before Reap waits for it.
    if (Receive(m_socket, &hello, 1, TClock::now() + StartTime) != ETransfer::Done || hello != Hello) {
        ::kill(m_worker, SIGKILL);
        Fail(m_what, QStringLiteral("did not start: it %1").arg(Ending(Reap())));
    }
}

// Closes the connection and waits, without a time limit, for the worker's end: callers have killed
// it or seen the connection break. The id is cleared even when waiting fails, as the system may
// reuse the number.
int CIsolatedWorker::Reap()
{
    ::close(m_socket);
    m_socket = -1;
    int status = 0;
    pid_t reaped;
    while ((reaped = ::waitpid(m_worker, &status, 0)) < 0 && errno == EINTR) {
    }
    m_worker = 0;
    return reaped < 0 ? -1 : status;
}

void CIsolatedWorker::Stop()
{
    if (!m_worker)
        return;
    // The worker keeps nothing: it is ended at once, even in the middle of a page.
    ::kill(m_worker, SIGKILL);
    Reap();
}

// Drops this process's descriptors and mapping without killing or waiting, so a forked copy leaves
// the parent's worker alone. Run then builds up new memory and a new worker.
void CIsolatedWorker::Forget()
{
    if (m_socket >= 0)
        ::close(m_socket);
    if (m_mapped)
        ::munmap(m_mapped, m_capacity);
    if (m_shared >= 0)
        ::close(m_shared);
    m_socket = m_shared = -1;
    m_mapped = nullptr;
    m_capacity = 0;
    m_worker = 0;
    m_starter = 0;
    m_owner = 0;
}

int ServeIsolatedCalls(int argc, char** argv, const TIsolatedHandler& handler)
{
    char* end = nullptr;
    const long owner = argc == 2 ? std::strtol(argv[1], &end, 10) : 0;
    // With a wrong argument count owner is 0, and the null `end` is not read.
    if (owner <= 0 || *end != '\0') {
        std::fprintf(stderr, "%s: a worker of the barcode search, started by it\n", argc > 0 ? argv[0] : "");
        return 2;
    }
    // When the owner ended before the signal was asked for, nobody would send it.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != pid_t(owner))
        return 1;
    if (Send(WorkerSocket, &Hello, 1, Never) != ETransfer::Done)
        return 1;
    const uint8_t* mapped = nullptr;
    size_t capacity = 0;
    std::string request;
    for (;;) {
        CIsolatedRequestHeader header{};
        if (Receive(WorkerSocket, &header, sizeof header, Never) != ETransfer::Done)
            return 0; // the owner closed the connection or ended
        request.resize(header.RequestSize);
        if (Receive(WorkerSocket, request.data(), request.size(), Never) != ETransfer::Done)
            return 0;
        // The owner announces its capacity with each call. After growth the old view is too short
        // and is mapped anew; the first call maps because capacity starts at 0.
        if (header.Capacity != capacity) {
            if (mapped)
                ::munmap(const_cast<uint8_t*>(mapped), capacity);
            void* m = ::mmap(nullptr, header.Capacity, PROT_READ, MAP_SHARED, WorkerShared, 0);
            if (m == MAP_FAILED)
                return 4;
            mapped = static_cast<const uint8_t*>(m);
            capacity = header.Capacity;
        }
        // The handler sees the shared memory itself, read-only and cut to what is mapped; the next
        // call overwrites it.
        const std::string answer = handler(request, {mapped, size_t(std::min(header.DataSize, uint64_t(capacity)))});
        const CIsolatedAnswerHeader announced{header.Number, answer.size()};
        if (Send(WorkerSocket, &announced, sizeof announced, Never) != ETransfer::Done ||
            Send(WorkerSocket, answer.data(), answer.size(), Never) != ETransfer::Done)
            return 3;
    }
}
} // namespace VexaBarcodes
