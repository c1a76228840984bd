#pragma once

#include <QProcess>
#include <QString>

// The FTP server of the tests (FtpTestServer.py, Debian's pyftpdlib) on 127.0.0.1, serving the user
// UserName with Password in Root()/user and anonymous access in Root()/anonymous. Started by the
// constructor, which waits until it listens (Port() is 0 and Error() tells why when it does not); stopped
// by the destructor.
class CFtpTestServer
{
public:
    static inline const QString UserName = QStringLiteral("pellary");
    static inline const QString Password = QStringLiteral("s3cret;pw");

    // The server's script is found below the source folder of the project.
    explicit CFtpTestServer(const QString& root, const QString& sourceDir = QStringLiteral(PELLARY_SOURCE_DIR));
    ~CFtpTestServer();

    quint16 Port() const { return m_port; }
    const QString& Error() const { return m_error; }
    QString UserFolder() const { return m_root + QStringLiteral("/user"); }
    QString AnonymousFolder() const { return m_root + QStringLiteral("/anonymous"); }
    // "ftp://127.0.0.1:<port>" followed by the path.
    QString Url(const QString& path = {}) const;

private:
    QString m_root;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
