/*
 * Runs the client's half of a connection: Open connects and exchanges greetings, then calls go out
 * one at a time while answers and notifications come in. Frames enter through ReadIncoming, from a
 * socket signal or the loop in Call, and Accept sorts them into the pending call or the
 * notification queue. Notifications are normally delivered from a posted event, not in the middle
 * of a call. The state leaves Open once, through Close or Lose; Lose also tells the target, Close
 * does not.
 */
#include "Platform/Ipc/ClientConnection.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/MemoryFile.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QThread>

namespace TarnNet
{
namespace
{
// The server's first frame must be its greeting.
bool Greet(CChannel& channel, int32_t milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    channel.Send(TFrameKind::Hello, 0);
    try {
        for (;;) {
            if (std::optional<CFrame> frame = channel.Receive())
                return frame->kind == TFrameKind::Hello && frame->payload.isEmpty();
            // Checked after Receive, so a greeting that arrived just before a disconnect still
            // counts.
            if (!channel.IsConnected() || deadline.hasExpired())
                return false;
            channel.Socket().waitForReadyRead(int(deadline.remainingTime()));
        }
    } catch (const CException&) {
        return false;
    }
}
} // namespace

CPtr<CClientConnection> CClientConnection::Open(const CUnicodeString& path, int32_t callTimeoutMs,
                                                IClientSideConnectionNotifyTarget* target)
{
    int64_t peerProcessId = 0;
    std::unique_ptr<QLocalSocket> socket = ConnectSocket(path, callTimeoutMs, peerProcessId);
    if (!socket)
        return nullptr;
    auto channel = std::make_unique<CChannel>(std::move(socket), peerProcessId);
    // The greeting gets a fresh time limit, so opening can take about twice callTimeoutMs.
    if (!Greet(*channel, callTimeoutMs))
        return nullptr;
    return MakeObject<CClientConnection>(std::move(channel), callTimeoutMs, target);
}

CClientConnection::CClientConnection(std::unique_ptr<CChannel> channel, int32_t callTimeoutMs,
                                     IClientSideConnectionNotifyTarget* target)
    : m_channel(std::move(channel)), m_callTimeoutMs(callTimeoutMs), m_target(target),
      m_thread(QThread::currentThread())
{
    PY_ASSERT(target);
    QLocalSocket* socket = &m_channel->Socket();
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this] {
        CPtr<CClientConnection> self(this);
        ReadIncoming();
    });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, [this] {
        CPtr<CClientConnection> self(this);
        Lose(TLoss::Disconnected);
    });
    // Frames that came with the greeting.
    if (socket->bytesAvailable() > 0) {
        // Their readyRead came before the connections above existed. Posted because a broken frame
        // read here would report a loss before Open has returned the connection.
        m_channel->Post([this] {
            CPtr<CClientConnection> self(this);
            ReadIncoming();
        });
    }
}

CClientConnection::~CClientConnection() = default;

void CClientConnection::Close()
{
    CPtr<CClientConnection> self(this);
    if (m_state == TState::Open) {
        // Changed before the abort: that can emit disconnected, and Lose then ignores it instead
        // of reporting a loss.
        m_state = TState::Closed;
        m_channel->Abort();
    }
    m_notifications.clear();
    m_target.Release();
}

void CClientConnection::Call(int64_t objectId, const CUnicodeString& className, const CUnicodeString& signature,
                             CMemoryFile& data)
{
    PY_ASSERT(QThread::currentThread() == m_thread);
    PY_ASSERT(objectId == 0 || m_objects.contains(objectId));
    if (IsClosed())
        GenerateCheck(QStringLiteral("ERR_IPC_CONNECTION_CLOSED"));
    PY_ASSERT(!m_pending);
    CPtr<CClientConnection> self(this);
    const QByteArray payload = EncodeCall(CCallMessage{objectId, className, signature, data.GetData()});

    // The number ties an answer to its call: if call 7 timed out and call 8 is waiting, a late
    // answer numbered 7 does not match in Accept.
    m_pending = CPendingCall{++m_lastCallNumber, {}};
    const auto done = qScopeGuard([this] { m_pending.reset(); });
    m_channel->Send(TFrameKind::Call, m_pending->number, payload);
    const QDeadlineTimer deadline(m_callTimeoutMs);
    for (;;) {
        ReadIncoming();
        // Tested before the state and the deadline, so an answer that arrived together with the
        // loss of the connection is still used.
        if (m_pending->answer)
            break;
        if (IsClosed())
            ThrowCallError(signature);
        if (deadline.hasExpired())
            GenerateCheck(QStringLiteral("ERR_IPC_CALL_TIMEOUT"), signature);
        // A false result can also mean that the time ran out; the next turn then reads once more
        // before it raises the timeout.
        if (!m_channel->Socket().waitForReadyRead(int(deadline.remainingTime())) && !m_channel->IsConnected())
            Lose(TLoss::Disconnected);
    }

    const CFrame answer = std::move(*m_pending->answer);
    if (answer.kind == TFrameKind::Failure) {
        const CFailureMessage failure = DecodeFailure(answer.payload);
        if (failure.isCheck)
            throw CCheckException(failure.messageIdOrText, failure.parameters);
        GenerateCheck(QStringLiteral("ERR_IPC_REMOTE_FAILED"), signature, failure.messageIdOrText);
    }
    // The result takes the place of the arguments, rewound for the caller to read.
    data.SetLength(0);
    data.SeekToBegin();
    data.Write(answer.payload.constData(), answer.payload.size());
    data.SeekToBegin();
}

void CClientConnection::RegisterObject(int64_t objectId, IObject* proxy)
{
    PY_ASSERT(objectId != 0 && proxy && !m_objects.contains(objectId));
    m_objects.insert(objectId, proxy);
}

void CClientConnection::UnregisterObject(int64_t objectId)
{
    PY_ASSERT(m_objects.remove(objectId) == 1);
}

void CClientConnection::ReadIncoming()
{
    // Losing the connection changes the state and so ends the loop. Handlers run by Lose may drop
    // the last outside reference, so callers hold one of their own across this call.
    while (m_state == TState::Open) {
        try {
            std::optional<CFrame> frame = m_channel->Receive();
            if (!frame)
                return;
            Accept(*frame);
        } catch (const CException&) {
            Lose(TLoss::Broken);
        }
    }
}

void CClientConnection::Accept(const CFrame& frame)
{
    switch (frame.kind) {
    case TFrameKind::Failure:
        DecodeFailure(frame.payload); // a broken one breaks the connection here, not in the call
        [[fallthrough]];
    case TFrameKind::Reply:
        // An answer to an earlier call that timed out is dropped.
        if (m_pending && m_pending->number == frame.callNumber && !m_pending->answer)
            m_pending->answer = frame;
        break;
    case TFrameKind::Notification:
        m_notifications.push_back(DecodeNotification(frame.payload));
        PostDelivery();
        break;
    default:
        ThrowBadMessage();
    }
}

void CClientConnection::Lose(TLoss loss)
{
    if (m_state != TState::Open)
        return;
    CPtr<CClientConnection> self(this);
    if (loss == TLoss::Disconnected) {
        // What the server sent before it went still counts.
        ReadIncoming();
        if (m_state != TState::Open)
            return;
    }
    // Set before the abort and the handlers: a disconnected signal that re-enters Lose returns at
    // the top, and a handler that makes a call gets an error rather than a wait.
    m_state = loss == TLoss::Broken ? TState::Broken : TState::Lost;
    m_channel->Abort();
    DeliverNotifications();
    // Told last, after the queued notifications, and not at all if one of their handlers called
    // Close.
    if (CPtr<IClientSideConnectionNotifyTarget> target = std::exchange(m_target, nullptr))
        RunHandler([&] { target->OnConnectionLost(this); });
}

void CClientConnection::PostDelivery()
{
    if (m_deliveryPosted)
        return;
    m_deliveryPosted = true;
    m_channel->Post([this] {
        // Cleared first, so that a notification arriving while a handler runs an event loop gets a
        // post of its own.
        m_deliveryPosted = false;
        DeliverNotifications();
    });
}

void CClientConnection::DeliverNotifications()
{
    CPtr<CClientConnection> self(this);
    while (!m_notifications.empty() && m_target) {
        const CNotificationMessage notification = std::move(m_notifications.front());
        // Removed before the handler runs, since that may re-enter this loop or close the
        // connection; m_target is tested again on each turn for the same reason.
        m_notifications.pop_front();
        CPtr<IClientSideConnectionNotifyTarget> target = m_target;
        RunHandler([&] { target->OnNotification(this, notification.name, notification.arguments); });
    }
}

void CClientConnection::ThrowCallError(const CUnicodeString& signature) const
{
    switch (m_state) {
    case TState::Broken:
        ThrowBadMessage();
    case TState::Lost:
        GenerateCheck(QStringLiteral("ERR_IPC_CONNECTION_LOST"), signature);
    default:
        GenerateCheck(QStringLiteral("ERR_IPC_CONNECTION_CLOSED"));
    }
}
} // namespace TarnNet
