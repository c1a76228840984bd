#include "Platform/Ipc/SingleInstance.h"

#include "Platform/Ipc/ClientConnection.h"
#include "Platform/Ipc/Endpoint.h"
#include "Platform/Ipc/Frame.h"

#include "Platform/Objects/Archive.h"
#include "Platform/Objects/MemoryFile.h"

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{
const CUnicodeString InstanceClass = u"Pellary.Instance"_s;

// The running instance's side of a hand-over; it lives as long as the later start's connection.
class CInstanceObject : public IObject
{
};

// A later start hears nothing from the running instance.
class CQuietTarget : public TarnNet::IClientSideConnectionNotifyTarget
{
public:
    void OnConnectionEstablished(TarnNet::IConnection*) override {}
    void OnConnectionLost(TarnNet::IConnection*) override {}
    void OnNotification(TarnNet::IConnection*, const CUnicodeString&, const QByteArray&) override {}
};
} // namespace

CSingleInstance::CSingleInstance(const CUnicodeString& endpoint) : m_endpoint(endpoint)
{
}

bool CSingleInstance::Acquire(TActivate onActivate)
{
    m_server.RegisterClass(InstanceClass, [onActivate](TarnNet::CServerCall& call) {
        CArchive archive(call.arguments, CArchive::Load);
        const int64_t count = archive.ReadCount();
        QStringList arguments;
        for (int64_t i = 0; i < count; ++i)
            arguments.append(archive.ReadString());
        if (onActivate)
            onActivate(arguments);
        return CPtr<IObject>(MakeObject<CInstanceObject>());
    });
    return m_server.Listen(m_endpoint);
}

bool CSingleInstance::HandOver(const CUnicodeString& endpoint, const QStringList& arguments, int32_t timeoutMs)
{
    CPtr<CQuietTarget> target = MakeObject<CQuietTarget>();
    CPtr<TarnNet::CClientConnection> connection =
        TarnNet::CClientConnection::Open(TarnNet::GetEndpointPath(endpoint), timeoutMs, target.Get());
    if (!connection)
        return false;
    CMemoryFile data;
    {
        CArchive archive(data, CArchive::Store);
        archive.WriteCount(arguments.size());
        for (const QString& argument : arguments)
            archive.WriteString(argument);
        archive.Close();
    }
    try {
        connection->Call(0, InstanceClass, TarnNet::ConstructorSignature(InstanceClass), data);
    } catch (const CException&) {
        connection->Close();
        return false;
    }
    connection->Close();
    return true;
}

CUnicodeString CSingleInstance::GetEndpointName()
{
    return u"Quorv.Pellary.QV2."_s + QString::number(::getuid());
}
