#pragma once

#include <QProcess>
#include <QString>

// The FTP server of the tests (FtpTestServer.py, Debian's pyftpdlib) on 127.0.0.1, serving the user
// UserName with Password in Root()/user and anonymous access in Root()/anonymous. Started by the
// constructor, which waits until it listens; stopped by the destructor.
class CFtpTestServer
{
public:
    static inline const QString UserName = QStringLiteral("pellary");
    static inline const QString Password = QStringLiteral("s3cret;pw");

    // The root folder must exist.
    explicit CFtpTestServer(const QString& root);
    ~CFtpTestServer();

    quint16 Port() const { return m_port; }
    QString UserFolder() const { return m_root + QStringLiteral("/user"); }
    QString AnonymousFolder() const { return m_root + QStringLiteral("/anonymous"); }
    // "ftp://127.0.0.1:<port>" followed by the path.
    QString Url(const QString& path = {}) const;

private:
    QString m_root;
    QProcess m_process;
    quint16 m_port = 0;
};
