#pragma once

#include "Platform/Ipc/Frame.h"

#include <QLocalSocket>

#include <functional>
#include <memory>

// One connected local socket carrying frames, shared by both ends of a connection. The channel owns the
// socket; its owner connects to the socket's signals and the channel cuts those connections when it goes.
namespace TarnNet
{
// Bytes the socket buffers before the reader takes them; a frame larger than this arrives in parts.
inline constexpr qint64 SocketReadBufferSize = 64 * 1024;

class CChannel
{
public:
    CChannel(std::unique_ptr<QLocalSocket> socket, int64_t peerProcessId);
    CChannel(const CChannel&) = delete;
    CChannel& operator=(const CChannel&) = delete;
    // The socket is deleted later by its thread's event loop, since the channel may go while one of the
    // socket's signals is being delivered.
    ~CChannel();

    QLocalSocket& Socket() const { return *m_socket; }
    int64_t PeerProcessId() const { return m_peerProcessId; }
    bool IsConnected() const { return m_socket->state() == QLocalSocket::ConnectedState; }

    // Queues the frame and writes as much as the socket takes now; the event loop, or the wait for an
    // answer, writes the rest. A payload over the bound raises "ERR_IPC_MESSAGE_TOO_LARGE".
    void Send(TFrameKind kind, uint32_t callNumber, const QByteArray& payload = {});
    // The next complete frame that has arrived; raises "ERR_IPC_BAD_MESSAGE" for a broken one.
    std::optional<CFrame> Receive();
    // Drops the connection at once, without the frames still queued.
    void Abort();
    // Runs the work later from the event loop of the socket's thread, unless the channel is gone by then.
    // The work holds no reference, so a pending one never keeps its connection alive.
    void Post(std::function<void()> work);

private:
    std::unique_ptr<QLocalSocket> m_socket;
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
    CFrameReader m_reader;
    int64_t m_peerProcessId;
};

// Runs a handler of the program that uses the library (a notice, a connection handler). Its errors are
// shown as warnings: they must reach neither the event loop nor the frame that found the event.
void RunHandler(const std::function<void()>& handler);

// Connects to the socket of an endpoint path and checks that a process of this user listens there; null
// when nobody listens or somebody else does within the time given.
std::unique_ptr<QLocalSocket> ConnectSocket(const CUnicodeString& path, int milliseconds, int64_t& peerProcessId);
} // namespace TarnNet
