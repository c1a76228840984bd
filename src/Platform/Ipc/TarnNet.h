#pragma once

#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"

#include <QByteArray>

#include <cstdint>

class CMemoryFile;

// The inter-process library: a client process reaches a server process of the same user through a named
// endpoint (a local socket in the per-user folder of Endpoint.h), starting the server when nobody serves
// the endpoint yet. On a connection the client calls methods of objects in the server by class name and
// method signature, with arguments and results in a memory file, and the server sends it notifications.
// The server side is CServer (Server.h).
namespace TarnNet
{
class IConnection : public virtual IObject
{
public:
    // True once the connection can no longer carry calls: it was lost or closed.
    virtual bool IsClosed() const = 0;
    // Ends the connection from this side; no loss is reported for it. Closing twice does nothing.
    virtual void Close() = 0;
    // The process at the other end, as the kernel saw it when the connection was made.
    virtual int64_t GetPeerProcessId() const = 0;
};

// What a client hears of its connection. Every notice arrives on the thread that connected (the user-
// interface thread), in the order of events:
// - OnConnectionEstablished inside Connect, before Connect returns; calls may be made from it;
// - OnNotification for each notification of the server, from the event loop, never in the middle of a
//   call, except that a loss delivers the notifications that came before it first;
// - OnConnectionLost once when the server went away or broke the protocol (not after Close). A loss found
//   by a call is reported before that call raises its error, so the target sees it inside the call.
// The connection keeps a reference to its target until the connection is closed or lost. Errors of
// OnNotification and OnConnectionLost are shown as warnings; those of OnConnectionEstablished end the
// connection and reach the caller of Connect.
class IClientSideConnectionNotifyTarget : public virtual IObject
{
public:
    virtual void OnConnectionEstablished(IConnection* connection) = 0;
    virtual void OnConnectionLost(IConnection* connection) = 0;
    virtual void OnNotification(IConnection* connection, const CUnicodeString& name, const QByteArray& arguments) = 0;
};

// The connection as the client's proxies of remote objects use it.
class IClientSideConnectionPrivate : public virtual IConnection
{
public:
    // Calls a method of a remote object: object 0 with the signature "<Class>()" (the last part of the class
    // name) constructs one, whose identifier comes back as a 64-bit number; "~<Class>()" destroys one. The
    // memory file's whole content is sent, and the result replaces it, positioned at its start. Blocks
    // the calling thread, which must be the thread that connected, until the answer or the connection's
    // time-out. Raises "ERR_IPC_CONNECTION_CLOSED" on a closed connection, "ERR_IPC_CONNECTION_LOST" when
    // it is lost during the call, "ERR_IPC_CALL_TIMEOUT" when no answer came in time (the connection
    // stays usable), "ERR_IPC_BAD_MESSAGE" for a broken answer, the server's check errors as they are and
    // its other errors as "ERR_IPC_REMOTE_FAILED". A call on an object that is not registered on this
    // connection is an internal error.
    virtual void Call(int64_t objectId, const CUnicodeString& className, const CUnicodeString& signature,
                      CMemoryFile& data) = 0;
    // The proxy of a remote object announces itself when it is made and withdraws when it goes; the
    // connection does not own it. Registering an identifier twice, or withdrawing an unknown one, is an
    // internal error.
    virtual void RegisterObject(int64_t objectId, IObject* proxy) = 0;
    virtual void UnregisterObject(int64_t objectId) = 0;
};

struct CConnectParameters
{
    // The server's program and its arguments, in the form of a command line (double quotes group a
    // path with blanks), run when nobody serves the endpoint; empty: the server is never started.
    CUnicodeString commandLine;
    CUnicodeString endpoint;
    // How long a call waits for its answer.
    int32_t callTimeoutMs = 60000;
    // How long connecting waits for a server that it started to serve the endpoint.
    int32_t startTimeoutMs = 30000;
};

class ITarnNetClient : public virtual IObject
{
public:
    // Connects to the endpoint, starting the server when nobody serves it, and reports the connection to
    // the target (OnConnectionEstablished) before returning it. Null when no server could be reached
    // (the program could not be started, or did not serve the endpoint in time); a folder or endpoint
    // name that cannot be used raises its check error.
    virtual CPtr<IConnection> Connect(const CConnectParameters& parameters,
                                      IClientSideConnectionNotifyTarget* target) = 0;
};

CPtr<ITarnNetClient> CreateTarnNetClient();
} // namespace TarnNet
