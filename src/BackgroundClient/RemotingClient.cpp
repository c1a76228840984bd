#include "BackgroundClient/RemotingClient.h"

#include "Platform/Objects/Exceptions.h"

#include <QMutexLocker>

namespace
{
// How long a call to the server waits for its answer, and connecting for a started server to serve.
constexpr int32_t CallTimeoutMs = 60000;
constexpr int32_t StartTimeoutMs = 30000;
} // namespace

CRemotingClient::CRemotingClient() : m_client(TarnNet::CreateTarnNetClient())
{
}

CRemotingClient::~CRemotingClient() = default;

void CRemotingClient::OnConnectionEstablished(TarnNet::IConnection* connection)
{
    CreateRemoteObjects(connection);
}

void CRemotingClient::OnConnectionLost(TarnNet::IConnection* connection)
{
    {
        QMutexLocker lock(&m_lock);
        if (!IsCurrentConnection(connection))
            return;
        ReleaseRemoteObjects(connection);
        m_connection.Release();
    }
    OnConnectionLost();
}

void CRemotingClient::OnNotification(TarnNet::IConnection*, const CUnicodeString&, const QByteArray&)
{
}

void CRemotingClient::Disconnect()
{
    QMutexLocker lock(&m_lock);
    if (const CPtr<TarnNet::IConnection> connection = std::exchange(m_connection, nullptr))
        connection->Close();
}

void CRemotingClient::Connect(const CUnicodeString& commandLine, const CUnicodeString& endpoint)
{
    QMutexLocker lock(&m_lock);
    PY_ASSERT(!m_connection);
    TarnNet::CConnectParameters parameters;
    parameters.commandLine = commandLine;
    parameters.endpoint = endpoint;
    parameters.callTimeoutMs = CallTimeoutMs;
    parameters.startTimeoutMs = StartTimeoutMs;
    // The established notice comes from inside the library's Connect, before the connection is returned;
    // a loss told before then is not this client's to hear.
    m_connection = m_client->Connect(parameters, this);
}

bool CRemotingClient::IsCurrentConnection(const TarnNet::IConnection* connection) const
{
    QMutexLocker lock(&m_lock);
    return connection && connection == m_connection.Get();
}

int64_t CRemotingClient::GetServerProcessId() const
{
    QMutexLocker lock(&m_lock);
    return m_connection ? m_connection->GetPeerProcessId() : 0;
}
