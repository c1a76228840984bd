#include "Platform/Net/UrlComponents.h"

#include "Platform/Net/InternetException.h"

#include <curl/curl.h>

#include <memory>

namespace Internet
{
namespace
{
struct CUrlDeleter
{
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// One part of the cracked address, empty when it is absent.
CUnicodeString GetPart(CURLU* url, CURLUPart part, unsigned int flags)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text)
        return {};
    const CUnicodeString result = QString::fromUtf8(text);
    curl_free(text);
    return result;
}

int32_t GetSchemeNumber(const CUnicodeString& scheme)
{
    static const struct
    {
        const char16_t* name;
        int32_t number;
    } known[] = {{u"ftp", Scheme::Ftp}, {u"http", Scheme::Http}, {u"https", Scheme::Https}, {u"file", Scheme::File}};
    for (const auto& entry : known) {
        if (scheme.compare(QStringView(entry.name), Qt::CaseInsensitive) == 0)
            return entry.number;
    }
    return Scheme::Unknown;
}
} // namespace

void CUrlComponents::Parse(const CUnicodeString& url)
{
    *this = CUrlComponents();
    const std::unique_ptr<CURLU, CUrlDeleter> handle(curl_url());
    if (!handle)
        ThrowMemoryException();
    const CURLUcode code =
        curl_url_set(handle.get(), CURLUPART_URL, url.toUtf8().constData(), CURLU_NON_SUPPORT_SCHEME);
    if (code != CURLUE_OK)
        // The address is not repeated: it may hold a password.
        throw CInternetException(code, QString::fromUtf8(curl_url_strerror(code)));
    Scheme = GetPart(handle.get(), CURLUPART_SCHEME, 0);
    SchemeNumber = GetSchemeNumber(Scheme);
    HostName = GetPart(handle.get(), CURLUPART_HOST, 0);
    Port = uint16_t(GetPart(handle.get(), CURLUPART_PORT, 0).toUInt());
    UrlPath = GetPart(handle.get(), CURLUPART_PATH, CURLU_URLDECODE);
    UserName = GetPart(handle.get(), CURLUPART_USER, CURLU_URLDECODE);
    Password = GetPart(handle.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
    const CUnicodeString query = GetPart(handle.get(), CURLUPART_QUERY, 0);
    const CUnicodeString fragment = GetPart(handle.get(), CURLUPART_FRAGMENT, 0);
    if (!query.isEmpty())
        Extra += u'?' + query;
    if (!fragment.isEmpty())
        Extra += u'#' + fragment;
}
} // namespace Internet
