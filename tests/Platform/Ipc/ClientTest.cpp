// The client's side against a real server process (the test peer).

#include "IpcTestSupport.h"

#include "Platform/Ipc/Endpoint.h"

#include "Platform/Objects/Exceptions.h"
#include "Support/RecordingWarningSink.h"

#include <QFile>
#include <gtest/gtest.h>

#include <thread>

using namespace IpcTest;
using TarnNet::IClientSideConnectionPrivate;
using TarnNet::TFrameKind;

namespace
{
// The client's side of a server object. It is empty because the tests make their calls by object
// number through the connection and need just something to register.
class CProxy : public IObject
{
};

class ClientTest : public CIpcTest
{
};
} // namespace

TEST_F(ClientTest, ConnectStartsTheServerOnceAndReportsTheConnectionBeforeReturning)
{
    auto first = MakeObject<CRecordingTarget>();
    CPtr<IClientSideConnectionPrivate> one = Connect(first.Get());
    ASSERT_TRUE(one);
    // The test has not run the event loop since Connect, so the notice must have been delivered
    // inside it.
    EXPECT_EQ(first->Names(), QStringList{QStringLiteral("established")});
    const int64_t pid = one->GetPeerProcessId();
    EXPECT_TRUE(IsProcessAlive(pid));
    EXPECT_FALSE(one->IsClosed());

    // A second client finds the running server instead of starting another.
    auto second = MakeObject<CRecordingTarget>();
    // The first connection is still held here. The peer ends when its last client has gone, so
    // dropping it earlier could lead to a new process with another number.
    CPtr<IClientSideConnectionPrivate> two = Connect(second.Get());
    ASSERT_TRUE(two);
    EXPECT_EQ(two->GetPeerProcessId(), pid);
    EXPECT_EQ(second->Names(), QStringList{QStringLiteral("established")});
}

TEST_F(ClientTest, AnErrorOfTheEstablishedNoticeEndsTheConnectionAndReachesTheCaller)
{
    // As a client whose first remote call fails while it connects.
    auto target = MakeObject<CRecordingTarget>();
    TarnNet::IConnection* seen = nullptr;
    // A counted reference that outlives the failed Connect, so the connection's state can still be
    // asked afterwards.
    CPtr<TarnNet::IConnection> keep;
    target->onEstablished = [&](TarnNet::IConnection* connection) {
        seen = connection;
        keep = connection;
        // The process number is noted in the callback because Connect throws and returns no
        // connection to ask for it.
        RememberPeer(connection->GetPeerProcessId());
        GenerateCheck(QStringLiteral("ERR_IPC_UNKNOWN_METHOD"));
    };
    EXPECT_EQ(CheckIdOf([&] { Connect(target.Get()); }), QStringLiteral("ERR_IPC_UNKNOWN_METHOD"));
    ASSERT_TRUE(seen);
    EXPECT_TRUE(keep->IsClosed());
    SpinBriefly();
    // A connection ended by the target's own error sends no lost notice, even after the event loop
    // has run.
    EXPECT_EQ(target->Names(), QStringList{QStringLiteral("established")});
}

TEST_F(ClientTest, NoReachableServerGivesNullAndALaterConnectTriesAgain)
{
    const struct
    {
        const char* name;
        QString commandLine;
    } cases[] = {
        {"no command line", QString()},
        {"missing program", QStringLiteral("\"%1\" x").arg(Path(QStringLiteral("no-such-program")))},
        {"program that ends at once", QStringLiteral("/bin/true")},
        {"program that never serves", QStringLiteral("/bin/sleep 2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = MakeObject<CRecordingTarget>();
        TarnNet::CConnectParameters parameters = Parameters();
        parameters.commandLine = c.commandLine;
        // The limit is shorter than the 2 seconds of the sleeping program, so that case ends by
        // the timeout while its process is still running.
        parameters.startTimeoutMs = 1000;
        EXPECT_FALSE(Connect(target.Get(), parameters));
        // A target hears nothing of a connection that was not made, neither an established nor a
        // lost notice.
        EXPECT_TRUE(target->events.isEmpty());
    }
    // Uses the unchanged parameters again, so the failed attempts must not have left a state that
    // blocks a later start.
    auto target = MakeObject<CRecordingTarget>();
    EXPECT_TRUE(Connect(target.Get()));
}

TEST_F(ClientTest, CallsReachObjectsByClassAndMethod)
{
    auto target = MakeObject<CRecordingTarget>();
    CPtr<IClientSideConnectionPrivate> connection = Connect(target.Get());
    ASSERT_TRUE(connection);
    CProxy proxyA, proxyB;
    const int64_t a = Construct(*connection, &proxyA);
    const int64_t b = Construct(*connection, &proxyB);
    // Object numbers are given out from 1 upwards; 0 is used for calls that address no object.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);

    // The whole memory file travels, whatever its position, and the result replaces it; a large one crosses
    // the sockets in many pieces.
    QByteArray large(900 * 1024, '\0');
    // The bytes vary with their position, starting 0, 221, so pieces that are lost or swapped on
    // the way would change the content.
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 7919) >> 3);
    // The length of the first payload is given because it begins with a zero byte, which would
    // otherwise end the string at once. The last one is empty and must come back empty.
    for (const QByteArray& payload :
         {QByteArray("\x00\x01 arguments travel unchanged \xff", 32), large, QByteArray()}) {
        CMemoryFile data(payload);
        // At the end of the file nothing is left to read, so sending from the current position
        // would lose the arguments.
        data.SeekToEnd();
        connection->Call(a, PeerClass, QStringLiteral("Echo(bytes)"), data);
        EXPECT_EQ(data.GetData(), payload);
        EXPECT_EQ(data.GetPosition(), 0);
    }

    // The count is asked through b, which is still there to answer after a has been destroyed.
    EXPECT_EQ(LiveObjects(*connection, b), 2);
    CMemoryFile empty;
    // The destructor is called by its signature like a method, and it returns no data.
    connection->Call(a, PeerClass, QStringLiteral("~Peer()"), empty);
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_EQ(LiveObjects(*connection, b), 1);

    // The destroyed object is gone on the server, though the proxy is still registered here.
    EXPECT_EQ(CheckIdOf([&] { CallWithInt(*connection, a, "Live()", 0); }), QStringLiteral("ERR_IPC_UNKNOWN_OBJECT"));
    // The proxies are declared after the connection and destroyed before it, so their
    // registrations are taken out while they still exist.
    connection->UnregisterObject(a);
    connection->UnregisterObject(b);
}

TEST_F(ClientTest, ObjectsBelongToTheirConnection)
{
    auto targetA = MakeObject<CRecordingTarget>();
    auto targetB = MakeObject<CRecordingTarget>();
    CPtr<IClientSideConnectionPrivate> a = Connect(targetA.Get());
    CPtr<IClientSideConnectionPrivate> b = Connect(targetB.Get());
    ASSERT_TRUE(a && b);
    CProxy proxyA, proxyB;
    const int64_t id = Construct(*a, &proxyA);
    // The same number means nothing on the other connection.
    b->RegisterObject(id, &proxyB);
    EXPECT_EQ(CheckIdOf([&] { CallWithInt(*b, id, "Live()", 0); }), QStringLiteral("ERR_IPC_UNKNOWN_OBJECT"));
    b->UnregisterObject(id);

    // The objects of a connection go with it.
    a->Close();
    const int64_t own = Construct(*b, &proxyB);
    // The server learns of the closing in its own time, so the count is asked repeatedly until the
    // object of the closed connection has gone and one is left.
    ASSERT_TRUE(SpinUntil([&] { return LiveObjects(*b, own) == 1; }));
    b->UnregisterObject(own);
}

TEST_F(ClientTest, ServerErrorsReachTheCallerAndKeepTheConnection)
{
    auto target = MakeObject<CRecordingTarget>();
    CPtr<IClientSideConnectionPrivate> connection = Connect(target.Get());
    ASSERT_TRUE(connection);
    CProxy proxy;
    const int64_t id = Construct(*connection, &proxy);
    CProxy stranger;
    // Number 99 is registered on the client alone, so the call is sent and the server has to
    // refuse it.
    connection->RegisterObject(99, &stranger);

    const struct
    {
        int64_t objectId;
        QString className;
        QString signature;
        int32_t argument;
        // A missing method names signature and class in its parameters, a missing object names
        // number and class. For ERR_IPC_REMOTE_FAILED the list stays empty because the loop checks
        // its parameters separately.
        QString expectedId;
        QStringList expectedParameters;
    } cases[] = {
        {id, PeerClass, QStringLiteral("Fail(int)"), 0, QStringLiteral("ERR_BAD_ARCHIVE"), {QStringLiteral("peer")}},
        {id, PeerClass, QStringLiteral("Fail(int)"), 1, QStringLiteral("ERR_IPC_REMOTE_FAILED"), {}},
        {id,
         PeerClass,
         QStringLiteral("Missing()"),
         0,
         QStringLiteral("ERR_IPC_UNKNOWN_METHOD"),
         {QStringLiteral("Missing()"), PeerClass}},
        {0,
         PeerClass,
         QStringLiteral("Live()"),
         0,
         QStringLiteral("ERR_IPC_UNKNOWN_METHOD"),
         {QStringLiteral("Live()"), PeerClass}},
        {0,
         QStringLiteral("Test::Nobody"),
         QStringLiteral("Nobody()"),
         0,
         QStringLiteral("ERR_IPC_UNKNOWN_METHOD"),
         {QStringLiteral("Nobody()"), QStringLiteral("Test::Nobody")}},
        {99,
         PeerClass,
         QStringLiteral("Live()"),
         0,
         QStringLiteral("ERR_IPC_UNKNOWN_OBJECT"),
         {QStringLiteral("99"), PeerClass}},
        {id,
         QStringLiteral("Test::Other"),
         QStringLiteral("Live()"),
         0,
         QStringLiteral("ERR_IPC_UNKNOWN_METHOD"),
         {QStringLiteral("Live()"), QStringLiteral("Test::Other")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signature.toStdString());
        QStringList parameters;
        const CUnicodeString messageId = CheckIdOf(
            [&] {
                CMemoryFile data(IntBytes(c.argument));
                connection->Call(c.objectId, c.className, c.signature, data);
            },
            &parameters);
        EXPECT_EQ(messageId, c.expectedId);
        // The second parameter is a description containing the name of the server's source file.
        // It is searched for that name and not compared as a whole.
        if (c.expectedId == QStringLiteral("ERR_IPC_REMOTE_FAILED")) {
            ASSERT_EQ(parameters.size(), 2);
            EXPECT_EQ(parameters[0], QStringLiteral("Fail(int)"));
            EXPECT_TRUE(parameters[1].contains(QStringLiteral("TestPeer.cpp"))) << parameters[1].toStdString();
        } else {
            EXPECT_EQ(parameters, c.expectedParameters);
        }
    }
    // Errors raised by a call leave the connection open, and the object made before them still
    // answers.
    EXPECT_FALSE(connection->IsClosed());
    EXPECT_EQ(LiveObjects(*connection, id), 1);
    EXPECT_EQ(target->Names(), QStringList{QStringLiteral("established")});
}

TEST_F(ClientTest, MisuseOfTheConnectionIsAnInternalError)
{
    auto target = MakeObject<CRecordingTarget>();
    CPtr<IClientSideConnectionPrivate> connection = Connect(target.Get());
    ASSERT_TRUE(connection);
    CProxy proxy;
    CMemoryFile data;
    // Wrong use by the client itself is a CInternalError, unlike the CCheckException that carries
    // a message id for failures at run time.
    EXPECT_THROW(connection->Call(5, PeerClass, QStringLiteral("Live()"), data), CInternalError);
    connection->RegisterObject(5, &proxy);
    // A number holds one object at a time. A second registration is refused even for the same
    // proxy, and so is removing a number twice.
    EXPECT_THROW(connection->RegisterObject(5, &proxy), CInternalError);
    connection->UnregisterObject(5);
    EXPECT_THROW(connection->UnregisterObject(5), CInternalError);
    EXPECT_THROW(connection->Call(0, PeerClass, QString(), data), CInternalError);
}

TEST_F(ClientTest, ACallThatTimesOutLeavesTheConnectionUsable)
{
    auto target = MakeObject<CRecordingTarget>();
    // The limit for a call is 300 while the server sleeps for 1500, so the call below must run out
    // of time.
    CPtr<IClientSideConnectionPrivate> connection = Connect(target.Get(), Parameters(300));
    ASSERT_TRUE(connection);
    CProxy proxy;
    const int64_t id = Construct(*connection, &proxy);
    EXPECT_EQ(CheckIdOf([&] { CallWithInt(*connection, id, "Sleep(int)", 1500); }),
              QStringLiteral("ERR_IPC_CALL_TIMEOUT"));
    EXPECT_FALSE(connection->IsClosed());

    // While the server still sleeps the next calls time out too; the first one answered gets its own
    // answer, never the late one of an earlier call.
    bool answered = false;
    // Twenty attempts of 300 each allow 6000, well over the roughly 1200 of sleep that remain
    // after the first timeout.
    for (int attempt = 0; attempt < 20 && !answered; ++attempt) {
        // Each attempt sends its own number, so a late answer to an earlier one would show up as
        // different data.
        const QByteArray mine = QByteArray("attempt ") + QByteArray::number(attempt);
        CMemoryFile data(mine);
        try {
            connection->Call(id, PeerClass, QStringLiteral("Echo(bytes)"), data);
            EXPECT_EQ(data.GetData(), mine);
            answered = true;
        } catch (const CCheckException& e) {
            EXPECT_EQ(e.MessageId(), QStringLiteral("ERR_IPC_CALL_TIMEOUT"));
        }
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(target->Names(), QStringList{QStringLiteral("established")});
    connection->UnregisterObject(id);
}

TEST_F(ClientTest, NotificationsArriveInOrderOnTheConnectingThreadAfterTheCall)
{
    auto target = MakeObject<CRecordingTarget>();
    CPtr<IClientSideConnectionPrivate> connection = Connect(target.Get());
    ASSERT_TRUE(connection);
    CProxy proxy;
    const int64_t id = Construct(*connection, &proxy);
    // Passing the target marks the events that arrive during this call as inCall, which the loop
    // at the end looks at.
    CallWithInt(*connection, id, "Notify(int)", 5, target.Get());
    EXPECT_EQ(target->Names(), QStringList{QStringLiteral("established")}); // none inside the call

    // Six events are the established notice and five ticks.
    ASSERT_TRUE(SpinUntil([&] { return target->events.size() == 6; }));
    // Runs the loop a little longer so that a surplus or repeated notification would still be
    // recorded.
    SpinBriefly();
    const QStringList expected{QStringLiteral("established"), QStringLiteral("Tick 1"), QStringLiteral("Tick 2"),
                               QStringLiteral("Tick 3"),      QStringLiteral("Tick 4"), QStringLiteral("Tick 5")};
    EXPECT_EQ(target->Names(), expected);
    for (const auto& event : target->events) {
        EXPECT_TRUE(event.onMainThread) << event.what.toStdString();
        EXPECT_FALSE(event.inCall) << event.what.toStdString();
    }
    connection->UnregisterObject(id);
}

TEST_F(ClientTest, KillingTheServerGivesOneLostNoticeAndAFreshConnectStartsItAgain)
{
    auto target = MakeObject<CRecordingTarget>();
    CPtr<IClientSideConnectionPrivate> connection = Connect(target.Get());
    ASSERT_TRUE(connection);
    const int64_t pid = connection->GetPeerProcessId();
    // The notice arrives from the event loop, which the target's error must not reach.
    RecordingWarningSink warnings;
    target->onLost = [](TarnNet::IConnection*) { GenerateCheck(QStringLiteral("ERR_IPC_CONNECTION_CLOSED")); };
    // SIGKILL cannot be caught, so the server has no chance to close the connection in an orderly
    // way.
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);

    ASSERT_TRUE(SpinUntil([&] { return target->Count(QStringLiteral("lost")) > 0; }));
    SpinBriefly();
    EXPECT_EQ(target->Names(), (QStringList{QStringLiteral("established"), QStringLiteral("lost")}));
    // One warning for the one failing notice: the error is reported once and does not cause
    // another notice.
    EXPECT_EQ(warnings.warnings.size(), 1);
    EXPECT_TRUE(target->events.last().onMainThread);
    EXPECT_TRUE(connection->IsClosed());
    CMemoryFile data;
    // A call begun after the loss was reported gets ERR_IPC_CONNECTION_CLOSED. A call that finds
    // the loss itself gets ERR_IPC_CONNECTION_LOST, as the next test shows.
    EXPECT_EQ(CheckIdOf([&] { connection->Call(0, PeerClass, QStringLiteral("Peer()"), data); }),
              QStringLiteral("ERR_IPC_CONNECTION_CLOSED"));

    auto again = MakeObject<CRecordingTarget>();
    CPtr<IClientSideConnectionPrivate> next = Connect(again.Get());
    ASSERT_TRUE(next);
    EXPECT_NE(next->GetPeerProcessId(), pid);
    CProxy proxy;
    // The new server process starts numbering its objects at 1 again.
    EXPECT_EQ(Construct(*next, &proxy), 1);
    next->UnregisterObject(1);
}

TEST_F(ClientTest, ALossFoundByACallIsReportedInsideItAfterTheNotificationsBeforeIt)
{
    // As a client whose only reference to the connection is dropped by its loss notice.
    auto target = MakeObject<CRecordingTarget>();
    // Goes to the client directly and keeps the result in held, so that held can be the single
    // reference the test needs.
    CPtr<TarnNet::IConnection> held = TarnNet::CreateTarnNetClient()->Connect(Parameters(), target.Get());
    ASSERT_TRUE(held);
    RememberPeer(held->GetPeerProcessId());
    // A plain pointer on purpose: another CPtr would keep the connection alive and the test would
    // no longer drop its last reference.
    auto* connection = dynamic_cast<IClientSideConnectionPrivate*>(held.Get());
    ASSERT_TRUE(connection);
    CProxy proxy;
    const int64_t id = Construct(*connection, &proxy);
    // Runs while Call is still working on the connection and gives up the test's reference, so
    // Call must be able to finish and throw after that.
    target->onLost = [&](TarnNet::IConnection*) { held.Release(); };

    // The peer sends three notifications before it ends. They must be delivered first, then the
    // lost notice, and only then does the error reach the caller.
    EXPECT_EQ(CheckIdOf([&] { CallWithInt(*connection, id, "Exit(int)", 3, target.Get()); }),
              QStringLiteral("ERR_IPC_CONNECTION_LOST"));
    const QStringList expected{QStringLiteral("established"), QStringLiteral("Tick 1"), QStringLiteral("Tick 2"),
                               QStringLiteral("Tick 3"), QStringLiteral("lost")};
    EXPECT_EQ(target->Names(), expected);
    // Starts at 1 because the established notice came from Connect, before the call.
    for (qsizetype i = 1; i < target->events.size(); ++i)
        EXPECT_TRUE(target->events[i].inCall) << target->events[i].what.toStdString();
    EXPECT_FALSE(held);
}

TEST_F(ClientTest, CloseEndsTheConnectionWithoutALostNotice)
{
    auto target = MakeObject<CRecordingTarget>();
    CPtr<IClientSideConnectionPrivate> connection = Connect(target.Get());
    ASSERT_TRUE(connection);
    const int64_t pid = connection->GetPeerProcessId();
    connection->Close();
    // Closing twice is allowed, and the second time has no effect.
    connection->Close();
    EXPECT_TRUE(connection->IsClosed());
    // The peer ends once its last client has gone; by then any notice would have come.
    ASSERT_TRUE(SpinUntil([&] { return !IsProcessAlive(pid); }));
    SpinBriefly();
    EXPECT_EQ(target->Names(), QStringList{QStringLiteral("established")});
    CMemoryFile data;
    EXPECT_EQ(CheckIdOf([&] { connection->Call(0, PeerClass, QStringLiteral("Peer()"), data); }),
              QStringLiteral("ERR_IPC_CONNECTION_CLOSED"));
}

TEST_F(ClientTest, AServerThatBreaksTheProtocolLosesTheConnection)
{
    const QByteArray hello = Frame(TFrameKind::Hello, 0);
    QByteArray huge = Frame(TFrameKind::Reply, 1);
    // Overwrites the four bytes at offset 12, the frame's length, with all bits set. The client
    // must reject the frame by this number without waiting for so many bytes.
    huge.replace(12, 4, QByteArray("\xff\xff\xff\xff", 4));
    const struct
    {
        const char* name;
        QByteArray greeting; // the answer to the client's greeting
        // When this is empty the greeting itself is the fault, and Connect must return null
        // without a notice. Otherwise the greeting is right and the first call fails.
        QByteArray answer;   // the answer to its first call
    } cases[] = {
        {"greeting not in our protocol", QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n"), {}},
        {"greeting with a payload", Frame(TFrameKind::Hello, 0, "x"), {}},
        {"a call instead of a greeting", Frame(TFrameKind::Call, 1), {}},
        {"answer not in our protocol", hello, QByteArray("garbage that is long enough")},
        {"answer with a length over the bound", hello, huge},
        {"a call to the client", hello, Frame(TFrameKind::Call, 1)},
        {"a second greeting", hello, hello},
        {"a broken failure", hello, Frame(TFrameKind::Failure, 1, QByteArray("\x07", 1))},
        {"a broken notification", hello, Frame(TFrameKind::Notification, 0, QByteArray("\x00", 1))},
    };
    const QString path = TarnNet::GetEndpointPath(Endpoint);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The socket file of the case before would make binding to the same path fail.
        QFile::remove(path);
        CRawSocket listener;
        ASSERT_TRUE(listener.Listen(path));
        // The server's side needs its own thread because Connect and Call block this one until
        // they have an answer.
        std::thread server([&] {
            CRawSocket socket(::accept4(listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC));
            // Waits for the client's greeting before answering, as a real server would.
            socket.ReadFrame();
            socket.Write(c.greeting);
            if (!c.answer.isEmpty()) {
                socket.ReadFrame();
                socket.Write(c.answer);
            }
            // Holds the socket open until the client closes it, so the client fails over the
            // content it was sent and not over a hang-up.
            socket.WaitClosed();
        });

        auto target = MakeObject<CRecordingTarget>();
        TarnNet::CConnectParameters parameters = Parameters(5000);
        // Without a command line the client cannot start the real peer and has to use the listener
        // above.
        parameters.commandLine.clear();
        CPtr<IClientSideConnectionPrivate> connection = Connect(target.Get(), parameters);
        if (c.answer.isEmpty()) {
            EXPECT_FALSE(connection);
            EXPECT_TRUE(target->events.isEmpty());
        } else if (connection) {
            CMemoryFile data;
            // Set by hand because the call goes to the connection directly; it lets the test see
            // that the lost notice came inside the call.
            target->inCall = true;
            EXPECT_EQ(CheckIdOf([&] { connection->Call(0, PeerClass, QStringLiteral("Peer()"), data); }),
                      QStringLiteral("ERR_IPC_BAD_MESSAGE"));
            target->inCall = false;
            EXPECT_TRUE(connection->IsClosed());
            EXPECT_EQ(target->Names(), (QStringList{QStringLiteral("established"), QStringLiteral("lost")}));
            EXPECT_TRUE(target->events.last().inCall);
        } else {
            // Not a fatal assertion, since returning here would skip the join below, and
            // destroying a thread that was not joined ends the program.
            ADD_FAILURE() << "no connection";
        }
        // The thread uses the listener and the case by reference, so it must finish before this
        // round of the loop ends.
        server.join();
    }
}
