#pragma once

#include "Platform/Ipc/Channel.h"
#include "Platform/Ipc/TarnNet.h"

#include <QHash>

#include <deque>
#include <memory>

class QThread;

namespace TarnNet
{
// The client's end of a connection (see TarnNet.h for what its target hears and when). It lives on the
// thread that opened it; frames are read there, from the event loop or inside a call.
class CClientConnection : public IClientSideConnectionPrivate
{
public:
    // Connects to the socket path and greets the server; null when no server of this user answers the
    // greeting in time. The target hears nothing yet: the caller reports the connection to it.
    static CPtr<CClientConnection> Open(const CUnicodeString& path, int32_t callTimeoutMs,
                                        IClientSideConnectionNotifyTarget* target);

    CClientConnection(std::unique_ptr<CChannel> channel, int32_t callTimeoutMs,
                      IClientSideConnectionNotifyTarget* target);
    ~CClientConnection() override;

    bool IsClosed() const override { return m_state != TState::Open; }
    void Close() override;
    int64_t GetPeerProcessId() const override { return m_channel->PeerProcessId(); }

    void Call(int64_t objectId, const CUnicodeString& className, const CUnicodeString& signature,
              CMemoryFile& data) override;
    void RegisterObject(int64_t objectId, IObject* proxy) override;
    void UnregisterObject(int64_t objectId) override;

private:
    enum class TState
    {
        Open,
        Closed,
        Lost,
        Broken
    };
    enum class TLoss
    {
        Disconnected,
        Broken
    };

    struct CPendingCall
    {
        uint32_t number = 0;
        std::optional<CFrame> answer;
    };

    // Takes every complete frame that has arrived; a broken one loses the connection.
    void ReadIncoming();
    void Accept(const CFrame& frame);
    void Lose(TLoss loss);
    void PostDelivery();
    void DeliverNotifications();
    [[noreturn]] void ThrowCallError(const CUnicodeString& signature) const;

    std::unique_ptr<CChannel> m_channel;
    const int32_t m_callTimeoutMs;
    CPtr<IClientSideConnectionNotifyTarget> m_target;
    QThread* const m_thread;
    TState m_state = TState::Open;
    uint32_t m_lastCallNumber = 0;
    std::optional<CPendingCall> m_pending;
    std::deque<CNotificationMessage> m_notifications;
    bool m_deliveryPosted = false;
    QHash<int64_t, IObject*> m_objects;
};
} // namespace TarnNet
