/*
 * Runs the Python test server as a child process and talks to it over HTTP. Start learns the port
 * from the server's output, and Root and Control build on it, so Start must succeed first.
 * TakeRequests fetches the received requests through Control, and TakeOperations reduces them to
 * names; both draw on the same record, so a test uses one or the other for a given stretch of
 * traffic.
 */
#include "Support/CaptureServerProcess.h"

#include "Platform/Net/HttpClient.h"
#include "Support/TestChildren.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QRegularExpression>

bool CCaptureServerProcess::Start(int port)
{
    // Server errors show in the test's own output, which leaves standard output for the port line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    EndWithTheTest(m_process);
    m_process.start(QStringLiteral("python3"),
                    {QStringLiteral(PELLARY_SOURCE_DIR "/tests/Support/CaptureTestServer.py"), QString::number(port)});
    if (!m_process.waitForStarted(30000))
        return false;
    QByteArray line;
    const QDeadlineTimer deadline(30000);
    // The line may arrive in pieces, so reads are joined until a newline; all of them share one
    // limit of 30 seconds.
    while (!line.contains('\n') && !deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
        line += m_process.readAll();
    }
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("PORT (\\d+)")).match(QString::fromLatin1(line));
    if (!match.hasMatch())
        return false;
    m_port = match.captured(1).toInt();
    return true;
}

CCaptureServerProcess::~CCaptureServerProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        // End of input is the server's signal to quit; it is killed only if it is still running 30
        // seconds later.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
        m_process.waitForFinished(30000);
    }
}

QJsonObject CCaptureServerProcess::Control(const QJsonObject& command)
{
    Net::CHttpClient client;
    client.SetTimeout(60000);
    const Net::CHttpAnswer answer = client.Post((Root() + QStringLiteral("/control")).toLatin1(), "application/json",
                                                {}, QJsonDocument(command).toJson(QJsonDocument::Compact));
    // An answer that is not a JSON object becomes an empty object, so callers see empty lists
    // rather than an error.
    return QJsonDocument::fromJson(answer.body).object();
}

QList<CCaptureServerProcess::CRequest> CCaptureServerProcess::TakeRequests()
{
    QList<CRequest> requests;
    for (const QJsonValue value :
         Control({{QStringLiteral("requests"), true}}).value(QStringLiteral("requests")).toArray()) {
        const QJsonObject object = value.toObject();
        requests.append({object.value(QStringLiteral("path")).toString(),
                         object.value(QStringLiteral("soapAction")).toString(),
                         object.value(QStringLiteral("contentType")).toString(),
                         object.value(QStringLiteral("authorization")).toString(),
                         QByteArray::fromBase64(object.value(QStringLiteral("body")).toString().toLatin1())});
    }
    return requests;
}

QStringList CCaptureServerProcess::TakeOperations()
{
    QStringList operations;
    for (const CRequest& request : TakeRequests()) {
        // The header value carries its quotes: "#Ping" with them becomes Ping.
        if (request.soapAction.startsWith(QStringLiteral("\"#")))
            operations.append(request.soapAction.mid(2).chopped(1));
        else if (request.path.contains(QStringLiteral("FileService"))) {
            // Matches both a form field, Action=Name, and a multipart field, where the name
            // follows a blank line.
            const qsizetype at = request.body.indexOf("Action");
            const QByteArray rest = request.body.mid(at);
            const QRegularExpressionMatch match =
                QRegularExpression(QStringLiteral("Action(?:=|\"\\r\\n\\r\\n)([A-Za-z]+)"))
                    .match(QString::fromLatin1(rest));
            operations.append(QStringLiteral("FileService:") + match.captured(1));
        }
    }
    return operations;
}
