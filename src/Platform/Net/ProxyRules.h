#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QProcessEnvironment>

#include <optional>

namespace Net
{
// What decides the proxy of an address: whether a proxy is on, the proxy text (one "host:port" for every
// scheme, or entries "scheme=host:port" separated by ";") and the bypass list (entries separated by blanks
// or ";": "<local>" for any host without a dot, else a host pattern with "*" and "?", optionally after a
// "scheme://").
struct CProxySettings
{
    bool Enabled = false;
    CUnicodeString Server;
    CUnicodeString Override;
};

struct CProxy
{
    CUnicodeString Host;
    // 0 when the proxy text gives none.
    int Port = 0;

    friend bool operator==(const CProxy&, const CProxy&) = default;
};

// The settings that count: the program's own section "Internet Settings" when it has a "ProxyEnable"
// value (0 turns the proxy off whatever the system says); else the system's, which here are the
// environment's http_proxy, https_proxy and no_proxy.
CProxySettings ReadProxySettings(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The system's settings as the environment gives them: a proxy per scheme from http_proxy and https_proxy
// (HTTPS_PROXY), the bypass list from no_proxy (NO_PROXY), whose "example.org" and ".example.org" stand for
// that domain and the hosts below it.
CProxySettings ProxySettingsFromEnvironment(const QProcessEnvironment& environment);

// The proxy through which the address is reached, or none: switched off, bypassed, no proxy for the
// address's scheme, or a proxy text that carries a user name ("@"), which is refused.
std::optional<CProxy> FindProxyForUrl(const CProxySettings& settings, const CUnicodeString& url);

// Whether the address goes around any proxy: the loopback host (localhost, 127.0.0.0/8, ::1) always, else
// when an entry of the bypass list matches its host (never its path or port).
bool IsProxyBypassed(const CUnicodeString& url, const CUnicodeString& bypassList);

// The classic wildcard match of the whole text: "*" any run of characters, "?" any one.
bool MatchWildcard(const CUnicodeString& text, const CUnicodeString& pattern);
} // namespace Net
