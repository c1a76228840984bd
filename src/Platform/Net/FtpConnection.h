#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QList>

#include <cstdint>

typedef void CURL;

namespace Internet
{
// How long the connection waits for a server that stops working, in seconds.
struct CFtpLimits
{
    // For the server to accept the connection.
    long ConnectSeconds = 30;
    // For a reply to a command.
    long ReplySeconds = 30;
    // A transfer slower than LowSpeedBytes a second for LowSpeedSeconds is broken off.
    long LowSpeedBytes = 1024;
    long LowSpeedSeconds = 60;
};

// One logged-in connection to an FTP server, kept open between operations. The connection keeps the
// current folder itself and names every file by its absolute path, so the server's own notion of it does
// not matter. Remote names are relative to the current folder, or absolute when they begin with "/".
// Every failure raises CInternetException, whose text is the server's reply when the server refused, and
// otherwise names the server and what happened (no reply, a stalled transfer, a closed connection).
// Passwords are never written into a text the connection produces. Data connections are active (the
// server connects back).
class CFtpConnection
{
public:
    CFtpConnection();
    CFtpConnection(const CFtpConnection&) = delete;
    CFtpConnection& operator=(const CFtpConnection&) = delete;
    ~CFtpConnection();

    // Takes effect from the next operation on.
    void SetLimits(const CFtpLimits& limits) { m_limits = limits; }

    // Logs in (anonymously when the user name is empty) and changes into the initial folder when one is
    // given. A port of 0 is the service's default port.
    void Open(const CUnicodeString& server, uint16_t port, const CUnicodeString& initialFolder,
              const CUnicodeString& userName, const CUnicodeString& password);
    // Closes the connection; a later operation needs Open again.
    void Close();

    CUnicodeString GetCurrentDirectory() const;
    // Changes into the folder, which must exist; the current folder becomes the server's name of it.
    void SetCurrentDirectory(const CUnicodeString& path);
    void CreateDirectory(const CUnicodeString& name);
    // Removes the folder, which must be empty.
    void RemoveDirectory(const CUnicodeString& name);
    // Uploads the local file under the remote name, replacing a file of that name. When the upload fails,
    // what arrived of it is removed again.
    void PutFile(const CUnicodeString& localPath, const CUnicodeString& remoteName);
    void DeleteFile(const CUnicodeString& remoteName);
    // Whether a file or folder of that name exists (no patterns); its folder must exist.
    bool FindFirstFile(const CUnicodeString& name);

    // True when the last operation failed because the server stopped answering within the reply time-out.
    // Steps that only tidy up after such a failure are better left out: each would wait for the silent
    // server all over again. The next operation asks the server anew.
    bool HasServerStoppedAnswering() const { return m_serverStoppedAnswering; }

private:
    // The absolute path of a remote name; names with line breaks or NUL are refused.
    CUnicodeString Resolve(const CUnicodeString& name) const;
    // Runs the raw commands on the connection; throws on the first refusal.
    void RunCommands(const QList<QByteArray>& commands);
    // Runs the request prepared on the handle and throws when it fails.
    void Perform();
    [[noreturn]] void ThrowFailure(int32_t code);
    void ResetRequest();
    QByteArray MakeUrl(const CUnicodeString& absolutePath) const;

    static int OnDebug(CURL* handle, int type, char* data, size_t size, void* self);

    CURL* m_handle = nullptr;
    CFtpLimits m_limits;
    QByteArray m_baseUrl;
    // "ftp://host:port", for the texts of failures.
    CUnicodeString m_serverName;
    QByteArray m_userName;
    QByteArray m_password;
    CUnicodeString m_currentFolder;
    // Replies of the server to the last operation, line by line.
    QList<QByteArray> m_replies;
    // The last command sent ("PASS" without its argument); empty before the first.
    QByteArray m_lastCommand;
    // The size of the file being uploaded; -1 when none is.
    qint64 m_uploadSize = -1;
    bool m_serverStoppedAnswering = false;
    QByteArray m_errorBuffer;
};
} // namespace Internet
