/*
 * Turns a failed web service call into an exception with a readable message. CheckSoapCall picks
 * the client's fault string or builds a transport text with FormatHttpError, and the
 * CSoapException constructor passes either one through TranslateServerFault.
 */
#include "Services/Soap/SoapException.h"

#include "Platform/Net/HttpClient.h"
#include "Platform/Objects/Messages.h"
#include "Services/Soap/QantivoWebServiceApiVersion2.h"

using namespace Qt::StringLiterals;

CSoapException::CSoapException(const CUnicodeString& rawText, bool networkError)
    : m_message(TranslateServerFault(rawText)), m_networkError(networkError)
{
}

std::unique_ptr<CException> CSoapException::Clone() const
{
    return std::make_unique<CSoapException>(*this);
}

void CSoapException::Rethrow() const
{
    // Throws a copy with the static type CSoapException, so a class derived from it would need its
    // own Rethrow and Clone to keep its type.
    throw *this;
}

void CheckSoapCall(int32_t result, const CUnicodeString& address, const CQantivoWebServiceApiVersion2T& client)
{
    if (result >= 0)
        return;
    const CUnicodeString text = client.GetClientError() == CQantivoWebServiceApiVersion2T::SoapFault
                                    ? client.GetFaultString()
                                    : FormatHttpError(client.GetStatus(), GetServerPartOfUrl(address),
                                                      client.GetSocketError(), client.GetSocketErrorText());
    throw CSoapException(text, client.GetClientError() == CQantivoWebServiceApiVersion2T::SoapConnectError);
}

namespace
{
CUnicodeString StatusReason(int status)
{
    switch (status) {
    case 400:
        return u" - Bad Request"_s;
    case 401:
        return u" - Unauthorized"_s;
    case 403:
        return u" - Access Forbidden"_s;
    case 404:
        return u" - Not Found"_s;
    case 407:
        return u" - Proxy Authentication Required"_s;
    case 408:
        return u" - Request Timeout"_s;
    case 500:
        return u" - Internal Server Error"_s;
    case 503:
        return u" - Service Unavailable"_s;
    default:
        return {};
    }
}
} // namespace

CUnicodeString FormatHttpError(int status, const CUnicodeString& serverText, int socketError,
                               const CUnicodeString& socketErrorText)
{
    CUnicodeString text = Messages::Format(u"MSG_PY_ERROR_COMMUNICATING_WITH_SERVER_X"_s, {serverText});
    // Status 404 adds "(HTTP Error 404 - Not Found)" on a new line; a status without a listed
    // reason, such as 502, adds only the number.
    if (status >= 300)
        text += u"\n (HTTP Error "_s + QString::number(status) + StatusReason(status) + u')';
    // The time-out has a fixed text, and the socket's own text is then left out.
    if (socketError == Net::WaitTimeoutError)
        text += u"\n Timeout occured"_s;
    else if (socketError != 0)
        text += u'\n' + socketErrorText;
    return text;
}

CUnicodeString TranslateServerFault(const CUnicodeString& fault)
{
    if (!fault.startsWith(u"ERR_"_s) && !fault.startsWith(u"MSG_"_s))
        return fault;
    const CUnicodeString text = fault.trimmed();
    const qsizetype blank = text.indexOf(u' ');
    const CUnicodeString id = blank < 0 ? text : text.left(blank);
    // An unknown identifier gives back the untrimmed fault, so no server text is lost.
    if (!Messages::Has(id))
        return fault;
    CUnicodeString rest = blank < 0 ? CUnicodeString() : text.mid(blank);
    QStringList params;
    // Cuts off one parameter per pass. After the identifier, 'a b' 12 gives two parameters, 'a b'
    // with its quotes kept and then 12. Text after the third parameter is ignored.
    while (params.size() < 3) {
        rest = rest.trimmed();
        if (rest.isEmpty())
            break;
        qsizetype end;
        if (rest[0] == u'\'' || rest[0] == u'"') {
            // Only the same kind of quote closes the parameter, so an apostrophe may stand inside
            // double quotes.
            end = rest.indexOf(rest[0], 1);
            // An unterminated quote: the list cannot be used.
            if (end < 0)
                return fault;
            ++end;
        } else {
            end = rest.indexOf(u' ');
            if (end < 0)
                end = rest.size();
        }
        params.append(rest.left(end).trimmed());
        // Steps over the separator; past the end mid gives an empty string, which ends the loop.
        rest = rest.mid(end + 1);
    }
    return Messages::Format(id, params);
}

CUnicodeString GetServerPartOfUrl(const CUnicodeString& address)
{
    const qsizetype slashes = address.indexOf(u"//"_s);
    if (slashes < 0)
        return address;
    // Starts after the two slashes, which would otherwise be found themselves.
    const qsizetype slash = address.indexOf(u'/', slashes + 2);
    return slash < 0 ? address : address.left(slash);
}
