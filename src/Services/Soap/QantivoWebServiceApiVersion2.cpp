/*
 * Carries a written request to the service and sorts the outcome by HTTP status into an answer
 * body or a client error. Call in the header runs Reset, then Send, then the parser, so Send
 * touches m_clientError only on failure and relies on the cleared state.
 */
#include "Services/Soap/QantivoWebServiceApiVersion2.h"

CQantivoWebServiceApiVersion2T::CQantivoWebServiceApiVersion2T()
    : m_url("http://localhost/Qantivo10/Server/WebServices.dll?Handler=Version2")
{
}

void CQantivoWebServiceApiVersion2T::Reset()
{
    m_clientError = SoapNoError;
    m_status = -1;
    m_socketError = 0;
    m_socketErrorText.clear();
    m_faultString.clear();
}

std::optional<QByteArray> CQantivoWebServiceApiVersion2T::Send(const QString& operation, const QByteArray& body,
                                                               bool carriesFile)
{
    const QByteArray action = "SOAPAction: \"#" + operation.toLatin1() + '"';
    Net::CHttpAnswer answer = m_transport.Post(m_url, "text/xml; charset=utf-8", {action, "Accept: text/xml"}, body,
                                               {.maxAnswerSize = carriesFile ? -1 : PlainAnswerMaxSize});
    m_status = answer.status;
    m_socketError = answer.socketError;
    m_socketErrorText = answer.errorText;
    if (answer.status == 500) {
        try {
            m_faultString = QantivoWebServiceApiVersion2::CSoapReader::ReadFault(std::move(answer.body));
            m_clientError = SoapFault;
        } catch (const std::exception&) {
            // m_faultString stays empty here, as Reset left it.
            m_clientError = SoapFaultParseError;
        }
        return std::nullopt;
    }
    if (answer.status == 200 || answer.status == 202) {
        // A success status is not enough: with a socket error the body is dropped, so it never
        // reaches the parser.
        if (answer.socketError != 0) {
            m_clientError = SoapReadError;
            return std::nullopt;
        }
        return std::move(answer.body);
    }
    // For example, 204 gives SoapServerError, while 404 gives SoapConnectError.
    const bool otherSuccess =
        (answer.status >= 201 && answer.status <= 206) || answer.status == 304 || answer.status == 305;
    m_clientError = otherSuccess ? SoapServerError : SoapConnectError;
    return std::nullopt;
}
