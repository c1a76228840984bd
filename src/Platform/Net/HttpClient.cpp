/*
 * Sends HTTP POST requests through libcurl and collects each answer in memory or, for status 200,
 * in a device the caller supplies. Post sets up the object's one curl handle anew for each
 * request, from its arguments and the stored login, proxy, time-out and size limit. During the
 * transfer Receive takes the body piece by piece and notes in CReceiver why it broke off; Post
 * then combines these notes with curl's result and the status. A failed transfer is described in
 * the returned answer, not thrown.
 */
#include "Platform/Net/HttpClient.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"

#include <curl/curl.h>

#include <QIODevice>

#include <algorithm>

namespace Net
{
namespace
{
void GlobalInit()
{
    // A static local is initialized once even when several threads arrive together; a failure is
    // remembered and raised again for each later client.
    static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialized)
        PY_INTERNAL_ERROR();
}

// What Receive needs to know and what it reports back. It lives on Post's stack for one request
// and owns none of the objects it points to.
struct CReceiver
{
    CURL* curl;
    QByteArray* body;
    qint64 limit;
    QIODevice* download;
    // The status of the answer whose body arrives; a body under another status starts anew.
    long status = -1;
    bool toDevice = false;
    bool tooLarge = false;
    bool writeFailed = false;
};

size_t Receive(char* data, size_t size, size_t count, void* user)
{
    auto* receiver = static_cast<CReceiver*>(user);
    const size_t length = size * count;
    long status = 0;
    curl_easy_getinfo(receiver->curl, CURLINFO_RESPONSE_CODE, &status);
    // The stored status starts at -1, which no answer carries, so the first piece of a body always
    // enters this branch.
    if (status != receiver->status) {
        // The first piece of a body: where it goes, and room for all of it at once.
        receiver->status = status;
        receiver->body->clear();
        receiver->toDevice = receiver->download && status == 200;
        curl_off_t announced = -1;
        curl_easy_getinfo(receiver->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        // An answer announced as too large is refused before a byte of it is kept. The length
        // stays -1 when the server gives none, so the running check further down is needed too.
        if (!receiver->toDevice && announced > receiver->limit) {
            receiver->tooLarge = true;
            return 0;
        }
        if (!receiver->toDevice && announced > 0)
            receiver->body->reserve(qsizetype(announced));
    }
    if (receiver->toDevice) {
        // A short write counts as a failure. Returning 0 for a piece that is not empty makes curl
        // end the transfer with a write error.
        if (receiver->download->write(data, qint64(length)) != qint64(length)) {
            receiver->writeFailed = true;
            return 0;
        }
        return length;
    }
    // With a limit of 100 and 90 bytes held, a piece of 10 still fits and one of 11 is refused
    // whole.
    if (receiver->body->size() + qint64(length) > receiver->limit) {
        receiver->tooLarge = true;
        return 0;
    }
    receiver->body->append(data, qsizetype(length));
    return length;
}
} // namespace

CHttpClient::CHttpClient()
{
    GlobalInit();
    m_curl = curl_easy_init();
    if (!m_curl)
        ThrowMemoryException();
}

CHttpClient::~CHttpClient()
{
    curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

void CHttpClient::SetLogin(const CUnicodeString& userName, const CUnicodeString& password)
{
    m_userName = userName.toUtf8();
    m_password = password.toUtf8();
}

void CHttpClient::SetProxy(const CUnicodeString& host, int port)
{
    // Without a port of its own the proxy is reached at the transport's default proxy port.
    m_proxy = host.isEmpty() ? QByteArray() : (port > 0 ? host + u':' + QString::number(port) : host).toUtf8();
}

CHttpAnswer CHttpClient::Post(const QByteArray& url, const QByteArray& contentType, const QList<QByteArray>& headers,
                              const QByteArray& body, const CReceiveOptions& receive)
{
    CURL* curl = static_cast<CURL*>(m_curl);
    // Clears the options of the previous request but keeps open connections, which the next
    // request to the same server can reuse.
    curl_easy_reset(curl);
    CHttpAnswer answer;
    // A caller can only lower the client's limit: against 1000, a request for 500 gives 500 and
    // one for 2000 gives 1000. A negative value means the client's own. The limit does not apply
    // to what goes to the download device.
    const qint64 limit =
        receive.maxAnswerSize >= 0 ? std::min(receive.maxAnswerSize, m_maxAnswerSize) : m_maxAnswerSize;
    CReceiver receiver{curl, &answer.body, limit, receive.download};

    curl_slist* headerList = nullptr;
    const auto addHeader = [&headerList](const QByteArray& line) {
        curl_slist* grown = curl_slist_append(headerList, line.constData());
        // A failed append leaves the earlier lines untouched, so they are freed here before the
        // exception.
        if (!grown) {
            curl_slist_free_all(headerList);
            ThrowMemoryException();
        }
        headerList = grown;
    };
    addHeader("Content-Type: " + contentType);
    // The server answers at once; no "100 Continue" round trip.
    addHeader("Expect:");
    for (const QByteArray& header : headers)
        addHeader(header);

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // curl does not copy the body, which must stay unchanged until the request is done. Its size
    // is passed separately because it may contain NUL bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiver);
    // This covers the whole request, from connecting to the last byte of the answer, downloads
    // included.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(m_timeoutMs));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, m_verifyCertificates ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, m_verifyCertificates ? 2L : 0L);
    if (!m_userName.isEmpty() || !m_password.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_userName.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_password.constData());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_NEGOTIATE));
        // An empty name and password make curl log in with the credentials of the current user.
        curl_easy_setopt(curl, CURLOPT_USERPWD, ":");
    }
    // An empty proxy text keeps curl from taking one from the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, m_proxy.constData());
    if (!m_proxy.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, long(CURLAUTH_NEGOTIATE));
        curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, ":");
    }

    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(headerList);

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // curl reports 0 when no answer arrived, which becomes -1. After a failure other than a
    // time-out, the status of a partly received answer is kept.
    answer.status = status > 0 ? int(status) : -1;
    if (result != CURLE_OK) {
        if (result == CURLE_OPERATION_TIMEDOUT) {
            answer.socketError = WaitTimeoutError;
            answer.status = -1;
        } else {
            answer.socketError = int(result);
        }
        // To curl both cases are the same write error; the notes of Receive tell them apart.
        if (receiver.tooLarge)
            answer.errorText = Messages::Text(QStringLiteral("ERR_PY_ANSWER_TOO_LARGE"));
        else if (receiver.writeFailed)
            answer.errorText = receive.download->errorString();
        else
            answer.errorText = QString::fromUtf8(curl_easy_strerror(result));
        // Through a proxy, a connection that could not be made is one to the proxy.
        const bool proxyFailed = result == CURLE_COULDNT_RESOLVE_PROXY || result == CURLE_PROXY ||
                                 (result == CURLE_COULDNT_CONNECT && !m_proxy.isEmpty());
        // The error text set above becomes part of the new one, so this step has to come last.
        if (proxyFailed && answer.status == -1)
            answer.errorText =
                Messages::Format(QStringLiteral("ERR_PY_PROXY_FAILED"), {QString::fromUtf8(m_proxy), answer.errorText});
    }
    return answer;
}
} // namespace Net
