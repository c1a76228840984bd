#pragma once

#include "Platform/Ipc/Channel.h"
#include "Platform/Ipc/TarnNet.h"

#include <QHash>

#include <memory>

namespace TarnNet
{
class CServer;

// The server's end of one client's connection: it answers the client's calls and carries the server's
// notifications to it. It ends when the client goes, breaks the protocol, or the server closes it.
class CServerConnection : public IConnection
{
public:
    CServerConnection(CServer& server, std::unique_ptr<CChannel> channel);
    ~CServerConnection() override;

    bool IsClosed() const override { return m_closed; }
    void Close() override;
    int64_t GetPeerProcessId() const override { return m_channel->PeerProcessId(); }

    // Sends a notification to the client; nothing happens on a closed connection. A name longer than
    // the bound is an internal error, arguments over the bound raise "ERR_IPC_MESSAGE_TOO_LARGE".
    void Notify(const CUnicodeString& name, const QByteArray& arguments = {});

    bool HasGreeted() const { return m_greeted; }

private:
    friend class CServer;
    struct CObjectEntry
    {
        CPtr<IObject> object;
        CUnicodeString className;
    };

    void ReadIncoming();
    bool Accept(const CFrame& frame);
    void Answer(uint32_t callNumber, const CCallMessage& call);
    void Run(const CCallMessage& call, CMemoryFile& arguments, CMemoryFile& result);
    // Ends the connection; the server hears of it unless it ended the connection itself.
    void End(bool tellServer);

    CServer* m_server;
    std::unique_ptr<CChannel> m_channel;
    bool m_greeted = false;
    bool m_closed = false;
    bool m_reading = false;
    int64_t m_lastObjectId = 0;
    QHash<int64_t, CObjectEntry> m_objects;
};
} // namespace TarnNet
