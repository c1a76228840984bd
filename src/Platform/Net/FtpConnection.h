#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QList>

#include <cstdint>

typedef void CURL;

namespace Internet
{
// One logged-in connection to an FTP server, kept open between operations. The connection keeps the
// current folder itself and names every file by its absolute path, so the server's own notion of it does
// not matter. Remote names are relative to the current folder, or absolute when they begin with "/".
// Every failure raises CInternetException, whose text is the server's reply when the server refused.
// Passwords are never written into a text the connection produces. Data connections are active (the
// server connects back).
class CFtpConnection
{
public:
    CFtpConnection();
    CFtpConnection(const CFtpConnection&) = delete;
    CFtpConnection& operator=(const CFtpConnection&) = delete;
    ~CFtpConnection();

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
    // Uploads the local file under the remote name, replacing a file of that name. When the upload fails,
    // what arrived of it is removed again.
    void PutFile(const CUnicodeString& localPath, const CUnicodeString& remoteName);
    void DeleteFile(const CUnicodeString& remoteName);
    // Whether a file or folder of that name exists (no patterns); its folder must exist.
    bool FindFirstFile(const CUnicodeString& name);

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
    QByteArray m_baseUrl;
    QByteArray m_userName;
    QByteArray m_password;
    CUnicodeString m_currentFolder;
    // Replies of the server to the last operation, line by line.
    QList<QByteArray> m_replies;
    QByteArray m_errorBuffer;
};
} // namespace Internet
