#include "Platform/Ipc/SingleInstance.h"

#include "Platform/Ipc/ClientConnection.h"
#include "Platform/Ipc/Endpoint.h"
#include "Platform/Ipc/Frame.h"

#include "Platform/Objects/Archive.h"
#include "Platform/Objects/MemoryFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{
const CUnicodeString InstanceClass = u"Pellary.Instance"_s;
// The file in the guarded folder that the running instance holds locked; it notes where the instance serves.
const CUnicodeString InstanceFileName = u".instance"_s;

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
} // namespace

CSingleInstance::CSingleInstance(const CUnicodeString& endpoint) : m_endpoint(endpoint)
{
}

CSingleInstance::~CSingleInstance()
{
    if (m_folderFile >= 0)
        ::close(m_folderFile);
}

bool CSingleInstance::Acquire(TActivate onActivate, const CUnicodeString& folder)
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
    if (folder.isEmpty() || HoldFolder(folder))
        return true;
    // Later starts of this runtime folder find the running instance itself, not this one on its way out.
    m_server.Close();
    return false;
}

bool CSingleInstance::HoldFolder(const CUnicodeString& folder)
{
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(InstanceFileName));
    QDir().mkpath(folder);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked < 0 && errno == EINTR);
    if (locked < 0) {
        const bool held = errno == EWOULDBLOCK;
        if (held) {
            char note[4096];
            const ssize_t length = ::pread(fd, note, sizeof note, 0);
            m_runningAt = length > 0 ? QFile::decodeName(QByteArray(note, int(length))) : CUnicodeString();
        }
        ::close(fd);
        return !held;
    }
    m_folderFile = fd;
    // Without the note (a full disk), a later start from another runtime folder says that this one does not
    // answer: it still does not run beside it.
    const QByteArray here = QFile::encodeName(m_runningAt);
    [[maybe_unused]] const bool noted =
        ::ftruncate(fd, 0) == 0 && ::pwrite(fd, here.constData(), size_t(here.size()), 0) == here.size();
    return true;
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
