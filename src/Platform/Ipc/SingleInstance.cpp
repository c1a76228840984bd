#include "Platform/Ipc/SingleInstance.h"

#include "Platform/Ipc/ClientConnection.h"
#include "Platform/Ipc/Endpoint.h"
#include "Platform/Ipc/Frame.h"

#include "Platform/Objects/Archive.h"
#include "Platform/Objects/MemoryFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{
const CUnicodeString InstanceClass = u"Pellary.Instance"_s;
// The note in the held folder that tells where the running instance serves, and the name it is written under.
const char NoteName[] = ".instance";
const char NoteDraftName[] = ".instance.new";
// The file whose lock holds the folder. It is opened for writing, for NFS takes a lock as a write lock.
const char LockName[] = ".instance.lock";
// A note is the path of an endpoint; what lies beyond this is no part of one.
constexpr size_t MaxNoteSize = 4096;
// How long a later start pauses between two looks for the note of a holder that is just starting.
constexpr unsigned long NotePauseMs = 5;

// The running instance's side of a hand-over; it lives as long as the later start's connection.
class CInstanceObject : public IObject
{
};

// A later start hears nothing from the running instance.
class CQuietTarget : public TarnNet::IClientSideConnectionNotifyTarget
{
public:
    void OnConnectionEstablished(TarnNet::IConnection*) override {}
    void OnConnectionLost(TarnNet::IConnection*) override {}
    void OnNotification(TarnNet::IConnection*, const CUnicodeString&, const QByteArray&) override {}
};

// Takes the lock without waiting; false, with errno telling why, when it was not taken.
bool TryLock(int fd, int operation)
{
    int result;
    do {
        result = ::flock(fd, operation | LOCK_NB);
    } while (result < 0 && errno == EINTR);
    return result == 0;
}

bool WriteAll(int fd, const QByteArray& data)
{
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t length = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return false;
        written += length;
    }
    return true;
}

// Whether a folder that holds something lies at the name: the holder clears anything else from its draft's name.
bool IsFilledFolder(int folder, const char* name)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return false;
    }
    bool filled = false;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            filled = true;
            break;
        }
    }
    ::closedir(listing);
    return filled;
}

// Notes where this instance serves: written whole under the draft's name, locked, then renamed into place,
// which replaces whatever lies at the note's name (a link itself, never what it points to) but a folder. The
// note's descriptor, which keeps it locked; -1 when nothing could be noted.
int PublishNote(int folder, const QByteArray& here)
{
    // Only the folder's holder writes a draft: whatever lies there was left by a holder that is gone, or put
    // there by hand, and goes unless it is a folder that holds something.
    if (::unlinkat(folder, NoteDraftName, 0) < 0 && errno == EISDIR)
        ::unlinkat(folder, NoteDraftName, AT_REMOVEDIR);
    const int fd = ::openat(folder, NoteDraftName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (WriteAll(fd, here) && TryLock(fd, LOCK_EX) && ::renameat(folder, NoteDraftName, folder, NoteName) == 0)
        return fd;
    ::unlinkat(folder, NoteDraftName, 0);
    ::close(fd);
    return -1;
}

// What a later start finds at the note's name.
struct CFoundNote
{
    // Where the holder serves; none while no living holder's note lies there.
    std::optional<QByteArray> path;
    // The name of a folder that keeps the holder from noting: one at the note's name, or a filled one at the
    // draft's.
    const char* blockedBy = nullptr;
};

CFoundNote ReadNote(int folder)
{
    CFoundNote found;
    // Only a regular file is read: a link is not followed, and a pipe does not hold the start.
    if (const int fd = ::openat(folder, NoteName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); fd >= 0) {
        struct stat info
        {
        };
        if (::fstat(fd, &info) == 0) {
            if (S_ISDIR(info.st_mode))
                found.blockedBy = NoteName;
            // A note that nobody holds locked is one that a holder that is gone left behind.
            if (S_ISREG(info.st_mode) && !TryLock(fd, LOCK_SH) && errno == EWOULDBLOCK) {
                char note[MaxNoteSize];
                const ssize_t length = ::pread(fd, note, sizeof note, 0);
                if (length > 0)
                    found.path = QByteArray(note, length);
            }
        }
        ::close(fd);
    }
    if (!found.path && !found.blockedBy && IsFilledFolder(folder, NoteDraftName))
        found.blockedBy = NoteDraftName;
    return found;
}

// The lock file, opened for writing and locked, or -1 with errno telling why not (EWOULDBLOCK: another holds
// it). Nothing but a regular file is taken: no link is followed, and a pipe does not hold the start.
int LockFolder(int folder, bool& notAFile)
{
    notAFile = false;
    const int fd =
        ::openat(folder, LockName, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    struct stat info
    {
    };
    if (fd < 0) {
        const int error = errno;
        notAFile = ::fstatat(folder, LockName, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode);
        errno = error;
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        notAFile = true;
        ::close(fd);
        return -1;
    }
    if (TryLock(fd, LOCK_EX))
        return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}
} // namespace

CSingleInstance::CSingleInstance(const CUnicodeString& endpoint) : m_endpoint(endpoint)
{
}

CSingleInstance::~CSingleInstance()
{
    // The note goes first: a note still locked once the folder is free would be taken for the next holder's.
    if (m_note >= 0)
        ::close(m_note);
    if (m_lock >= 0)
        ::close(m_lock);
}

bool CSingleInstance::Acquire(TActivate onActivate)
{
    return Acquire(std::move(onActivate), {}, 0);
}

bool CSingleInstance::Acquire(TActivate onActivate, const CUnicodeString& folder, int32_t noteTimeoutMs)
{
    m_server.RegisterClass(InstanceClass, [onActivate](TarnNet::CServerCall& call) {
        CArchive archive(call.arguments, CArchive::Load);
        const int64_t count = archive.ReadCount();
        QStringList arguments;
        for (int64_t i = 0; i < count; ++i)
            arguments.append(archive.ReadString());
        if (onActivate)
            onActivate(arguments);
        return CPtr<IObject>(MakeObject<CInstanceObject>());
    });
    m_runningAt = TarnNet::GetEndpointPath(m_endpoint);
    if (!m_server.Listen(m_endpoint))
        return false;
    if (folder.isEmpty() || HoldFolder(folder, noteTimeoutMs))
        return true;
    // Later starts of this runtime folder find the running instance itself, not this one on its way out.
    m_server.Close();
    return false;
}

bool CSingleInstance::HoldFolder(const CUnicodeString& folder, int32_t noteTimeoutMs)
{
    QDir().mkpath(folder);
    // Only names are looked up in the folder: it need not be readable to be held.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        m_lockFailure = CLockFailure{folder, false, errno};
        m_runningAt.clear();
        return false;
    }
    const QDeadlineTimer deadline(noteTimeoutMs);
    for (;;) {
        bool notAFile = false;
        m_lock = LockFolder(fd, notAFile);
        if (m_lock >= 0) {
            // Without the note (a full disk, a folder that cannot be written), a later start from another
            // runtime folder says that it cannot reach this one: it still does not run beside it.
            m_note = PublishNote(fd, QFile::encodeName(m_runningAt));
            ::close(fd);
            return true;
        }
        if (const int error = errno; notAFile || error != EWOULDBLOCK) {
            m_lockFailure = CLockFailure{GetLockPath(folder), notAFile, error};
            m_runningAt.clear();
            ::close(fd);
            return false;
        }
        // The holder may have taken the folder a moment ago and not noted yet.
        const CFoundNote note = ReadNote(fd);
        if (note.path || note.blockedBy || deadline.hasExpired()) {
            m_runningAt = note.path ? QFile::decodeName(*note.path) : CUnicodeString();
            if (note.blockedBy)
                m_noteInTheWay = QDir(folder).filePath(QString::fromLatin1(note.blockedBy));
            ::close(fd);
            return false;
        }
        QThread::msleep(NotePauseMs);
    }
}

CUnicodeString CSingleInstance::GetNotePath(const CUnicodeString& folder)
{
    return QDir(folder).filePath(QString::fromLatin1(NoteName));
}

CUnicodeString CSingleInstance::GetLockPath(const CUnicodeString& folder)
{
    return QDir(folder).filePath(QString::fromLatin1(LockName));
}

bool CSingleInstance::HandOver(const CUnicodeString& endpoint, const QStringList& arguments, int32_t timeoutMs)
{
    return HandOverAt(TarnNet::GetEndpointPath(endpoint), arguments, timeoutMs);
}

bool CSingleInstance::HandOverAt(const CUnicodeString& path, const QStringList& arguments, int32_t timeoutMs)
{
    if (path.isEmpty())
        return false;
    CPtr<CQuietTarget> target = MakeObject<CQuietTarget>();
    CPtr<TarnNet::CClientConnection> connection = TarnNet::CClientConnection::Open(path, timeoutMs, target.Get());
    if (!connection)
        return false;
    CMemoryFile data;
    {
        CArchive archive(data, CArchive::Store);
        archive.WriteCount(arguments.size());
        for (const QString& argument : arguments)
            archive.WriteString(argument);
        archive.Close();
    }
    try {
        connection->Call(0, InstanceClass, TarnNet::ConstructorSignature(InstanceClass), data);
    } catch (const CException&) {
        connection->Close();
        return false;
    }
    connection->Close();
    return true;
}

CUnicodeString CSingleInstance::GetEndpointName()
{
    return u"Quorv.Pellary.QV2."_s + QString::number(::getuid());
}
