/*
 * Keeps one short text record in a file that several processes take turns to use. The constructor
 * makes the folder, opens the file and locks it, so a holder can Read, decide, and then Write or
 * Delete before another holder gets in. Write and Delete end by closing the descriptor, so one
 * object serves for one such round: Read, Write and Delete all assert that it is still open. The
 * static path and text functions touch no file and need no lock.
 */
#include "Services/Server/SessionCacheFile.h"

#include "Platform/Objects/Archive.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/HashKey.h"
#include "Platform/Objects/MemoryFile.h"
#include "Platform/Objects/SafeFileWrite.h"
#include "Services/Settings/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{
// With the step length this limits the sleeping to 512 times 100 ms, about 51 seconds, before the
// constructor throws.
constexpr int kWaitSteps = 512;
constexpr unsigned long kWaitStepMs = 100;

std::optional<int32_t> Number(const CUnicodeString& text)
{
    bool ok = false;
    const int32_t value = text.toInt(&ok);
    return ok ? std::optional<int32_t>(value) : std::nullopt;
}
} // namespace

CUnicodeString CSessionCacheFile::PathFor(const CUnicodeString& address, const CUnicodeString& userName,
                                          const CUnicodeString& password)
{
    const qsizetype colon = address.indexOf(u':');
    PY_ASSERT(colon >= 0);
    const CUnicodeString scheme = address.left(colon);
    CUnicodeString rest = address.mid(colon + 3);
    PY_ASSERT(!rest.isEmpty() && !scheme.isEmpty());
    // The name stays inside the scheme's folder whatever the address holds.
    rest.replace(u'/', u'_');
    if (!userName.isEmpty())
        rest += QString::number(HashKey(userName));
    if (!password.isEmpty())
        rest += QString::number(HashKey(password));
    CUnicodeString folder = GetApplicationDataPath() + u'/' + QString(scheme).replace(u'/', u'_');
    return folder + u'/' + rest;
}

// Session 7 with two users gives "7;2.", and with task 15 "7;2;15.". The closing dot marks a
// complete record, and ParseRecord refuses a text without it.
CUnicodeString CSessionCacheFile::FormatRecord(const CRecord& record)
{
    CUnicodeString text = QString::number(record.sessionId) + u';' + QString::number(record.count);
    if (record.taskId != -1)
        text += u';' + QString::number(record.taskId);
    return text + u'.';
}

CSessionCacheFile::CRecord CSessionCacheFile::ParseRecord(const CUnicodeString& text)
{
    CRecord record;
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0)
        return record;
    // What follows the first dot is ignored, so leftovers behind a complete record do no harm.
    const CUnicodeString complete = text.left(dot);
    const qsizetype first = complete.indexOf(u';');
    if (first < 0)
        return record;
    const std::optional<int32_t> session = Number(complete.left(first));
    if (!session)
        return record;
    record.sessionId = *session;
    const CUnicodeString rest = complete.mid(first + 1);
    const qsizetype second = rest.indexOf(u';');
    // A count or task that does not convert becomes -1 while the session number is kept; only a
    // bad session number gives an empty record.
    record.count = Number(second < 0 ? rest : rest.left(second)).value_or(-1);
    if (second >= 0)
        record.taskId = Number(rest.mid(second + 1)).value_or(-1);
    return record;
}

CSessionCacheFile::CSessionCacheFile(const CUnicodeString& path) : m_path(path)
{
    const CUnicodeString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        ThrowFileException(errno, folder, QString::fromLocal8Bit(std::strerror(errno)));
    // Done on every opening, because mkpath leaves the permissions of an existing folder as they
    // are.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray name = QFile::encodeName(path);
    for (int budget = kWaitSteps;; --budget) {
        int error = 0;
        // O_CLOEXEC keeps a started program from inheriting the descriptor, which would hold the
        // lock on after this process closes its own.
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = errno;
        } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error = errno;
            ::close(fd);
        } else {
            // A file renamed over or deleted while this one waited is no longer the one to hold.
            struct stat held
            {
            };
            struct stat named
            {
            };
            // An inode number is unique only within one device, so both numbers must match.
            if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 && held.st_ino == named.st_ino &&
                held.st_dev == named.st_dev) {
                m_fd = fd;
                return;
            }
            ::close(fd);
            // The name is opened again at once, without sleeping, though the loop step still takes
            // one from the budget.
            continue;
        }
        // Any failure to open or lock is retried, not only a busy lock; the last error is the one
        // thrown.
        if (budget <= 0)
            ThrowFileException(error, path, QString::fromLocal8Bit(std::strerror(error)));
        QThread::msleep(kWaitStepMs);
    }
}

CSessionCacheFile::~CSessionCacheFile()
{
    Close();
}

void CSessionCacheFile::Close()
{
    // Closing the descriptor releases the lock. The -1 makes a second call do nothing, as when the
    // destructor runs after Write.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

CSessionCacheFile::CRecord CSessionCacheFile::Read()
{
    PY_ASSERT(IsOpen());
    QByteArray content;
    char buffer[4096];
    ::lseek(m_fd, 0, SEEK_SET);
    for (;;) {
        const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
        if (count < 0) {
            const int error = errno;
            ThrowFileException(error, m_path, QString::fromLocal8Bit(std::strerror(error)));
        }
        // The size is tested before appending, so at most 65536 + 4096 bytes are gathered.
        if (count == 0 || content.size() > 65536)
            break;
        content.append(buffer, count);
    }
    // A file that the constructor has just created is empty and reads as the record of three -1
    // values.
    if (content.isEmpty())
        return {};
    try {
        CMemoryFile memory(content, m_path);
        CArchive archive(memory, CArchive::Load);
        return ParseRecord(archive.ReadString());
    } catch (const CException&) {
        return {};
    }
}

void CSessionCacheFile::Write(const CRecord& record)
{
    PY_ASSERT(IsOpen());
    CMemoryFile memory;
    {
        CArchive archive(memory, CArchive::Store);
        archive.WriteString(FormatRecord(record));
        archive.Close();
    }
    // The content is replaced while the lock is still held. Should this throw, the destructor
    // releases the lock.
    FileSystem::WriteFileSafely(m_path, memory.GetData(), 0600);
    Close();
}

void CSessionCacheFile::Delete()
{
    PY_ASSERT(IsOpen());
    ::unlink(QFile::encodeName(m_path).constData());
    Close();
}
