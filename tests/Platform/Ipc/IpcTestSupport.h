#pragma once

#include "Platform/Ipc/ClientConnection.h"
#include "Platform/Ipc/Frame.h"
#include "Platform/Ipc/TarnNet.h"

#include "Platform/Objects/Archive.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/MemoryFile.h"
#include "Support/SpinUntil.h"
#include "Support/TempHomeTest.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <functional>

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace IpcTest
{
// The message identifier of the check error that the action raises (its parameters into `parameters`), or
// an empty string when it raises none.
inline CUnicodeString CheckIdOf(const std::function<void()>& action, QStringList* parameters = nullptr)
{
    try {
        action();
    } catch (const CCheckException& e) {
        if (parameters)
            *parameters = e.Params();
        return e.MessageId();
    }
    return {};
}

inline QByteArray IntBytes(int32_t value)
{
    CMemoryFile file;
    CArchive archive(file, CArchive::Store);
    archive.WriteInt32(value);
    archive.Close();
    return file.GetData();
}

inline int64_t ReadInt64(CMemoryFile& file)
{
    CArchive archive(file, CArchive::Load);
    return archive.ReadInt64();
}

inline int32_t ReadInt32(CMemoryFile& file)
{
    CArchive archive(file, CArchive::Load);
    return archive.ReadInt32();
}

using ::SpinUntil;

inline void SpinBriefly()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

inline bool IsProcessAlive(int64_t pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// What a client hears, with where and when it heard it.
class CRecordingTarget : public TarnNet::IClientSideConnectionNotifyTarget
{
public:
    struct CEvent
    {
        QString what; // "established", "lost" or "Tick <n>"
        bool inCall = false;
        bool onMainThread = false;
    };

    void OnConnectionEstablished(TarnNet::IConnection* connection) override
    {
        Record(QStringLiteral("established"));
        if (onEstablished)
            onEstablished(connection);
    }
    void OnConnectionLost(TarnNet::IConnection* connection) override
    {
        Record(QStringLiteral("lost"));
        if (onLost)
            onLost(connection);
    }
    void OnNotification(TarnNet::IConnection*, const CUnicodeString& name, const QByteArray& arguments) override
    {
        CMemoryFile file(arguments);
        Record(name + QLatin1Char(' ') + QString::number(ReadInt32(file)));
    }

    QStringList Names() const
    {
        QStringList names;
        for (const CEvent& event : events)
            names.append(event.what);
        return names;
    }
    int Count(const QString& what) const { return int(Names().count(what)); }

    QList<CEvent> events;
    // Set by the test around its calls.
    bool inCall = false;
    std::function<void(TarnNet::IConnection*)> onEstablished;
    std::function<void(TarnNet::IConnection*)> onLost;

private:
    void Record(const QString& what)
    {
        events.append(CEvent{what, inCall, QThread::currentThread() == QCoreApplication::instance()->thread()});
    }
};

// Each test gets its own runtime folder and so its own endpoint; the servers a test met are killed at its
// end, whatever happened.
class CIpcTest : public TempHomeTest
{
protected:
    const CUnicodeString Endpoint = QStringLiteral("Quorv.Test.QV2.tester");
    const CUnicodeString PeerClass = QStringLiteral("Test::Peer");

    void TearDown() override
    {
        for (const CPtr<TarnNet::IConnection>& connection : m_connections) {
            m_peers.append(connection->GetPeerProcessId());
            connection->Close();
        }
        m_connections.clear();
        for (int64_t pid : m_peers) {
            if (pid > 0 && pid != ::getpid()) // a test may play the server itself
                ::kill(pid_t(pid), SIGKILL);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TempHomeTest::TearDown();
    }

    TarnNet::CConnectParameters Parameters(int32_t callTimeoutMs = 30000) const
    {
        TarnNet::CConnectParameters parameters;
        parameters.commandLine = QStringLiteral("\"%1\" %2").arg(QStringLiteral(PELLARY_IPC_TEST_PEER), Endpoint);
        parameters.endpoint = Endpoint;
        parameters.callTimeoutMs = callTimeoutMs;
        parameters.startTimeoutMs = 30000;
        return parameters;
    }

    // Connects through a new client; null when no server was reached.
    CPtr<TarnNet::IClientSideConnectionPrivate> Connect(CRecordingTarget* target,
                                                        const TarnNet::CConnectParameters& parameters)
    {
        CPtr<TarnNet::IConnection> connection = TarnNet::CreateTarnNetClient()->Connect(parameters, target);
        if (!connection)
            return nullptr;
        m_connections.append(connection);
        return CPtr<TarnNet::IClientSideConnectionPrivate>(
            dynamic_cast<TarnNet::IClientSideConnectionPrivate*>(connection.Get()));
    }
    CPtr<TarnNet::IClientSideConnectionPrivate> Connect(CRecordingTarget* target)
    {
        return Connect(target, Parameters());
    }

    // A new object of the peer's class, registered on the connection; its identifier.
    int64_t Construct(TarnNet::IClientSideConnectionPrivate& connection, IObject* proxy)
    {
        CMemoryFile data;
        connection.Call(0, PeerClass, QStringLiteral("Peer()"), data);
        const int64_t id = ReadInt64(data);
        connection.RegisterObject(id, proxy);
        return id;
    }

    // Calls a method with an integer argument and gives the result's bytes; the target, when given, knows
    // that the call runs.
    QByteArray CallWithInt(TarnNet::IClientSideConnectionPrivate& connection, int64_t objectId, const char* signature,
                           int32_t value, CRecordingTarget* target = nullptr)
    {
        CMemoryFile data(IntBytes(value));
        if (target)
            target->inCall = true;
        try {
            connection.Call(objectId, PeerClass, QString::fromLatin1(signature), data);
        } catch (...) {
            if (target)
                target->inCall = false;
            throw;
        }
        if (target)
            target->inCall = false;
        return data.GetData();
    }
    int32_t LiveObjects(TarnNet::IClientSideConnectionPrivate& connection, int64_t objectId)
    {
        CMemoryFile result(CallWithInt(connection, objectId, "Live()", 0));
        return ReadInt32(result);
    }

    void RememberPeer(int64_t pid) { m_peers.append(pid); }

private:
    QList<CPtr<TarnNet::IConnection>> m_connections;
    QList<int64_t> m_peers;
};

// A plain socket for playing a broken or foreign peer from another thread, without the library.
class CRawSocket
{
public:
    CRawSocket() : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    explicit CRawSocket(int fd) : m_fd(fd) {}
    CRawSocket(const CRawSocket&) = delete;
    CRawSocket& operator=(const CRawSocket&) = delete;
    ~CRawSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int Fd() const { return m_fd; }

    static sockaddr_un Address(const QString& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        std::memcpy(address.sun_path, name.constData(), std::min<size_t>(name.size(), sizeof address.sun_path - 1));
        return address;
    }

    bool Connect(const QString& path)
    {
        const sockaddr_un address = Address(path);
        return ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    bool Listen(const QString& path)
    {
        const sockaddr_un address = Address(path);
        return ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(m_fd, 4) == 0;
    }
    bool Write(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
    // Exactly count bytes; fewer when the other end closed first.
    QByteArray Read(qsizetype count)
    {
        QByteArray bytes;
        char buffer[4096];
        while (bytes.size() < count) {
            const ssize_t n = ::recv(m_fd, buffer, size_t(std::min<qsizetype>(count - bytes.size(), sizeof buffer)), 0);
            if (n <= 0)
                break;
            bytes.append(buffer, n);
        }
        return bytes;
    }
    // One whole frame, header and payload; empty when the other end closed first.
    QByteArray ReadFrame()
    {
        const QByteArray header = Read(TarnNet::HeaderSize);
        if (header.size() < TarnNet::HeaderSize)
            return {};
        const auto length = qFromLittleEndian<uint32_t>(header.constData() + 12);
        return header + Read(qsizetype(length));
    }
    // Reads until the other end closes; true when it did.
    bool WaitClosed()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno == ECONNRESET))
                return true;
            if (n < 0)
                return false;
        }
    }

private:
    int m_fd;
};

inline QByteArray Frame(TarnNet::TFrameKind kind, uint32_t number, const QByteArray& payload = {})
{
    return TarnNet::EncodeFrame(TarnNet::CFrame{kind, number, payload});
}
} // namespace IpcTest
