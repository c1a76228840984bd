#pragma once

#include "Platform/Net/HttpClient.h"
#include "Services/Soap/QantivoWebServiceApiVersion2.h"

#include <chrono>

// The data-capture server's two channels, below its root address.
inline constexpr char WebServicePath[] = "/Qantivo10/Server/WebServices.dll?Handler=Version2";
inline constexpr char FileServicePath[] = "/Qantivo10/Server/WebServices.dll?Handler=FileService";
inline constexpr int WebServiceTimeoutMs = 30000;
inline constexpr int FileServiceTimeoutMs = 120000;
// Web-service answers beyond this size (custom files travel inside them) are refused; those that carry no
// file are held to a far smaller size by the proxy.
inline constexpr qint64 WebServiceMaxAnswerSize = qint64(256) << 20;
// The file service's answers held in memory (numbers, checksums, error texts); downloads go to disk.
inline constexpr qint64 FileServiceMaxAnswerSize = qint64(1) << 20;

// The channel's address: the root followed by the path, escaped as a browser does; empty (so that every
// call fails) when it would be longer than 2083 characters.
QByteArray MakeServiceUrl(const CUnicodeString& root, const char* path);

// Sets the login, the certificate checks and the proxy of a channel to the server at the root address:
// Basic with a user name or password, the logged-on user's credentials without; certificates are checked
// unless the setting "Controller/ATLServer"/"DisableCertificateVerification" is on; the proxy is the one
// the proxy settings give for the address (`ApplySystemProxy`).
void ConfigureServerTransport(Net::CHttpClient& transport, const CUnicodeString& root, const CUnicodeString& userName,
                              const CUnicodeString& password);

// Gives the transport the proxy of the address, if there is one; true when it did.
bool ApplySystemProxy(Net::CHttpClient& transport, const CUnicodeString& root);

// The SOAP client of a session: the web-service proxy for one server and login, 30 s per call.
class CWebServiceClient : public CQantivoWebServiceApiVersion2T
{
public:
    CWebServiceClient(const CUnicodeString& root, const CUnicodeString& userName, const CUnicodeString& password);
};

// The HTTP client of the file service for one server and login, 120 s per request. Requests that got no
// answer are sent once more after the retry pause.
class CFileServiceClient : public Net::CHttpClient
{
public:
    CFileServiceClient(const CUnicodeString& root, const CUnicodeString& userName, const CUnicodeString& password);

    const QByteArray& GetUrl() const { return m_url; }
    std::chrono::milliseconds GetRetryPause() const { return m_retryPause; }
    void SetRetryPause(std::chrono::milliseconds pause) { m_retryPause = pause; }

private:
    QByteArray m_url;
    std::chrono::milliseconds m_retryPause{5000};
};
