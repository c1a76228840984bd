#include "Platform/Net/ProxyRules.h"

#include "Platform/Objects/SetupBase.h"
#include "Support/TempHomeTest.h"

#include <gtest/gtest.h>

using namespace Net;
using namespace Qt::StringLiterals;

namespace
{
std::string Shown(const std::optional<CProxy>& proxy)
{
    return proxy ? (proxy->Host + u':' + QString::number(proxy->Port)).toStdString() : "none";
}

QProcessEnvironment Environment(std::initializer_list<std::pair<QString, QString>> values)
{
    QProcessEnvironment environment;
    for (const auto& [name, value] : values)
        environment.insert(name, value);
    return environment;
}
} // namespace

TEST(ProxyRulesTest, TheProxyOfAnAddress)
{
    const struct
    {
        const char* server;
        const char* bypass;
        const char* url;
        const char* proxy;
    } cases[] = {
        {"proxy:8080", "", "http://capture.example.org/q", "proxy:8080"},
        {"http=p1:8080;https=p2:3128", "", "https://capture.example.org", "p2:3128"},
        {"http=p1:8080;https=p2:3128", "", "http://capture.example.org", "p1:8080"},
        {"HTTP=p1:8080", "", "", "p1:8080"},
        {"ftp=p3:21", "", "http://capture.example.org", "none"},
        {"http://proxy:3128/path", "", "http://capture", "proxy:3128"},
        {"bare-host", "", "http://capture", "bare-host:0"},
        {"proxy:port", "", "http://capture", "proxy:0"},
        {"[fd00::5]:3128", "", "http://capture", "[fd00::5]:3128"},
        {"http://[fd00::5]", "", "http://capture", "[fd00::5]:0"},
        {"ann:secret@proxy:8080", "", "http://capture", "none"},
        {"http://ann@proxy:8080", "", "http://capture", "none"},
        // The loopback host never goes through a proxy, whatever the list says.
        {"proxy:8080", "", "http://localhost:8000/q", "none"},
        {"proxy:8080", "", "http://127.0.0.1:8000", "none"},
        {"proxy:8080", "", "http://127.4.5.6", "none"},
        {"proxy:8080", "", "http://[::1]:8000/q", "none"},
        {"proxy:8080", "", "http://loopback", "none"},
        {"proxy:8080", "", "http://127.0.0.1.example.org", "proxy:8080"},
        // The bypass list.
        {"proxy:8080", "<local>", "http://capture/q", "none"},
        {"proxy:8080", "<local>", "http://capture.example.org/q", "proxy:8080"},
        {"proxy:8080", "*.example.org", "http://Capture.Example.Org:8000/q", "none"},
        {"proxy:8080", "*.example.org", "http://capture.example.com/www.example.org", "proxy:8080"},
        {"proxy:8080", "capture.example.???", "http://capture.example.org", "none"},
        {"proxy:8080", "other; *.example.org", "http://capture.example.org", "none"},
        {"proxy:8080", "https://*.example.org", "http://capture.example.org", "proxy:8080"},
        {"proxy:8080", "https://*.example.org", "https://capture.example.org", "none"},
        {"proxy:8080", "10.1.*", "http://10.1.2.3:80", "none"},
        {"", "", "http://capture", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.server) + " | " + c.bypass + " | " + c.url);
        const CProxySettings settings{true, QString::fromLatin1(c.server), QString::fromLatin1(c.bypass)};
        EXPECT_EQ(Shown(FindProxyForUrl(settings, QString::fromLatin1(c.url))), c.proxy);
    }
    EXPECT_FALSE(FindProxyForUrl({false, u"proxy:8080"_s, {}}, u"http://capture"_s));
}

TEST(ProxyRulesTest, WildcardsMatchTheWholeText)
{
    const struct
    {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"host", "host", true},  {"host", "h*", true},     {"host", "*", true},      {"", "*", true},
        {"", "", true},          {"host", "", false},      {"host", "h?st", true},   {"hst", "h?st", false},
        {"abcbc", "a*bc", true}, {"abcbd", "a*bc", false}, {"host", "host**", true}, {"host", "*o*t", true},
        {"a.b.c", "*.c", true},  {"a.b.c", "*.b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchWildcard(QString::fromLatin1(c.text), QString::fromLatin1(c.pattern)), c.match)
            << c.text << " ~ " << c.pattern;
}

TEST(ProxyRulesTest, TheEnvironmentGivesAProxyPerSchemeAndItsBypassList)
{
    const CProxySettings settings = ProxySettingsFromEnvironment(
        Environment({{u"http_proxy"_s, u"http://web-proxy:3128/"_s},
                     {u"HTTPS_PROXY"_s, u"secure-proxy:8443"_s},
                     {u"no_proxy"_s, u"intranet.example, .corp.example,10.0.0.1:8000"_s}}));
    EXPECT_TRUE(settings.Enabled);
    const struct
    {
        const char* url;
        const char* proxy;
    } cases[] = {
        {"http://capture.example.org", "web-proxy:3128"},
        {"https://capture.example.org", "secure-proxy:8443"},
        {"http://intranet.example", "none"},
        {"http://capture.intranet.example", "none"},
        {"http://corp.example", "none"},
        {"http://capture.corp.example", "none"},
        {"http://10.0.0.1:9000", "none"},
        {"http://notintranet.example", "web-proxy:3128"},
        {"http://127.0.0.1:8000", "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shown(FindProxyForUrl(settings, QString::fromLatin1(c.url))), c.proxy) << c.url;

    EXPECT_FALSE(ProxySettingsFromEnvironment(Environment({{u"no_proxy"_s, u"*"_s}})).Enabled);
    const CProxySettings everything =
        ProxySettingsFromEnvironment(Environment({{u"http_proxy"_s, u"p:1"_s}, {u"no_proxy"_s, u"*"_s}}));
    EXPECT_FALSE(FindProxyForUrl(everything, u"http://capture.example.org"_s));
}

class ProxySettingsTest : public TempHomeTest
{
};

// The program's own section decides once it says whether a proxy is on; where it says nothing, the
// environment does.
TEST_F(ProxySettingsTest, TheProgramsOwnSettingsComeBeforeTheEnvironment)
{
    const QProcessEnvironment environment = Environment({{u"http_proxy"_s, u"env-proxy:3128"_s}});
    const CUnicodeString url = u"http://capture.example.org"_s;
    EXPECT_EQ(Shown(FindProxyForUrl(ReadProxySettings(environment), url)), "env-proxy:3128");

    const CSetupBase enable(u"Internet Settings"_s, u"ProxyEnable"_s);
    enable.SetString(u"0"_s);
    EXPECT_EQ(Shown(FindProxyForUrl(ReadProxySettings(environment), url)), "none");

    enable.SetString(u"1"_s);
    CSetupBase(u"Internet Settings"_s, u"ProxyServer"_s).SetString(u"own-proxy:8080"_s);
    EXPECT_EQ(Shown(FindProxyForUrl(ReadProxySettings(environment), url)), "own-proxy:8080");
    CSetupBase(u"Internet Settings"_s, u"ProxyOverride"_s).SetString(u"*.example.org"_s);
    EXPECT_EQ(Shown(FindProxyForUrl(ReadProxySettings(environment), url)), "none");

    // A value that is no number says nothing.
    enable.SetString(u"yes"_s);
    EXPECT_EQ(Shown(FindProxyForUrl(ReadProxySettings(environment), url)), "env-proxy:3128");
}
