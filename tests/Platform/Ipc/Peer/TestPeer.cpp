// The server process that the inter-process tests start: it serves the class "Test::Peer" on the endpoint
// named by its one argument, and ends when its last client has gone (or after a while without one).

#include "Platform/Ipc/Server.h"
#include "Platform/Ipc/ServerConnection.h"

#include "Platform/Objects/Archive.h"
#include "Platform/Objects/MemoryFile.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <unistd.h>

using namespace TarnNet;

namespace
{
// Each method gives a client one behaviour to cope with: echoed bytes, a count of live objects,
// notifications, a blocked call, failures, or a process that dies mid-call. Handlers take integers
// from the call's arguments and put them in its result through the archive helpers. The program
// registers all of this before it listens, then leaves the work to the event loop.
const CUnicodeString PeerClass = QStringLiteral("Test::Peer");

class CPeerObject : public IObject
{
public:
    CPeerObject() { ++liveCount; }
    ~CPeerObject() override { --liveCount; }
    // Constructions less destructions, so through Live() a client can see whether the objects it
    // made here were released.
    static inline int32_t liveCount = 0;
};

int32_t ReadInt(CServerCall& call)
{
    CArchive archive(call.arguments, CArchive::Load);
    return archive.ReadInt32();
}

void WriteInt(CServerCall& call, int32_t value)
{
    CArchive archive(call.result, CArchive::Store);
    archive.WriteInt32(value);
    archive.Close();
}

QByteArray IntBytes(int32_t value)
{
    CMemoryFile file;
    CArchive archive(file, CArchive::Store);
    archive.WriteInt32(value);
    archive.Close();
    return file.GetData();
}

void SendTicks(CServerConnection& connection, int32_t count)
{
    // Numbered from 1, so a client can check order and completeness; a count of zero or less sends
    // nothing.
    for (int32_t i = 1; i <= count; ++i)
        connection.Notify(QStringLiteral("Tick"), IntBytes(i));
}

void RegisterPeer(CServer& server)
{
    server.RegisterClass(PeerClass, [](CServerCall&) { return CPtr<IObject>(MakeObject<CPeerObject>()); });
    const auto method = [&server](const char* signature, CServer::TMethod handler) {
        server.RegisterMethod(PeerClass, QString::fromLatin1(signature), std::move(handler));
    };
    method("Echo(bytes)", [](CServerCall& call) {
        const QByteArray& bytes = call.arguments.GetData();
        call.result.Write(bytes.constData(), bytes.size());
    });
    method("Live()", [](CServerCall& call) { WriteInt(call, CPeerObject::liveCount); });
    method("Notify(int)", [](CServerCall& call) { SendTicks(call.connection, ReadInt(call)); });
    method("Sleep(int)", [](CServerCall& call) { QThread::msleep(ReadInt(call)); });
    // An argument of 0 raises the named check, another number the internal error, so one method
    // offers both kinds of failure.
    method("Fail(int)", [](CServerCall& call) {
        if (ReadInt(call) == 0)
            GenerateCheck(QStringLiteral("ERR_BAD_ARCHIVE"), QStringLiteral("peer"));
        PY_INTERNAL_ERROR();
    });
    // Sends the ticks and ends the process before answering.
    method("Exit(int)", [](CServerCall& call) {
        // The ticks must go first: _exit ends the process at once, with no destructors run and no
        // return to the event loop.
        SendTicks(call.connection, ReadInt(call));
        ::_exit(0);
    });
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 64;
    CServer server;
    RegisterPeer(server);
    server.SetConnectionHandlers({}, [&server](CServerConnection&) {
        // Relies on the closed connection having left the list before this handler runs.
        if (server.GetConnections().isEmpty())
            QCoreApplication::quit();
    });
    try {
        if (!server.Listen(QString::fromLocal8Bit(argv[1])))
            return 2;
    } catch (const CException& e) {
        qWarning("%s", e.what());
        return 3;
    }
    // Counted from the start of listening; clients coming or going do not restart it.
    QTimer::singleShot(std::chrono::minutes(5), &app, &QCoreApplication::quit);
    return app.exec();
}
