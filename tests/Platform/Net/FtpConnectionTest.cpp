#include "Platform/Net/FtpConnection.h"
#include "Platform/Net/InternetException.h"
#include "Platform/Objects/Messages.h"
#include "Support/FtpTestServer.h"
#include "Support/TempHomeTest.h"

#include <QDir>
#include <QFile>

using namespace Internet;
using namespace Qt::StringLiterals;

class FtpConnectionTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        server = std::make_unique<CFtpTestServer>(Path(QStringLiteral("server")));
        ASSERT_NE(server->Port(), 0) << server->Error().toStdString();
    }
    void TearDown() override
    {
        server.reset();
        TempHomeTest::TearDown();
    }

    void OpenAsUser(const QString& folder = {})
    {
        connection.Open(QStringLiteral("127.0.0.1"), server->Port(), folder, CFtpTestServer::UserName,
                        CFtpTestServer::Password);
    }

    QString LocalFile(const QByteArray& content)
    {
        const QString path = Path(QStringLiteral("local.bin"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    std::unique_ptr<CFtpTestServer> server;
    CFtpConnection connection;
};

TEST_F(FtpConnectionTest, WorksInFoldersByRelativeAndAbsoluteNames)
{
    QDir().mkpath(server->UserFolder() + QStringLiteral("/in/out"));
    OpenAsUser(QStringLiteral("/in/out"));
    EXPECT_EQ(connection.GetCurrentDirectory(), QStringLiteral("/in/out"));

    connection.CreateDirectory(QStringLiteral("new folder"));
    connection.SetCurrentDirectory(QStringLiteral("new folder"));
    EXPECT_EQ(connection.GetCurrentDirectory(), QStringLiteral("/in/out/new folder"));
    const QByteArray content(200000, 'x');
    connection.PutFile(LocalFile(content), QStringLiteral("a #1%.tif"));
    connection.PutFile(LocalFile("second"), QStringLiteral("/in/top.xml"));
    EXPECT_EQ(Read(server->UserFolder() + QStringLiteral("/in/out/new folder/a #1%.tif")), content);
    EXPECT_EQ(Read(server->UserFolder() + QStringLiteral("/in/top.xml")), QByteArray("second"));

    EXPECT_TRUE(connection.FindFirstFile(QStringLiteral("a #1%.tif")));
    EXPECT_TRUE(connection.FindFirstFile(QStringLiteral("/in/out")));
    EXPECT_TRUE(connection.FindFirstFile(QStringLiteral("/in")));
    EXPECT_FALSE(connection.FindFirstFile(QStringLiteral("a")));
    EXPECT_FALSE(connection.FindFirstFile(QStringLiteral("/in/out/new")));

    connection.DeleteFile(QStringLiteral("a #1%.tif"));
    EXPECT_FALSE(QFile::exists(server->UserFolder() + QStringLiteral("/in/out/new folder/a #1%.tif")));
    connection.SetCurrentDirectory(QStringLiteral("/"));
    EXPECT_EQ(connection.GetCurrentDirectory(), QStringLiteral("/"));
    EXPECT_TRUE(connection.FindFirstFile(QStringLiteral("in")));
}

TEST_F(FtpConnectionTest, AnonymousAccessHasItsOwnFolder)
{
    connection.Open(QStringLiteral("127.0.0.1"), server->Port(), {}, {}, {});
    connection.PutFile(LocalFile("anonymous"), QStringLiteral("a.txt"));
    EXPECT_EQ(Read(server->AnonymousFolder() + QStringLiteral("/a.txt")), QByteArray("anonymous"));
}

TEST_F(FtpConnectionTest, RefusalsRaiseTheServersReply)
{
    OpenAsUser();
    const struct
    {
        const char* name;
        std::function<void()> step;
        const char* reply;
    } cases[] = {
        {"change into a missing folder", [&] { connection.SetCurrentDirectory(QStringLiteral("missing")); }, "550"},
        {"delete a missing file", [&] { connection.DeleteFile(QStringLiteral("missing.tif")); }, "550"},
        {"create an existing folder",
         [&] {
             connection.CreateDirectory(QStringLiteral("twice"));
             connection.CreateDirectory(QStringLiteral("twice"));
         },
         "550"},
        {"upload into a missing folder", [&] { connection.PutFile(LocalFile("x"), QStringLiteral("/no/x")); }, "55"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.step();
            ADD_FAILURE() << "no failure";
        } catch (const CInternetException& failure) {
            EXPECT_TRUE(failure.GetMessage().startsWith(QLatin1String(c.reply))) << failure.GetMessage().toStdString();
        }
    }
    // The connection is still usable after the refusals, in the folder it was in.
    EXPECT_EQ(connection.GetCurrentDirectory(), QStringLiteral("/"));
    EXPECT_TRUE(connection.FindFirstFile(QStringLiteral("twice")));
}

TEST_F(FtpConnectionTest, AWrongPasswordFailsWithoutNamingIt)
{
    try {
        connection.Open(QStringLiteral("127.0.0.1"), server->Port(), {}, CFtpTestServer::UserName,
                        QStringLiteral("wrong-secret"));
        ADD_FAILURE() << "no failure";
    } catch (const CInternetException& failure) {
        EXPECT_TRUE(failure.GetMessage().startsWith(QLatin1String("530"))) << failure.GetMessage().toStdString();
        EXPECT_FALSE(failure.GetMessage().contains(QStringLiteral("wrong-secret")));
    }
}

TEST_F(FtpConnectionTest, AFailedUploadLeavesNoPartialFile)
{
    OpenAsUser();
    EXPECT_THROW(connection.PutFile(LocalFile(QByteArray(300000, 'y')), QStringLiteral("Broken.tif")),
                 CInternetException);
    EXPECT_FALSE(QFile::exists(server->UserFolder() + QStringLiteral("/Broken.tif")));
    connection.PutFile(LocalFile("after"), QStringLiteral("after.tif"));
    EXPECT_EQ(Read(server->UserFolder() + QStringLiteral("/after.tif")), QByteArray("after"));
}

TEST_F(FtpConnectionTest, NamesThatWouldCarryCommandsAreRefused)
{
    OpenAsUser();
    for (const QString& name : {QStringLiteral("a\r\nDELE x"), QStringLiteral("b\nRMD /"), QString(QChar(0))}) {
        EXPECT_THROW(connection.CreateDirectory(name), CInternetException);
        EXPECT_THROW(connection.PutFile(LocalFile("x"), name), CInternetException);
    }
    EXPECT_TRUE(QDir(server->UserFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(FtpConnectionTest, AServerThatIsNotThereFails)
{
    const quint16 port = server->Port();
    server.reset();
    EXPECT_THROW(connection.Open(QStringLiteral("127.0.0.1"), port, {}, {}, {}), CInternetException);
}

// A server that stops working is given up after the limits, with a text that names the server and what
// happened; one whose disk cannot take the file says so beyond its own terse reply.
TEST_F(FtpConnectionTest, AServerThatStopsWorkingIsGivenUpAndNamed)
{
    CFtpLimits limits;
    limits.ReplySeconds = 2;
    limits.LowSpeedSeconds = 2;
    connection.SetLimits(limits);
    // Larger than what the sockets' buffers take in before the server has to read.
    const QByteArray large(24 << 20, 'z');
    const QString server = QStringLiteral("ftp://127.0.0.1:%1").arg(this->server->Port());
    const struct
    {
        const char* name;
        QByteArray content;
        QString id;
        QStringList parameters;
    } cases[] = {
        {"Stall.tif", large, u"ERR_NET_FTP_STALLED"_s, {server, u"/Stall.tif"_s, u"2"_s}},
        {"Silent.tif", large, u"ERR_NET_FTP_NO_REPLY"_s, {server, u"STOR /Silent.tif"_s, u"2"_s}},
        {"Vanish.tif", large, u"ERR_NET_FTP_CLOSED"_s, {server, u"STOR /Vanish.tif"_s}},
        {"Broken.tif",
         "small",
         u"ERR_NET_FTP_NOT_STORED"_s,
         {server, u"/Broken.tif"_s, u"426 None; transfer aborted."_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenAsUser();
        try {
            connection.PutFile(LocalFile(c.content), QString::fromLatin1(c.name));
            ADD_FAILURE() << "no failure";
        } catch (const CInternetException& failure) {
            EXPECT_EQ(failure.GetMessage().toStdString(), Messages::Format(c.id, c.parameters).toStdString());
        }
    }
    // The server itself goes on serving.
    OpenAsUser();
    connection.PutFile(LocalFile("after"), QStringLiteral("after.tif"));
    EXPECT_EQ(Read(this->server->UserFolder() + QStringLiteral("/after.tif")), QByteArray("after"));
}
