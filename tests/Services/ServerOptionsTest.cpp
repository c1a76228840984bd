/*
 * Exercises server options in three areas: what Validate refuses, how the recent server list is
 * searched and ordered, and how options pass through the settings. The validation and list tests
 * work on plain values. The settings tests load options from a CAppSettings object, change them,
 * save them and load again. They also read some keys directly through CSetup, so the stored text
 * is checked as well as the round trip.
 */
#include "Services/Server/ServerOptions.h"

#include "Services/Server/ServerLogin.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Support/TempHomeTest.h"

#include <gtest/gtest.h>

namespace
{
// One table row: three inputs and the expected outcome. With failsOn empty, Validate must return
// nothing and messageId is not compared.
struct ValidationCase
{
    const char* name;
    QString server;
    bool update;
    QString source;
    std::optional<CServerOptions::Field> failsOn;
    QString messageId;
};

TEST(ServerOptions, ValidationRefusesWhatCannotReachAServer)
{
    using F = CServerOptions::Field;
    const QString badServer = QStringLiteral("MSG_PY_INVALID_SERVER");
    const QString badSource = QStringLiteral("MSG_PY_INVALID_SOURCE");
    // The rows also fix the order of the checks. With server "host", updating on and a plain
    // source, the failure names the server. A plain file name as source needs a server to come
    // from, so it fails with an empty server, but not while updating is off.
    const ValidationCase cases[] = {
        {"empty server, no update", "", false, "", std::nullopt, ""},
        {"http server", "http://host/path", false, "", std::nullopt, ""},
        {"https server", "HTTPS://host", false, "", std::nullopt, ""},
        {"no scheme", "host.example", false, "", F::Server, badServer},
        {"ftp scheme", "ftp://host", false, "", F::Server, badServer},
        {"scheme without host", "http://", false, "", F::Server, badServer},
        {"bad server checked before source", "host", true, "BatchTypes.xml", F::Server, badServer},
        {"plain source with server", "http://host", true, "BatchTypes.xml", std::nullopt, ""},
        {"plain source without server", "", true, "BatchTypes.xml", F::BatchTypesSource, badSource},
        {"source with its own server", "", true, "https://other/types.xml", std::nullopt, ""},
        {"plain source while update is off", "", false, "BatchTypes.xml", std::nullopt, ""},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.name);
        CServerOptions options;
        options.Server = c.server;
        options.UpdateBatchTypes = c.update;
        options.BatchTypesSource = c.source;
        const std::optional<CServerOptions::CFailure> failure = options.Validate();
        // A mismatch ends the test here, so c.failsOn below is dereferenced only when it holds a
        // value.
        ASSERT_EQ(failure.has_value(), c.failsOn.has_value());
        if (failure) {
            EXPECT_EQ(failure->Where, *c.failsOn);
            EXPECT_EQ(failure->MessageId, c.messageId);
        }
    }
}

TEST(ServerOptions, RecentServerIsFoundOnlyWhenEqual)
{
    const QStringList list = {QStringLiteral("http://hostname"), QStringLiteral("http://HOST"),
                              QStringLiteral("https://host")};
    EXPECT_EQ(FindRecentServer(list, QStringLiteral("http://host")), 1);
    EXPECT_EQ(FindRecentServer(list, QStringLiteral("https://HOST")), 2);
    // Part of a stored address is no match, and -1 also stands for an empty list.
    EXPECT_EQ(FindRecentServer(list, QStringLiteral("http://hostnam")), -1);
    EXPECT_EQ(FindRecentServer({}, QStringLiteral("http://host")), -1);
}

TEST(ServerOptions, RecentServersMoveToTheFrontAndKeepSixteen)
{
    QStringList list;
    // Fills the list to its limit. Each new address goes to the front, so the order ends as h15
    // down to h0.
    for (int i = 0; i < CServerOptions::MaxRecentServers; ++i)
        AddRecentServer(list, QStringLiteral("http://h%1").arg(i));
    ASSERT_EQ(list.size(), 16);
    EXPECT_EQ(list.front(), QStringLiteral("http://h15"));

    // h3 is already listed, so it moves instead of being added. The size stays 16 and h0 is still
    // last.
    AddRecentServer(list, QStringLiteral("http://h3"));
    EXPECT_EQ(list.size(), 16);
    EXPECT_EQ(list.front(), QStringLiteral("http://h3"));
    EXPECT_EQ(list.count(QStringLiteral("http://h3")), 1);
    EXPECT_EQ(list.back(), QStringLiteral("http://h0"));

    // A seventeenth address pushes out the last one, h0.
    AddRecentServer(list, QStringLiteral("http://new"));
    EXPECT_EQ(list.size(), 16);
    EXPECT_EQ(list.front(), QStringLiteral("http://new"));
    EXPECT_FALSE(list.contains(QStringLiteral("http://h0")));
}

class ServerOptionsSettings : public TempHomeTest
{
};

TEST_F(ServerOptionsSettings, SaveAndLoadRoundTrip)
{
    CAppSettings settings;
    settings.Load();
    CServerOptions options = CServerOptions::Load(settings);
    EXPECT_TRUE(options.Server.isEmpty());

    // The path is there to be cut: saving keeps scheme, host and port, as the checks below expect.
    options.Server = QStringLiteral("https://capture.example:8443/service/x.asmx");
    options.UserName = QStringLiteral("operator");
    // The semicolon shows that such a character inside a password survives storing and reading.
    options.Password = QStringLiteral("s3cret;x");
    options.UpdateBatchTypes = true;
    options.BatchTypesSource = QStringLiteral("types/Batch.xml");
    options.LoadRescanPagesWithSmallThumbnails = false;
    options.Save(settings);
    // The settings object has to be saved too before a second one can load the values.
    settings.Save();

    EXPECT_EQ(CSetup<CUnicodeString>(SettingsSectionShell, SettingLogServer, {}).Get(),
              QStringLiteral("https://capture.example:8443"));
    // A fresh object, so the values compared come from storage and not from the first object's
    // memory.
    CAppSettings reloaded;
    reloaded.Load();
    const CServerOptions back = CServerOptions::Load(reloaded);
    EXPECT_EQ(back.Server, QStringLiteral("https://capture.example:8443"));
    EXPECT_EQ(back.UserName, options.UserName);
    EXPECT_EQ(back.Password, options.Password);
    // Saving also enters the shortened address in the recent list.
    EXPECT_EQ(back.RecentServers, QStringList{QStringLiteral("https://capture.example:8443")});
    EXPECT_TRUE(back.UpdateBatchTypes);
    EXPECT_EQ(back.BatchTypesSource, options.BatchTypesSource);
    EXPECT_FALSE(back.LoadRescanPagesWithSmallThumbnails);
}

TEST_F(ServerOptionsSettings, EmptyServerAndLoginClearTheSettingsButKeepTheList)
{
    CAppSettings settings;
    settings.Load();
    CServerOptions options = CServerOptions::Load(settings);
    options.Server = QStringLiteral("http://one");
    options.UserName = QStringLiteral("u");
    options.Save(settings);

    options = CServerOptions::Load(settings);
    options.Server.clear();
    options.UserName.clear();
    options.Password.clear();
    options.UpdateBatchTypes = false;
    // Remembered before saving, because with updating off the source typed below must not replace
    // it.
    const CUnicodeString source = settings.BatchTypesSource;
    options.BatchTypesSource = QStringLiteral("ignored while off");
    options.Save(settings);

    // The fallback is "x", so an empty result cannot come from the fallback: the key was really
    // stored empty.
    EXPECT_TRUE(CSetup<CUnicodeString>(SettingsSectionShell, SettingLogServer, QStringLiteral("x")).Get().isEmpty());
    EXPECT_TRUE(CSetup<CUnicodeString>(SettingsSectionShell, SettingServersAuth, QStringLiteral("x")).Get().isEmpty());
    // An empty server neither enters the list nor removes the earlier address.
    EXPECT_EQ(CServerOptions::Load(settings).RecentServers, QStringList{QStringLiteral("http://one")});
    EXPECT_EQ(settings.BatchTypesSource, source);
}
} // namespace
