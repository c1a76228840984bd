#include "Platform/Net/ProxyRules.h"

#include "Platform/Objects/SetupBase.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace Net
{
namespace
{
struct CAddressParts
{
    CUnicodeString Scheme;
    // From after the scheme up to the first "/".
    CUnicodeString Authority;
};

CAddressParts SplitAddress(const CUnicodeString& text)
{
    CAddressParts parts;
    CUnicodeString rest = text.trimmed();
    if (const qsizetype separator = rest.indexOf(u"://"_s); separator >= 0) {
        parts.Scheme = rest.left(separator);
        rest = rest.mid(separator + 3);
    }
    parts.Authority = rest.left(rest.indexOf(u'/'));
    return parts;
}

// The host of an address, in lower case: after any user name, before any port; an IPv6 address without
// its brackets.
CUnicodeString HostOf(const CUnicodeString& authority)
{
    CUnicodeString host = authority.mid(authority.lastIndexOf(u'@') + 1).toLower();
    if (host.startsWith(u'[')) {
        const qsizetype end = host.indexOf(u']');
        return end < 0 ? host.mid(1) : host.mid(1, end - 1);
    }
    if (const qsizetype colon = host.lastIndexOf(u':'); colon >= 0)
        host.truncate(colon);
    return host;
}

bool IsLoopbackHost(const CUnicodeString& host)
{
    static const QRegularExpression loopbackV4(u"^127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"_s);
    return host == u"localhost" || host == u"loopback" || host == u"::1" || host == u"0:0:0:0:0:0:0:1" ||
           loopbackV4.match(host).hasMatch();
}

CUnicodeString EnvironmentValue(const QProcessEnvironment& environment, const QString& name)
{
    const CUnicodeString lower = environment.value(name).trimmed();
    return lower.isEmpty() ? environment.value(name.toUpper()).trimmed() : lower;
}

// A no_proxy entry as bypass patterns: a domain stands for itself and every host below it.
QStringList NoProxyPatterns(CUnicodeString entry)
{
    if (entry == u"*")
        return {entry};
    if (entry.count(u':') == 1)
        entry.truncate(entry.indexOf(u':'));
    while (entry.startsWith(u'.'))
        entry.remove(0, 1);
    if (entry.isEmpty())
        return {};
    return {entry, u"*."_s + entry};
}
} // namespace

CProxySettings ProxySettingsFromEnvironment(const QProcessEnvironment& environment)
{
    CProxySettings settings;
    QStringList servers;
    for (const QString& scheme : {u"http"_s, u"https"_s}) {
        const CUnicodeString proxy = EnvironmentValue(environment, scheme + u"_proxy"_s);
        if (!proxy.isEmpty())
            servers.append(scheme + u'=' + proxy);
    }
    settings.Enabled = !servers.isEmpty();
    settings.Server = servers.join(u';');
    QStringList bypass;
    static const QRegularExpression separators(u"[,\\s]+"_s);
    for (const QString& entry : EnvironmentValue(environment, u"no_proxy"_s).split(separators, Qt::SkipEmptyParts))
        bypass += NoProxyPatterns(entry);
    settings.Override = bypass.join(u';');
    return settings;
}

CProxySettings ReadProxySettings(const QProcessEnvironment& environment)
{
    const CUnicodeString section = u"Internet Settings"_s;
    CUnicodeString enable;
    bool isNumber = false;
    if (CSetupBase(section, u"ProxyEnable"_s).ReadString(enable)) {
        const int value = enable.trimmed().toInt(&isNumber);
        if (isNumber) {
            CProxySettings settings;
            settings.Enabled = value != 0;
            settings.Server = CSetupBase(section, u"ProxyServer"_s).GetString();
            settings.Override = CSetupBase(section, u"ProxyOverride"_s).GetString();
            return settings;
        }
    }
    return ProxySettingsFromEnvironment(environment);
}

std::optional<CProxy> FindProxyForUrl(const CProxySettings& settings, const CUnicodeString& url)
{
    const CUnicodeString address = url.trimmed();
    if (!settings.Enabled || (!address.isEmpty() && IsProxyBypassed(address, settings.Override)))
        return std::nullopt;
    const CUnicodeString server = settings.Server.trimmed();
    if (server.isEmpty())
        return std::nullopt;

    CUnicodeString proxyText;
    if (!server.contains(u'=')) {
        proxyText = server;
    } else {
        const CUnicodeString scheme = address.isEmpty() ? u"http"_s : SplitAddress(address).Scheme;
        for (const QString& entry : server.split(u';', Qt::SkipEmptyParts)) {
            const qsizetype equals = entry.indexOf(u'=');
            if (equals >= 0 && entry.left(equals).trimmed().compare(scheme, Qt::CaseInsensitive) == 0) {
                proxyText = entry.mid(equals + 1);
                break;
            }
        }
        if (proxyText.isEmpty())
            return std::nullopt;
    }

    const CUnicodeString authority = SplitAddress(proxyText).Authority;
    // A proxy with a user name in it is not used: its password would travel in the clear.
    if (authority.contains(u'@'))
        return std::nullopt;
    CProxy proxy;
    // The port's colon comes after an IPv6 address's brackets, whose colons are the address's own.
    qsizetype colon = authority.lastIndexOf(u':');
    if (colon < authority.lastIndexOf(u']'))
        colon = -1;
    proxy.Host = colon < 0 ? authority : authority.left(colon);
    if (colon >= 0) {
        bool isNumber = false;
        const int port = authority.mid(colon + 1).toInt(&isNumber);
        proxy.Port = isNumber && port > 0 && port < 65536 ? port : 0;
    }
    if (proxy.Host.isEmpty())
        return std::nullopt;
    return proxy;
}

bool IsProxyBypassed(const CUnicodeString& url, const CUnicodeString& bypassList)
{
    const CAddressParts address = SplitAddress(url.toLower());
    const CUnicodeString host = HostOf(address.Authority);
    if (IsLoopbackHost(host))
        return true;
    static const QRegularExpression separators(u"[\\s;]+"_s);
    for (const QString& entry : bypassList.toLower().split(separators, Qt::SkipEmptyParts)) {
        if (entry == u"<local>") {
            if (!host.contains(u'.'))
                return true;
            continue;
        }
        CUnicodeString pattern = entry;
        if (const qsizetype separator = entry.indexOf(u"://"_s); separator >= 0) {
            const CUnicodeString scheme = entry.left(separator);
            pattern = entry.mid(separator + 3);
            if (!scheme.isEmpty() && !address.Scheme.isEmpty() && scheme != address.Scheme)
                continue;
        }
        if (MatchWildcard(host, pattern))
            return true;
    }
    return false;
}

bool MatchWildcard(const CUnicodeString& text, const CUnicodeString& pattern)
{
    qsizetype t = 0;
    qsizetype p = 0;
    qsizetype star = -1;
    qsizetype starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            starText = t;
        } else if (star >= 0) {
            p = star + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}
} // namespace Net
