/*
 * Listens on a local socket, turns accepted clients into CServerConnection objects and keeps the
 * tables of constructors and methods they answer from. Listen takes the endpoint's lock before it
 * touches the socket; newConnection then drives AcceptPending, which admits peers of the same
 * user. A connection joins m_connections at once but is reported through OnOpened only after its
 * greeting. When it ends, OnClosed takes it off the list, unless Close here ended it.
 */
#include "Platform/Ipc/Server.h"

#include "Platform/Ipc/Channel.h"
#include "Platform/Ipc/Endpoint.h"
#include "Platform/Ipc/PeerCredentials.h"
#include "Platform/Ipc/ServerConnection.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/File.h"

#include <QLocalServer>

#include <cerrno>

namespace TarnNet
{
CServer::CServer() = default;

CServer::~CServer()
{
    Close();
}

void CServer::RegisterClass(const CUnicodeString& className, TConstructor constructor)
{
    PY_ASSERT(!className.isEmpty() && className.size() <= MaxNameLength && constructor);
    m_classes[className].constructor = std::move(constructor);
}

void CServer::RegisterMethod(const CUnicodeString& className, const CUnicodeString& signature, TMethod method)
{
    PY_ASSERT(m_classes.contains(className) && method);
    PY_ASSERT(!signature.isEmpty() && signature.size() <= MaxNameLength);
    PY_ASSERT(signature != ConstructorSignature(className) && signature != DestructorSignature(className));
    m_classes[className].methods.insert(signature, std::move(method));
}

void CServer::SetConnectionHandlers(TConnectionHandler opened, TConnectionHandler closed)
{
    m_opened = std::move(opened);
    m_closed = std::move(closed);
}

bool CServer::Listen(const CUnicodeString& endpoint)
{
    PY_ASSERT(!IsListening());
    const CUnicodeString path = GetEndpointPath(endpoint);
    auto lock = std::make_unique<CFile>();
    try {
        lock->Open(GetEndpointLockPath(endpoint),
                   CFile::OpenReadWrite | CFile::OpenCreate | CFile::OpenNoTruncate | CFile::ShareExclusive);
    } catch (const CFileException& e) {
        if (e.ErrorCode() == EWOULDBLOCK)
            return false;
        throw;
    }
    // Whoever held the lock before is gone; a socket file it left behind is stale.
    QLocalServer::removeServer(path);
    auto server = std::make_unique<QLocalServer>();
    if (!server->listen(path))
        GenerateCheck(QStringLiteral("ERR_IPC_LISTEN_FAILED"), endpoint, server->errorString());
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this] { AcceptPending(); });
    // The members are set only once listening has succeeded, so an error raised above frees the
    // local lock and socket and leaves Listen free to be tried again.
    m_server = std::move(server);
    m_lock = std::move(lock);
    return true;
}

bool CServer::IsListening() const
{
    return m_server != nullptr;
}

void CServer::Close()
{
    if (m_server) {
        QObject::disconnect(m_server.get(), nullptr, nullptr, nullptr);
        m_server->close();
        m_server.reset();
    }
    // The lock goes after the socket: closing a QLocalServer removes its socket file, which by
    // then could be that of a new server if the lock were already free.
    m_lock.reset();
    // The list is emptied first, so code that runs while objects are released finds no connections
    // here; the local copy keeps each one alive until its End has returned.
    const QList<CPtr<CServerConnection>> connections = std::exchange(m_connections, {});
    for (const CPtr<CServerConnection>& connection : connections)
        connection->End(false);
}

QList<CPtr<CServerConnection>> CServer::GetConnections() const
{
    QList<CPtr<CServerConnection>> greeted;
    for (const CPtr<CServerConnection>& connection : m_connections) {
        if (connection->HasGreeted())
            greeted.append(connection);
    }
    return greeted;
}

void CServer::NotifyAll(const CUnicodeString& name, const QByteArray& arguments)
{
    // GetConnections returns a list of its own, so a connection that ends during the loop can
    // leave m_connections without disturbing it.
    for (const CPtr<CServerConnection>& connection : GetConnections())
        connection->Notify(name, arguments);
}

void CServer::AcceptPending()
{
    while (m_server && m_server->hasPendingConnections()) {
        std::unique_ptr<QLocalSocket> socket(m_server->nextPendingConnection());
        // The pending socket is a child of the QLocalServer. Left so, it would be deleted with
        // m_server in Close while the connection's channel still owns it.
        socket->setParent(nullptr);
        CPeerCredentials peer;
        if (!GetPeerCredentials(socket->socketDescriptor(), peer) || !IsPeerOfSameUser(peer)) {
            socket->abort();
            continue;
        }
        m_connections.append(
            MakeObject<CServerConnection>(*this, std::make_unique<CChannel>(std::move(socket), peer.processId)));
    }
}

const CServer::CClass* CServer::FindClass(const CUnicodeString& className) const
{
    const auto found = m_classes.constFind(className);
    return found == m_classes.constEnd() ? nullptr : &found.value();
}

void CServer::OnOpened(CServerConnection& connection)
{
    if (m_opened)
        RunHandler([&] { m_opened(connection); });
}

void CServer::OnClosed(CServerConnection& connection)
{
    // Removing the list's reference may drop the last one there, yet the handler still needs the
    // connection. One that never greeted was not reported as opened, so its end is not reported
    // either.
    CPtr<CServerConnection> keep(&connection);
    m_connections.removeAll(keep);
    if (m_closed && connection.HasGreeted())
        RunHandler([&] { m_closed(connection); });
}
} // namespace TarnNet
