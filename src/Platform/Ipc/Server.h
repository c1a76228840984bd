#pragma once

#include "Platform/Ipc/TarnNet.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>

class CFile;
class CMemoryFile;
class QLocalServer;

namespace TarnNet
{
class CServerConnection;

// One call as the server's handler sees it. The arguments are positioned at their start; the handler
// writes its result, if any, into the empty result file. An error the handler raises goes back to the
// caller: a check error with its message identifier and parameters, any other as its text.
struct CServerCall
{
    CServerConnection& connection;
    // The called object; null in a constructor.
    IObject* object;
    CMemoryFile& arguments;
    CMemoryFile& result;
};

// The serving end: listens on an endpoint in the per-user folder and answers the calls of its clients by
// class name and method signature. Each connection has its own objects, numbered from 1, made by the
// constructor call ("<Class>()" on object 0), removed by the destructor call ("~<Class>()") and released
// when the connection ends. Only processes of the same user are accepted; a client that breaks the
// protocol is disconnected. Everything runs on the thread that owns the server, from its event loop.
class CServer
{
public:
    using TConstructor = std::function<CPtr<IObject>(CServerCall& call)>;
    using TMethod = std::function<void(CServerCall& call)>;
    using TConnectionHandler = std::function<void(CServerConnection& connection)>;

    CServer();
    CServer(const CServer&) = delete;
    CServer& operator=(const CServer&) = delete;
    // Closes the server; the connection handlers are not called for the connections it ends.
    ~CServer();

    void RegisterClass(const CUnicodeString& className, TConstructor constructor);
    // The class must be registered first.
    void RegisterMethod(const CUnicodeString& className, const CUnicodeString& signature, TMethod method);
    // Called when a client has greeted the server, and when its connection has ended.
    void SetConnectionHandlers(TConnectionHandler opened, TConnectionHandler closed);

    // Serves the endpoint. False when another server serves it already (one server per endpoint, held
    // by a lock file beside the socket); a folder or name that cannot be used raises its check error,
    // a socket that cannot be opened "ERR_IPC_LISTEN_FAILED".
    bool Listen(const CUnicodeString& endpoint);
    bool IsListening() const;
    // Stops serving and ends every connection.
    void Close();

    // The connections of clients that have greeted the server.
    QList<CPtr<CServerConnection>> GetConnections() const;
    void NotifyAll(const CUnicodeString& name, const QByteArray& arguments = {});

private:
    friend class CServerConnection;
    struct CClass
    {
        TConstructor constructor;
        QHash<CUnicodeString, TMethod> methods;
    };

    void AcceptPending();
    const CClass* FindClass(const CUnicodeString& className) const;
    void OnOpened(CServerConnection& connection);
    void OnClosed(CServerConnection& connection);

    QHash<CUnicodeString, CClass> m_classes;
    TConnectionHandler m_opened;
    TConnectionHandler m_closed;
    std::unique_ptr<CFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
    QList<CPtr<CServerConnection>> m_connections;
};
} // namespace TarnNet
