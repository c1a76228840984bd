#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>

// The local test peer of the data-capture server (tests/Support/CaptureTestServer.py), started on
// 127.0.0.1 with a free port. Control commands load its data, queue faults and read what it received.
class CCaptureServerProcess
{
public:
    // Starts the server on the port (a free one for 0) and waits until it listens; false when it could
    // not start.
    bool Start(int port = 0);
    ~CCaptureServerProcess();

    // "http://127.0.0.1:<port>", the root address that the client is given.
    QString Root() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    QJsonObject Control(const QJsonObject& command);
    void Load(const QJsonObject& data) { Control({{QStringLiteral("load"), data}}); }
    void Fault(const QJsonObject& fault) { Control({{QStringLiteral("fault"), fault}}); }
    QJsonObject State() { return Control({{QStringLiteral("state"), true}}).value(QStringLiteral("state")).toObject(); }

    // The requests received since the last call: path, soapAction, contentType, body (decoded).
    struct CRequest
    {
        QString path;
        QString soapAction;
        QString contentType;
        QString authorization;
        QByteArray body;
    };
    QList<CRequest> TakeRequests();
    // The SOAP operations received since the last call, by the wrapper's name.
    QStringList TakeOperations();

private:
    QProcess m_process;
    int m_port = 0;
};
