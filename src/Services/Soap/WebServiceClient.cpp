/*
 * Sets up the two channels to one server from its root address. Both constructors pass through
 * ConfigureServerTransport for login, certificate checks and proxy, then add their own timeout,
 * answer limit and address. The SOAP client configures the transport it holds, while the file
 * client is itself the transport and keeps its address for callers.
 */
#include "Services/Soap/WebServiceClient.h"

#include "Platform/Net/ProxyRules.h"
#include "Services/Settings/Setup.h"

#include <QUrl>

using namespace Qt::StringLiterals;

QByteArray MakeServiceUrl(const CUnicodeString& root, const char* path)
{
    // The encoded form is pure ASCII, so its byte count is its length in characters: 2083 passes,
    // 2084 gives an empty address.
    const QByteArray url = QUrl(root.trimmed() + QString::fromLatin1(path)).toEncoded();
    return url.size() > 2083 ? QByteArray() : url;
}

bool ApplySystemProxy(Net::CHttpClient& transport, const CUnicodeString& root)
{
    const std::optional<Net::CProxy> proxy = Net::FindProxyForUrl(Net::ReadProxySettings(), root);
    // Without a proxy for the address the transport's proxy setting is left as it was, not
    // cleared.
    if (!proxy)
        return false;
    transport.SetProxy(proxy->Host, proxy->Port);
    return true;
}

void ConfigureServerTransport(Net::CHttpClient& transport, const CUnicodeString& root, const CUnicodeString& userName,
                              const CUnicodeString& password)
{
    transport.SetLogin(userName, password);
    const CSetup<bool> disableChecks(u"Controller/ATLServer"_s, u"DisableCertificateVerification"_s, false);
    // The setting says "disable", hence the negation: its default of false leaves the checks on.
    transport.SetVerifyCertificates(!disableChecks.Get());
    ApplySystemProxy(transport, root);
}

CWebServiceClient::CWebServiceClient(const CUnicodeString& root, const CUnicodeString& userName,
                                     const CUnicodeString& password)
{
    ConfigureServerTransport(Transport(), root, userName, password);
    Transport().SetTimeout(WebServiceTimeoutMs);
    Transport().SetMaxAnswerSize(WebServiceMaxAnswerSize);
    SetUrl(MakeServiceUrl(root, WebServicePath));
}

CFileServiceClient::CFileServiceClient(const CUnicodeString& root, const CUnicodeString& userName,
                                       const CUnicodeString& password)
    : m_url(MakeServiceUrl(root, FileServicePath))
{
    ConfigureServerTransport(*this, root, userName, password);
    SetTimeout(FileServiceTimeoutMs);
    SetMaxAnswerSize(FileServiceMaxAnswerSize);
}
