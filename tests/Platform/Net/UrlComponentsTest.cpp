#include "Platform/Net/UrlComponents.h"
#include "Platform/Net/InternetException.h"

#include <gtest/gtest.h>

using namespace Internet;

TEST(UrlComponentsTest, SplitsAnAddressIntoItsParts)
{
    const struct
    {
        QString url;
        QString scheme;
        int32_t schemeNumber;
        QString host;
        uint16_t port;
        QString path;
        QString user;
        QString password;
        QString extra;
    } cases[] = {
        {"ftp://files.example.org/in/out", "ftp", Scheme::Ftp, "files.example.org", 0, "/in/out", "", "", ""},
        {"FTP://Host:2121/", "ftp", Scheme::Ftp, "Host", 2121, "/", "", "", ""},
        {"ftp://ann:p%40ss@host/a%20b/c", "ftp", Scheme::Ftp, "host", 0, "/a b/c", "ann", "p@ss", ""},
        {"https://server/x?y=1#top", "https", Scheme::Https, "server", 0, "/x", "", "", "?y=1#top"},
        {"http://server", "http", Scheme::Http, "server", 0, "/", "", "", ""},
        {"gopher://old/1", "gopher", Scheme::Unknown, "old", 0, "/1", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        CUrlComponents parts;
        parts.Parse(c.url);
        EXPECT_EQ(parts.Scheme, c.scheme);
        EXPECT_EQ(parts.SchemeNumber, c.schemeNumber);
        EXPECT_EQ(parts.GetHostName(), c.host);
        EXPECT_EQ(parts.Port, c.port);
        EXPECT_EQ(parts.GetUrlPath(), c.path);
        EXPECT_EQ(parts.UserName, c.user);
        EXPECT_EQ(parts.Password, c.password);
        EXPECT_EQ(parts.Extra, c.extra);
    }
}

TEST(UrlComponentsTest, AnAddressThatDoesNotCrackRaisesWithoutRepeatingIt)
{
    for (const QString& url : {QStringLiteral("no address"), QStringLiteral("ftp://user:secretword@"), QString()}) {
        SCOPED_TRACE(url.toStdString());
        CUrlComponents parts;
        parts.HostName = QStringLiteral("stale");
        try {
            parts.Parse(url);
            ADD_FAILURE() << "no failure";
        } catch (const CInternetException& failure) {
            EXPECT_FALSE(failure.GetMessage().isEmpty());
            EXPECT_FALSE(failure.GetMessage().contains(QStringLiteral("secretword")));
        }
        EXPECT_TRUE(parts.HostName.isEmpty());
    }
}
