/*
 * Forks a child that runs the work, sends the result through a pipe and exits, while the parent
 * reads until the pipe ends and then collects the child's status. The bytes count only when the
 * child exits with code 0; other endings are logged and give an empty optional. Failing to make
 * the pipe or the child goes to GenerateCheck instead.
 */
#include "Platform/Barcode/IsolatedRun.h"

#include "Platform/Objects/Exceptions.h"

#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace VexaBarcodes
{
namespace
{
class CFileDescriptor
{
public:
    explicit CFileDescriptor(int fd = -1) : m_fd(fd) {}
    ~CFileDescriptor() { Close(); }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Lets the destructor run after an explicit Close without closing the number again.
        m_fd = -1;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

[[noreturn]] void RunChild(int fd, const std::function<std::string()>& work)
{
    // 0 vouches for a complete answer; 2 means that writing it failed, 3 that the work threw.
    int code = 0;
    try {
        const std::string answer = work();
        code = WriteAll(fd, answer.data(), answer.size()) ? 0 : 2;
    } catch (...) {
        code = 3;
    }
    ::_exit(code);
}

CUnicodeString Ending(int status)
{
    if (WIFSIGNALED(status))
        return QStringLiteral("signal %1 (%2)").arg(WTERMSIG(status)).arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status))));
    return QStringLiteral("exit code %1").arg(WEXITSTATUS(status));
}
} // namespace

std::optional<std::string> RunIsolated(const char* what, const std::function<std::string()>& work)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        GenerateCheck(QStringLiteral("ERR_BARCODE_SEARCH_FAILED"), QString::fromLocal8Bit(std::strerror(errno)));
    CFileDescriptor reading(fds[0]);
    CFileDescriptor writing(fds[1]);
    const pid_t child = ::fork();
    if (child < 0)
        GenerateCheck(QStringLiteral("ERR_BARCODE_SEARCH_FAILED"), QString::fromLocal8Bit(std::strerror(errno)));
    if (child == 0) {
        reading.Close();
        RunChild(writing.Get(), work);
    }
    // While the parent holds its own writing end, the read below would not see the end of the
    // pipe.
    writing.Close();

    std::string answer;
    char buffer[16384];
    // Read before waiting: a child whose answer exceeds the pipe's room blocks in write until
    // someone reads, so waiting first could hang both.
    for (;;) {
        const ssize_t got = ::read(reading.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        answer.append(buffer, size_t(got));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            qWarning("Barcode search: %s: the reading process was lost (%s); no barcode taken from it", what,
                     std::strerror(errno));
            return std::nullopt;
        }
    }
    // A child that died while writing leaves a partial answer, which is dropped here.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return answer;
    qWarning("Barcode search: %s ended with %s; no barcode taken from it", what, qUtf8Printable(Ending(status)));
    return std::nullopt;
}
} // namespace VexaBarcodes
