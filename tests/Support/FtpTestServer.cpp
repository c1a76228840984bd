/*
 * Runs a Python FTP server as a child process: the constructor makes both served folders, starts
 * the script and reads the port from its first line of output, and the destructor kills it.
 */
#include "Support/FtpTestServer.h"

#include "Support/TestChildren.h"

#include <QDeadlineTimer>
#include <QDir>

namespace
{
// Generous bounds for the server's start-up on a loaded machine; never a waiting time.
constexpr int StartTimeoutMs = 60000;
} // namespace

CFtpTestServer::CFtpTestServer(const QString& root, const QString& sourceDir) : m_root(root)
{
    QDir().mkpath(UserFolder());
    QDir().mkpath(AnonymousFolder());
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    EndWithTheTest(m_process);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {sourceDir + QStringLiteral("/tests/Support/FtpTestServer.py"), root});
    if (!m_process.waitForStarted(StartTimeoutMs)) {
        m_error = QStringLiteral("the FTP test server did not start: ") + m_process.errorString();
        return;
    }
    const QDeadlineTimer deadline(StartTimeoutMs);
    // One deadline bounds the whole loop: each pass waits only for the time left, and a server
    // that exits early ends it.
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running && !deadline.hasExpired())
        m_process.waitForReadyRead(int(deadline.remainingTime()));
    // An empty or non-numeric line converts to 0, which then counts as the failure to start.
    m_port = quint16(m_process.readLine().trimmed().toUInt());
    if (!m_port)
        m_error = QStringLiteral("the FTP test server did not tell its port");
}

CFtpTestServer::~CFtpTestServer()
{
    m_process.kill();
    m_process.waitForFinished(StartTimeoutMs);
}

QString CFtpTestServer::Url(const QString& path) const
{
    return QStringLiteral("ftp://127.0.0.1:%1").arg(m_port) + path;
}
