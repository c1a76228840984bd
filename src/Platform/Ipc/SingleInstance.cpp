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
#include <optional>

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

// Notes where this instance serves: written whole under the draft's name, locked, then renamed into place,
// which replaces whatever lies at the note's name (a link itself, never what it points to) but a folder. The
// note's descriptor, which keeps it locked; -1 when nothing could be noted.
int PublishNote(int folder, const QByteArray& here)
{
    // Only the folder's holder writes a draft: one that lies there was left by a holder that is gone.
    ::unlinkat(folder, NoteDraftName, 0);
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
    // A folder lies there, and the holder cannot note.
    bool blocked = false;
};

CFoundNote ReadNote(int folder)
{
    CFoundNote found;
    // Only a regular file is read: a link is not followed, and a pipe does not hold the start.
    const int fd = ::openat(folder, NoteName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return found;
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0) {
        found.blocked = S_ISDIR(info.st_mode);
        // A note that nobody holds locked is one that a holder that is gone left behind.
        if (S_ISREG(info.st_mode) && !TryLock(fd, LOCK_SH) && errno == EWOULDBLOCK) {
            char note[MaxNoteSize];
            const ssize_t length = ::pread(fd, note, sizeof note, 0);
            if (length > 0)
                found.path = QByteArray(note, length);
        }
    }
    ::close(fd);
    return found;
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
    if (m_folder >= 0)
        ::close(m_folder);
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
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const QDeadlineTimer deadline(noteTimeoutMs);
    for (;;) {
        if (TryLock(fd, LOCK_EX)) {
            m_folder = fd;
            // Without the note (a full disk, a folder that cannot be written), a later start from another
            // runtime folder says that it cannot reach this one: it still does not run beside it.
            m_note = PublishNote(fd, QFile::encodeName(m_runningAt));
            return true;
        }
        if (errno != EWOULDBLOCK) {
            ::close(fd);
            return true;
        }
        // The holder may have taken the folder a moment ago and not noted yet.
        const CFoundNote note = ReadNote(fd);
        if (note.path || note.blocked || deadline.hasExpired()) {
            m_runningAt = note.path ? QFile::decodeName(*note.path) : CUnicodeString();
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
