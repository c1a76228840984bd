/*
 * Reaches the server process behind an endpoint, launching it when the first attempt finds nobody
 * there. Connect tries to open the endpoint; if that yields nothing and a command line is given,
 * it starts the program detached and polls the same path until a connection opens or the time is
 * up. The target hears of the connection before the caller receives it. The client object keeps no
 * state between calls.
 */
#include "Platform/Ipc/ClientConnection.h"
#include "Platform/Ipc/Endpoint.h"
#include "Platform/Ipc/TarnNet.h"

#include "Platform/Objects/Exceptions.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>

namespace TarnNet
{
namespace
{
// After the started program has ended, connecting goes on this long: when two clients start a server at
// the same time, the one that loses the endpoint to the other ends at once, and the winner is about to serve.
constexpr int EndedServerGraceMs = 1000;

bool StartServer(const CUnicodeString& commandLine, int64_t& processId)
{
    QStringList arguments = QProcess::splitCommand(commandLine);
    if (arguments.isEmpty())
        return false;
    QProcess process;
    process.setProgram(arguments.takeFirst());
    process.setArguments(arguments);
    // The server does not inherit the client's standard input and output, so it cannot hold open a
    // pipe whose reader waits for its end.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return false;
    processId = pid;
    return true;
}

// Whether the process still runs; one that has ended but is not yet reaped counts as ended.
bool IsProcessRunning(int64_t processId)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readLine(512);
    // The name in parentheses may itself hold blanks and parentheses, so only the last ')' marks
    // its end: in "12 (a) b) S 1" the state 'S' stands two characters after it.
    const qsizetype end = line.lastIndexOf(')');
    if (end < 0 || end + 2 >= line.size())
        return false;
    const char state = line.at(end + 2);
    return state != 'Z' && state != 'X';
}

class CTarnNetClient : public ITarnNetClient
{
public:
    CPtr<IConnection> Connect(const CConnectParameters& parameters, IClientSideConnectionNotifyTarget* target) override
    {
        PY_ASSERT(target && parameters.callTimeoutMs > 0 && parameters.startTimeoutMs >= 0);
        const CUnicodeString path = GetEndpointPath(parameters.endpoint);
        CPtr<CClientConnection> connection = CClientConnection::Open(path, parameters.callTimeoutMs, target);
        int64_t processId = 0;
        if (!connection && !parameters.commandLine.isEmpty() && StartServer(parameters.commandLine, processId))
            connection = WaitForServer(path, parameters, target, processId);
        if (!connection)
            return nullptr;
        try {
            target->OnConnectionEstablished(connection.Get());
        } catch (...) {
            connection->Close();
            throw;
        }
        return connection;
    }

private:
    static CPtr<CClientConnection> WaitForServer(const CUnicodeString& path, const CConnectParameters& parameters,
                                                 IClientSideConnectionNotifyTarget* target, int64_t processId)
    {
        QDeadlineTimer deadline(parameters.startTimeoutMs);
        bool ended = false;
        int pause = 5;
        while (!deadline.hasExpired()) {
            if (!ended && !IsProcessRunning(processId)) {
                ended = true;
                // The grace time only shortens the wait: 20000 ms left become 1000, while 400 ms
                // left stay 400.
                if (deadline.remainingTime() > EndedServerGraceMs)
                    deadline.setRemainingTime(EndedServerGraceMs);
            }
            // The pauses run 5, 10, 20, 40, 80 and then 100 ms, cut to the time left, so one more
            // attempt follows the last pause.
            QThread::msleep(std::min<qint64>(pause, deadline.remainingTime()));
            pause = std::min(pause * 2, 100);
            if (CPtr<CClientConnection> connection = CClientConnection::Open(path, parameters.callTimeoutMs, target))
                return connection;
        }
        return nullptr;
    }
};
} // namespace

CPtr<ITarnNetClient> CreateTarnNetClient()
{
    return MakeObject<CTarnNetClient>();
}

} // namespace TarnNet
