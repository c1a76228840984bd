/*
 * Carries whole frames over one local socket for either end of a connection. Sending encodes and
 * writes at once, receiving lets the frame reader gather bytes until a frame is complete, and
 * posted work goes through the event queue of the socket's thread. A client gets its socket only
 * after the listening process is found to belong to the same user.
 */
#include "Platform/Ipc/Channel.h"

#include "Platform/Ipc/PeerCredentials.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Warning.h"

namespace TarnNet
{
CChannel::CChannel(std::unique_ptr<QLocalSocket> socket, int64_t peerProcessId)
    : m_socket(std::move(socket)), m_peerProcessId(peerProcessId)
{
    m_socket->setReadBufferSize(SocketReadBufferSize);
}

CChannel::~CChannel()
{
    // Cut before the abort, which can emit disconnected and would otherwise run the owner's
    // handlers during destruction.
    QObject::disconnect(m_socket.get(), nullptr, nullptr, nullptr);
    m_socket->abort();
    m_socket.release()->deleteLater();
}

void CChannel::Send(TFrameKind kind, uint32_t callNumber, const QByteArray& payload)
{
    // Encoded first, so an oversized payload raises even when disconnected; any other frame is
    // then dropped silently.
    const QByteArray bytes = EncodeFrame(CFrame{kind, callNumber, payload});
    if (IsConnected()) {
        m_socket->write(bytes);
        m_socket->flush();
    }
}

std::optional<CFrame> CChannel::Receive()
{
    return m_reader.ReadFrom(*m_socket);
}

void CChannel::Abort()
{
    m_socket->abort();
}

void CChannel::Post(std::function<void()> work)
{
    // Qt drops the queued call if the socket is deleted first; the weak pointer covers the time
    // between the end of the channel and that later deletion.
    QMetaObject::invokeMethod(
        m_socket.get(),
        [alive = std::weak_ptr<const bool>(m_alive), work = std::move(work)] {
            if (!alive.expired())
                work();
        },
        Qt::QueuedConnection);
}

void RunHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const CException& e) {
        Warning(e);
    } catch (const std::exception& e) {
        Warning(CUnicodeString::fromLocal8Bit(e.what()));
    }
}

std::unique_ptr<QLocalSocket> ConnectSocket(const CUnicodeString& path, int milliseconds, int64_t& peerProcessId)
{
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(path);
    // A missing or closed endpoint is refused at once; only a full queue of the server makes this wait.
    if (!socket->waitForConnected(milliseconds))
        return nullptr;
    CPeerCredentials peer;
    if (!GetPeerCredentials(socket->socketDescriptor(), peer) || !IsPeerOfSameUser(peer))
        return nullptr;
    peerProcessId = peer.processId;
    return socket;
}
} // namespace TarnNet
