#include "Platform/Barcode/IsolatedWorker.h"

#include "Platform/Objects/Exceptions.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace VexaBarcodes
{
namespace
{
// What goes ahead of every request; an answer goes ahead with its length alone.
struct CRequestHeader
{
    uint64_t RequestSize;
    uint64_t DataSize;
    uint64_t Capacity; // the size of the shared memory, which grows between calls
};

[[noreturn]] void Fail(const char* step)
{
    GenerateCheck(QStringLiteral("ERR_BARCODE_SEARCH_FAILED"),
                  QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno))));
}

bool SendAll(int fd, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= size_t(sent);
    }
    return true;
}

bool ReceiveAll(int fd, void* data, size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::recv(fd, bytes, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= size_t(got);
    }
    return true;
}

bool ReceiveText(int fd, std::string& text, uint64_t size)
{
    text.resize(size);
    return ReceiveAll(fd, text.data(), text.size());
}

// Closes every file the worker was born with but its socket and the shared memory.
void CloseInherited(int keepA, int keepB)
{
    const int low = std::min(keepA, keepB), high = std::max(keepA, keepB);
    if (low > 3)
        ::close_range(3, unsigned(low - 1), 0);
    if (high > low + 1)
        ::close_range(unsigned(low + 1), unsigned(high - 1), 0);
    ::close_range(unsigned(high + 1), ~0U, 0);
}

[[noreturn]] void Serve(int socket, int shared, const CIsolatedWorker::Handler& handler)
{
    CloseInherited(socket, shared);
    const uint8_t* mapped = nullptr;
    size_t capacity = 0;
    std::string request;
    for (;;) {
        CRequestHeader header{};
        if (!ReceiveAll(socket, &header, sizeof header) || !ReceiveText(socket, request, header.RequestSize))
            ::_exit(0); // the owner closed the socket or ended
        if (header.Capacity != capacity) {
            if (mapped)
                ::munmap(const_cast<uint8_t*>(mapped), capacity);
            void* m = ::mmap(nullptr, header.Capacity, PROT_READ, MAP_SHARED, shared, 0);
            if (m == MAP_FAILED)
                ::_exit(4);
            mapped = static_cast<const uint8_t*>(m);
            capacity = header.Capacity;
        }
        std::string answer;
        try {
            answer = handler(request, {mapped, size_t(std::min(header.DataSize, uint64_t(capacity)))});
        } catch (...) {
            ::_exit(3);
        }
        const uint64_t size = answer.size();
        if (!SendAll(socket, &size, sizeof size) || !SendAll(socket, answer.data(), answer.size()))
            ::_exit(2);
    }
}

QString Ending(int status)
{
    if (WIFSIGNALED(status))
        return QStringLiteral("signal %1 (%2)")
            .arg(WTERMSIG(status))
            .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status))));
    return QStringLiteral("exit code %1").arg(WEXITSTATUS(status));
}
} // namespace

CIsolatedWorker::CIsolatedWorker(const char* what, Handler handler) : m_what(what), m_handler(std::move(handler))
{
}

CIsolatedWorker::~CIsolatedWorker()
{
    const std::lock_guard<std::mutex> guard(m_lock);
    if (m_owner == ::getpid())
        Stop();
    Forget();
}

pid_t CIsolatedWorker::WorkerId() const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_owner == ::getpid() ? m_worker : 0;
}

std::optional<std::string> CIsolatedWorker::Run(std::string_view request, std::span<const uint8_t> data)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    if (m_owner != ::getpid())
        Forget(); // a copy of the process that started the worker: that worker is not ours to talk to
    Reserve(data.size());
    if (!data.empty())
        std::memcpy(m_mapped, data.data(), data.size());
    if (!m_worker)
        Start();
    const CRequestHeader header{request.size(), data.size(), m_capacity};
    if (!SendAll(m_socket, &header, sizeof header) || !SendAll(m_socket, request.data(), request.size()))
        return Lost();
    uint64_t size = 0;
    std::string answer;
    if (!ReceiveAll(m_socket, &size, sizeof size) || !ReceiveText(m_socket, answer, size))
        return Lost();
    return answer;
}

void CIsolatedWorker::Reserve(size_t size)
{
    if (m_shared < 0) {
        m_shared = ::memfd_create("isolated-worker", MFD_CLOEXEC);
        if (m_shared < 0)
            Fail("memfd_create");
        m_owner = ::getpid();
    }
    if (size <= m_capacity && m_mapped)
        return;
    // Whole mebibytes, so that pages of about one size do not grow it every time.
    const size_t capacity = std::max<size_t>(size + (size_t(1) << 20) - 1, size_t(1) << 20) & ~((size_t(1) << 20) - 1);
    if (::ftruncate(m_shared, off_t(capacity)) != 0)
        Fail("ftruncate");
    if (m_mapped)
        ::munmap(m_mapped, m_capacity);
    m_mapped = nullptr;
    void* mapped = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, m_shared, 0);
    if (mapped == MAP_FAILED) {
        m_capacity = 0;
        Fail("mmap");
    }
    m_mapped = static_cast<uint8_t*>(mapped);
    m_capacity = capacity;
}

void CIsolatedWorker::Start()
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        Fail("socketpair");
    const pid_t worker = ::fork();
    if (worker < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        Fail("fork");
    }
    if (worker == 0)
        Serve(fds[1], m_shared, m_handler);
    ::close(fds[1]);
    m_socket = fds[0];
    m_worker = worker;
}

std::optional<std::string> CIsolatedWorker::Lost()
{
    ::close(m_socket);
    m_socket = -1;
    int status = 0;
    pid_t reaped;
    while ((reaped = ::waitpid(m_worker, &status, 0)) < 0 && errno == EINTR) {
    }
    m_worker = 0;
    if (reaped < 0)
        qWarning("Barcode search: %s: the reading process was lost (%s); no barcode taken from it", m_what,
                 std::strerror(errno));
    else
        qWarning("Barcode search: %s ended with %s; no barcode taken from it", m_what, qUtf8Printable(Ending(status)));
    return std::nullopt;
}

void CIsolatedWorker::Stop()
{
    if (!m_worker)
        return;
    // The worker keeps nothing: it is ended at once, even in the middle of a page.
    ::kill(m_worker, SIGKILL);
    while (::waitpid(m_worker, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_worker = 0;
}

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
    m_owner = 0;
}
} // namespace VexaBarcodes
