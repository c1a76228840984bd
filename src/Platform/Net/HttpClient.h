#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QByteArray>
#include <QList>

class QIODevice;

namespace Net
{
// The socket error number that stands for a request that ran out of time.
inline constexpr int WaitTimeoutError = 258;

// What came back from one request. A request that got no HTTP status (no connection, time-out, a broken
// or short answer) has status -1 only when no status line arrived; a status with a broken body keeps the
// status and sets socketError.
struct CHttpAnswer
{
    int status = -1;
    QByteArray body;
    // 0 when the exchange completed; WaitTimeoutError for a time-out; another transport error number else.
    int socketError = 0;
    // The transport's text for socketError (empty when it is 0).
    CUnicodeString errorText;
};

// How one request receives its answer.
struct CReceiveOptions
{
    // A smaller limit than the client's for this answer; -1 keeps the client's.
    qint64 maxAnswerSize = -1;
    // When given, the body of a 200 answer is written here as it arrives instead of being kept (no size
    // limit applies to it); the body of any other answer is kept as usual.
    QIODevice* download = nullptr;
};

// A blocking HTTP/HTTPS client over libcurl for the data-capture server's two channels. One client keeps
// its connection open between requests. Certificate checks are on unless switched off. It goes through the
// proxy it is given and through no other (the environment's proxy variables are not its business); the
// proxy is offered the logged-on user's own credentials (Negotiate). With a user name or password the
// server's authentication is Basic; with neither, the logged-on user's own credentials are offered.
class CHttpClient
{
public:
    CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;
    ~CHttpClient();

    void SetLogin(const CUnicodeString& userName, const CUnicodeString& password);
    // The whole request's time limit in milliseconds.
    void SetTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    int GetTimeout() const { return m_timeoutMs; }
    void SetVerifyCertificates(bool verify) { m_verifyCertificates = verify; }
    // The proxy of the requests; an empty host sends them straight to the server. Port 0 is the
    // transport's default proxy port.
    void SetProxy(const CUnicodeString& host, int port);
    // "host:port" of the proxy ("host" alone without a port of its own); empty without one.
    const QByteArray& GetProxy() const { return m_proxy; }
    // Answers larger than this fail as a transport error instead of filling the memory; an answer that
    // announces a larger length fails before its body is read.
    void SetMaxAnswerSize(qint64 bytes) { m_maxAnswerSize = bytes; }
    qint64 GetMaxAnswerSize() const { return m_maxAnswerSize; }

    // Sends a POST with the given content type, further header lines ("Name: value") and body; blocks
    // until the answer, a failure or the time limit.
    CHttpAnswer Post(const QByteArray& url, const QByteArray& contentType, const QList<QByteArray>& headers,
                     const QByteArray& body, const CReceiveOptions& receive = {});

private:
    void* m_curl = nullptr;
    QByteArray m_userName;
    QByteArray m_password;
    int m_timeoutMs = 30000;
    bool m_verifyCertificates = true;
    QByteArray m_proxy;
    qint64 m_maxAnswerSize = qint64(1) << 30;
};

} // namespace Net
