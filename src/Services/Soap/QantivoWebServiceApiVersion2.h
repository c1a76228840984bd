#pragma once

#include "Platform/Net/HttpClient.h"
#include "Services/Soap/ServiceOperations.h"
#include "Services/Soap/SoapMessage.h"

#include <type_traits>

// The proxy of the data-capture web service: one method per operation, each taking the operation's request
// record and filling its answer record. A method answers 0 on success and a negative failure code
// otherwise; then the client error state, the HTTP status, the socket error and the fault text tell what
// failed, until the next call.
class CQantivoWebServiceApiVersion2T
{
public:
    enum TClientError
    {
        SoapNoError = 0,
        SoapInitializeError = 1,
        SoapOutOfMemory = 2,
        SoapGenerateError = 3,
        SoapConnectError = 5,
        SoapServerError = 6,
        SoapFault = 7,
        SoapFaultParseError = 8,
        SoapReadError = 9,
        SoapParseError = 10,
    };
    static constexpr int32_t Failure = int32_t(0x80004005);
    // The largest answer of an operation that returns no file; the files that travel in answers may be as
    // large as the transport allows.
    static constexpr qint64 PlainAnswerMaxSize = qint64(16) << 20;

    // The default address names no real server; every user sets the configured one.
    CQantivoWebServiceApiVersion2T();
    virtual ~CQantivoWebServiceApiVersion2T() = default;

    void SetUrl(const QByteArray& url) { m_url = url; }
    const QByteArray& GetUrl() const { return m_url; }
    Net::CHttpClient& Transport() { return m_transport; }

    TClientError GetClientError() const { return m_clientError; }
    int GetStatus() const { return m_status; }
    int GetSocketError() const { return m_socketError; }
    const CUnicodeString& GetSocketErrorText() const { return m_socketErrorText; }
    const CUnicodeString& GetFaultString() const { return m_faultString; }

#define PY_PROXY_METHOD(Name, in, out)                                       \
    int32_t Name(const QantivoWebServiceApiVersion2::Name##Request& request, \
                 QantivoWebServiceApiVersion2::Name##Response& response)     \
    {                                                                        \
        return Call(request, response);                                      \
    }
    PY_SERVICE_OPERATIONS(PY_PROXY_METHOD, PY_OP_NOTHING, PY_OP_NOTHING, PY_OP_NOTHING, PY_OP_NOTHING, PY_OP_NOTHING)
#undef PY_PROXY_METHOD

private:
    template <class Request, class Response>
    int32_t Call(const Request& request, Response& response)
    {
        Reset();
        QByteArray body;
        try {
            body = QantivoWebServiceApiVersion2::CSoapWriter::Write(request);
        } catch (const std::bad_alloc&) {
            m_clientError = SoapGenerateError;
            return Failure;
        }
        std::optional<QByteArray> answer =
            Send(QString::fromUtf16(Request::OperationName), body, AnswerCarriesFile<Response>());
        if (!answer)
            return Failure;
        try {
            QantivoWebServiceApiVersion2::CSoapReader::Read(std::move(*answer), response);
        } catch (const std::exception&) {
            m_clientError = SoapParseError;
            return Failure;
        }
        return 0;
    }

    template <class Response>
    static constexpr bool AnswerCarriesFile()
    {
        if constexpr (requires(Response response) { response.Return; })
            return std::is_same_v<decltype(Response::Return), QantivoWebServiceApiVersion2::File>;
        else
            return false;
    }

    void Reset();
    // Posts the request; the answer body of a success status, or nothing with the state set. An answer
    // that carries no file may be no larger than PlainAnswerMaxSize.
    std::optional<QByteArray> Send(const QString& operation, const QByteArray& body, bool carriesFile);

    Net::CHttpClient m_transport;
    QByteArray m_url;
    TClientError m_clientError = SoapNoError;
    int m_status = -1;
    int m_socketError = 0;
    CUnicodeString m_socketErrorText;
    CUnicodeString m_faultString;
};
