#pragma once

#include "Platform/Ipc/TarnNet.h"

#include <QRecursiveMutex>

// A client of one connection of the inter-process library: it connects to a server by command line and
// endpoint, hears the connection's notices and guards the connection with one lock, which the thread that
// holds it may take again (the established notice arrives inside Connect). Derived clients make and drop
// their proxies of remote objects as the connection comes and goes.
class CRemotingClient : public TarnNet::IClientSideConnectionNotifyTarget
{
public:
    CRemotingClient();
    ~CRemotingClient() override;

    void OnConnectionEstablished(TarnNet::IConnection* connection) override;
    // Drops the proxies and the connection, then tells OnConnectionLost().
    void OnConnectionLost(TarnNet::IConnection* connection) override;
    void OnNotification(TarnNet::IConnection* connection, const CUnicodeString& name,
                        const QByteArray& arguments) override;

    // Ends the connection from this side; no loss is told for it.
    virtual void Disconnect();
    // The server's process while connected, else 0.
    int64_t GetServerProcessId() const;

protected:
    // Called after a connection was lost, outside the lock.
    virtual void OnConnectionLost() {}
    virtual void CreateRemoteObjects(TarnNet::IConnection* connection) = 0;
    virtual void ReleaseRemoteObjects(TarnNet::IConnection* connection) = 0;

    // Starts the server when nobody serves the endpoint. Connecting while connected is an internal error.
    void Connect(const CUnicodeString& commandLine, const CUnicodeString& endpoint);
    // Whether the connection is the one this client holds now.
    bool IsCurrentConnection(const TarnNet::IConnection* connection) const;

    mutable QRecursiveMutex m_lock;

private:
    CPtr<TarnNet::ITarnNetClient> m_client;
    CPtr<TarnNet::IConnection> m_connection;
};
