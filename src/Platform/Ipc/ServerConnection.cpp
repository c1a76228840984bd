/*
 * Serves one client: socket signals lead to ReadIncoming, which takes frames from the channel one
 * by one and passes them to Accept. The first frame must be the greeting, and later ones must be
 * calls, which Answer runs through Run and replies to under the call's own number. Errors raised
 * by a call travel back as a Failure and leave the connection open, while a malformed or
 * unexpected frame ends it. Every ending goes through End, which acts once.
 */
#include "Platform/Ipc/ServerConnection.h"

#include "Platform/Ipc/Server.h"

#include "Platform/Objects/Archive.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/MemoryFile.h"

#include <QScopeGuard>
#include <QThread>

#include <limits>

namespace TarnNet
{
CServerConnection::CServerConnection(CServer& server, std::unique_ptr<CChannel> channel)
    : m_server(&server), m_channel(std::move(channel))
{
    QLocalSocket* socket = &m_channel->Socket();
    // The socket is the context object, so the slot goes when the socket does. Holding self keeps
    // the connection alive until the slot returns, even if End makes the server drop its
    // reference.
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this] {
        CPtr<CServerConnection> self(this);
        ReadIncoming();
    });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, [this] {
        CPtr<CServerConnection> self(this);
        End(true);
    });
    // The client may have written before the connection was taken from the server's queue.
    if (socket->bytesAvailable() > 0) {
        // The readyRead signal announces new data only, so bytes already waiting could lie unread.
        // Reading is posted because the constructor runs before AcceptPending has put the
        // connection on the server's list.
        m_channel->Post([this] {
            CPtr<CServerConnection> self(this);
            ReadIncoming();
        });
    }
}

CServerConnection::~CServerConnection() = default;

void CServerConnection::Close()
{
    End(true);
}

void CServerConnection::Notify(const CUnicodeString& name, const QByteArray& arguments)
{
    PY_ASSERT(QThread::currentThread() == m_channel->Socket().thread());
    if (m_closed || !m_greeted)
        return;
    m_channel->Send(TFrameKind::Notification, 0, EncodeNotification(CNotificationMessage{name, arguments}));
}

void CServerConnection::ReadIncoming()
{
    // A handler that runs the event loop must not have the next call answered inside it; the loop below
    // takes that call when the handler has returned.
    if (m_reading)
        return;
    m_reading = true;
    // Clears the flag on every way out, since a flag left set would make each later ReadIncoming
    // return at once.
    const auto done = qScopeGuard([this] { m_reading = false; });
    while (!m_closed) {
        std::optional<CFrame> frame;
        try {
            frame = m_channel->Receive();
        } catch (const CException&) {
            End(true);
            return;
        }
        if (!frame)
            return;
        if (!Accept(*frame)) {
            End(true);
            return;
        }
    }
}

bool CServerConnection::Accept(const CFrame& frame)
{
    if (!m_greeted) {
        if (frame.kind != TFrameKind::Hello || !frame.payload.isEmpty())
            return false;
        // Set before OnOpened, so that the opened handler can already use Notify and finds this
        // connection in GetConnections. The Hello is sent first, so it precedes any such
        // notification.
        m_greeted = true;
        m_channel->Send(TFrameKind::Hello, 0);
        if (m_server)
            m_server->OnOpened(*this);
        return true;
    }
    if (frame.kind != TFrameKind::Call)
        return false;
    CCallMessage call;
    try {
        call = DecodeCall(frame.payload);
    } catch (const CException&) {
        return false;
    }
    Answer(frame.callNumber, call);
    return true;
}

void CServerConnection::Answer(uint32_t callNumber, const CCallMessage& call)
{
    CMemoryFile arguments(call.arguments);
    CMemoryFile result;
    CFailureMessage failure;
    try {
        Run(call, arguments, result);
        // Sending inside the try means that an error Send raises for the reply also reaches the
        // client as a Failure.
        m_channel->Send(TFrameKind::Reply, callNumber, result.GetData());
        return;
    } catch (const CCheckException& e) {
        failure = CFailureMessage{true, e.MessageId(), e.Params().mid(0, MaxFailureParameters)};
    } catch (const CException& e) {
        failure = CFailureMessage{false, e.GetMessage(), {}};
    } catch (const std::exception& e) {
        failure = CFailureMessage{false, CUnicodeString::fromLocal8Bit(e.what()), {}};
    }
    try {
        m_channel->Send(TFrameKind::Failure, callNumber, EncodeFailure(failure));
    } catch (const CException&) {
        // The error's own text is too large to travel.
        m_channel->Send(TFrameKind::Failure, callNumber,
                        EncodeFailure(CFailureMessage{true, QStringLiteral("ERR_IPC_MESSAGE_TOO_LARGE"), {}}));
    }
}

void CServerConnection::Run(const CCallMessage& call, CMemoryFile& arguments, CMemoryFile& result)
{
    const CServer::CClass* type = m_server ? m_server->FindClass(call.className) : nullptr;
    if (!type)
        GenerateCheck(QStringLiteral("ERR_IPC_UNKNOWN_METHOD"), call.signature, call.className);

    if (call.objectId == 0) {
        if (call.signature != ConstructorSignature(call.className))
            GenerateCheck(QStringLiteral("ERR_IPC_UNKNOWN_METHOD"), call.signature, call.className);
        CServerCall context{*this, nullptr, arguments, result};
        CPtr<IObject> object = type->constructor(context);
        // Numbers stay within 1 to 2147483647 and are not reused: after objects 1 and 2 are made
        // and 2 is destroyed, the next is 3, so an old number cannot reach a newer object.
        PY_ASSERT(object && m_lastObjectId < std::numeric_limits<int32_t>::max());
        const int64_t objectId = ++m_lastObjectId;
        m_objects.insert(objectId, CObjectEntry{object, call.className});
        // Anything the constructor handler wrote is dropped; the reply holds just the object's
        // number.
        result.SetLength(0);
        CArchive archive(result, CArchive::Store);
        archive.WriteInt64(objectId);
        archive.Close();
        return;
    }

    const auto found = m_objects.constFind(call.objectId);
    if (found == m_objects.constEnd() || found->className != call.className)
        GenerateCheck(QStringLiteral("ERR_IPC_UNKNOWN_OBJECT"), QString::number(call.objectId), call.className);
    if (call.signature == DestructorSignature(call.className)) {
        const CPtr<IObject> object = found->object; // released after the table has let go of it
        m_objects.remove(call.objectId);
        return;
    }
    const auto method = type->methods.constFind(call.signature);
    if (method == type->methods.constEnd())
        GenerateCheck(QStringLiteral("ERR_IPC_UNKNOWN_METHOD"), call.signature, call.className);
    // The object and the handler are copied because the handler may close the connection, which
    // empties m_objects and would leave the found entry dangling.
    const CPtr<IObject> object = found->object;
    const CServer::TMethod handler = method.value();
    CServerCall context{*this, object.Get(), arguments, result};
    handler(context);
}

void CServerConnection::End(bool tellServer)
{
    if (m_closed)
        return;
    CPtr<CServerConnection> self(this);
    // Set before Abort, which can emit disconnected and so enter End again with true; that inner
    // call returns at once, and a server that passed false is not told. The objects moved out
    // below are released when this method returns, after the closed handler has run.
    m_closed = true;
    m_channel->Abort();
    const QHash<int64_t, CObjectEntry> objects = std::exchange(m_objects, {});
    CServer* server = std::exchange(m_server, nullptr);
    if (server && tellServer)
        server->OnClosed(*this);
}
} // namespace TarnNet
