// The serving side in this process, met by plain sockets played from other threads or processes.

#include "IpcTestSupport.h"

#include "Platform/Ipc/Endpoint.h"
#include "Platform/Ipc/Server.h"
#include "Platform/Ipc/ServerConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>

using namespace IpcTest;
using namespace TarnNet;

namespace
{
// Checks the server at the level of bytes: raw sockets send hand-built frames and compare what
// comes back. The fixture registers a mirror class, counts connections opened and closed, and
// listens before each test. The server lives on the test's own thread and answers only while that
// thread spins, so blocking socket reads happen on another thread or in a forked child. The tests
// cover ownership of an endpoint, breaches of the protocol, who receives notifications, and which
// user may connect.
const CUnicodeString EchoClass = QStringLiteral("Test::Mirror");

class ServerTest : public CIpcTest
{
protected:
    void SetUp() override
    {
        CIpcTest::SetUp();
        m_server.RegisterClass(EchoClass, [](CServerCall&) { return CPtr<IObject>(MakeObject<IObjectHolder>()); });
        m_server.RegisterMethod(EchoClass, QStringLiteral("Echo()"), [](CServerCall& call) {
            const QByteArray& bytes = call.arguments.GetData();
            call.result.Write(bytes.constData(), bytes.size());
        });
        // Set before Listen, so that no connection can open uncounted.
        m_server.SetConnectionHandlers([this](CServerConnection&) { ++m_opened; },
                                       [this](CServerConnection&) { ++m_closed; });
        ASSERT_TRUE(m_server.Listen(Endpoint));
    }
    void TearDown() override
    {
        // Closed while the fixture, which the handlers capture, still exists.
        m_server.Close();
        CIpcTest::TearDown();
    }

    // Runs the client on another thread while this one serves.
    void RunClient(const std::function<void(CRawSocket& socket)>& client)
    {
        std::atomic<bool> done = false;
        std::thread thread([&] {
            CRawSocket socket;
            if (socket.Connect(GetEndpointPath(Endpoint)))
                client(socket);
            else
                ADD_FAILURE() << "no connection";
            // Set after a failed connection too, and after a failed ASSERT in the client, which
            // returns only from the client's own function; the spinning thread then need not wait
            // out its bound.
            done = true;
        });
        // EXPECT and not ASSERT: returning before the join would destroy a joinable std::thread,
        // which terminates the program.
        EXPECT_TRUE(SpinUntil([&] { return done.load(); }));
        thread.join();
        // The client's socket closes only as its thread ends, after done is set; this gives the
        // server time to notice before a test reads the counters.
        SpinBriefly();
    }

    // Has no state: the mirror class needs an object that calls can name by id, while Echo()
    // answers from the call alone.
    struct IObjectHolder : IObject
    {
    };

    CServer m_server;
    int m_opened = 0;
    int m_closed = 0;
};

// A call on object id 0 with the signature "Mirror()", the last part of the class name, constructs
// an object; its reply carries the id that later calls pass here. The number comes back in the
// reply.
QByteArray CallFrame(uint32_t number, int64_t objectId, const QString& signature, const QByteArray& arguments = {})
{
    return Frame(TFrameKind::Call, number, EncodeCall(CCallMessage{objectId, EchoClass, signature, arguments}));
}

TFrameKind KindOf(const QByteArray& frame)
{
    // The kind is the little-endian 16-bit value at offset 6, so the frame must have at least
    // eight bytes.
    return TFrameKind(qFromLittleEndian<uint16_t>(frame.constData() + 6));
}
} // namespace

TEST_F(ServerTest, OneServerServesAnEndpointAndAStaleSocketIsReplaced)
{
    CServer second;
    EXPECT_FALSE(second.Listen(Endpoint));
    EXPECT_FALSE(second.IsListening());
    m_server.Close();
    EXPECT_TRUE(second.Listen(Endpoint));
    second.Close();

    // A server that died left its socket file behind.
    {
        // The raw listener closes at the end of the block but leaves its file, as the check below
        // confirms.
        CRawSocket stale;
        ASSERT_TRUE(stale.Listen(GetEndpointPath(Endpoint)));
    }
    ASSERT_TRUE(QFile::exists(GetEndpointPath(Endpoint)));
    ASSERT_TRUE(m_server.Listen(Endpoint));
    RunClient([](CRawSocket& socket) {
        ASSERT_TRUE(socket.Write(Frame(TFrameKind::Hello, 0)));
        EXPECT_EQ(socket.ReadFrame(), Frame(TFrameKind::Hello, 0));
    });
}

TEST_F(ServerTest, AClientThatBreaksTheProtocolIsDisconnectedAndOthersAreStillServed)
{
    const QByteArray hello = Frame(TFrameKind::Hello, 0);
    QByteArray newer = hello;
    newer[4] = 2;
    QByteArray huge = hello;
    // Makes the length field 4294967295 with no payload behind it, so the server has to refuse on
    // the header alone.
    huge.replace(12, 4, QByteArray("\xff\xff\xff\xff", 4));
    const struct
    {
        const char* name;
        QByteArray bytes;
        // Whether the bytes begin with a valid greeting, which the server answers before it cuts
        // the connection.
        bool greeted;
    } cases[] = {
        {"not our protocol", QByteArray("GET / HTTP/1.1\r\n\r\n"), false},
        {"a call before the greeting", CallFrame(1, 0, QStringLiteral("Echo()")), false},
        {"a greeting with a payload", Frame(TFrameKind::Hello, 0, "x"), false},
        {"another version", hello + newer, true},
        {"a length over the bound", hello + huge, true},
        {"a second greeting", hello + hello, true},
        {"a reply from the client", hello + Frame(TFrameKind::Reply, 1), true},
        {"a call with a broken payload", hello + Frame(TFrameKind::Call, 1, QByteArray("\x01", 1)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunClient([&](CRawSocket& socket) {
            ASSERT_TRUE(socket.Write(c.bytes));
            if (c.greeted) {
                EXPECT_EQ(socket.ReadFrame(), hello);
            }
            EXPECT_TRUE(socket.WaitClosed());
        });
    }
    EXPECT_TRUE(m_server.GetConnections().isEmpty());
    // Five of the eight cases greet properly; the other three are cut off without either handler
    // running.
    EXPECT_EQ(m_opened, 5);
    EXPECT_EQ(m_closed, 5);

    RunClient([&](CRawSocket& socket) {
        // Greeting and call go in one write, so the server must separate frames that arrive
        // together.
        ASSERT_TRUE(socket.Write(hello + CallFrame(1, 0, QStringLiteral("Mirror()"))));
        EXPECT_EQ(socket.ReadFrame(), hello);
        const QByteArray constructed = socket.ReadFrame();
        ASSERT_EQ(KindOf(constructed), TFrameKind::Reply);
        CMemoryFile id(constructed.mid(HeaderSize));
        // The first object constructed gets id 1, which the next call names; that call is number
        // 2, and so is its reply.
        EXPECT_EQ(ReadInt64(id), 1);
        ASSERT_TRUE(socket.Write(CallFrame(2, 1, QStringLiteral("Echo()"), "ping")));
        EXPECT_EQ(socket.ReadFrame(), Frame(TFrameKind::Reply, 2, "ping"));
    });
}

TEST_F(ServerTest, NotificationsGoToClientsThatHaveGreeted)
{
    // 1 once the greeting is answered, 2 once the notification is read. The received bytes need no
    // lock, as this thread reads them only after the join.
    std::atomic<int> stage = 0;
    QByteArray received;
    std::thread greeted([&] {
        CRawSocket socket;
        ASSERT_TRUE(socket.Connect(GetEndpointPath(Endpoint)));
        socket.Write(Frame(TFrameKind::Hello, 0));
        socket.ReadFrame();
        stage = 1;
        received = socket.ReadFrame();
        stage = 2;
    });
    CRawSocket silent;
    ASSERT_TRUE(silent.Connect(GetEndpointPath(Endpoint)));
    // Two sockets are connected, but only the one that greeted is listed.
    ASSERT_TRUE(SpinUntil([&] { return stage == 1 && m_server.GetConnections().size() == 1; }));

    m_server.NotifyAll(QStringLiteral("Tick"), IntBytes(7));
    ASSERT_TRUE(SpinUntil([&] { return stage == 2; }));
    greeted.join();
    ASSERT_EQ(KindOf(received), TFrameKind::Notification);
    const CNotificationMessage notification = DecodeNotification(received.mid(HeaderSize));
    EXPECT_EQ(notification.name, QStringLiteral("Tick"));
    EXPECT_EQ(notification.arguments, IntBytes(7));

    // The silent connection heard nothing: its first bytes are the answer to its own greeting.
    ASSERT_TRUE(silent.Write(Frame(TFrameKind::Hello, 0)));
    std::atomic<bool> done = false;
    QByteArray first;
    // The read blocks, so it needs its own thread while this one serves the greeting.
    std::thread reader([&] {
        first = silent.ReadFrame();
        done = true;
    });
    EXPECT_TRUE(SpinUntil([&] { return done.load(); }));
    reader.join();
    EXPECT_EQ(first, Frame(TFrameKind::Hello, 0));
}

TEST_F(ServerTest, AProcessOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can connect as another user";
    const QByteArray path = QFile::encodeName(GetEndpointPath(Endpoint));
    const QByteArray hello = Frame(TFrameKind::Hello, 0);
    // Built before the fork, since the child must not allocate: another thread may have held the
    // allocator's lock when the process was copied.
    const sockaddr_un address = CRawSocket::Address(QFile::decodeName(path));

    // The second case is the control: it shows that the child's way of connecting works and that
    // the user alone makes the difference.
    const struct
    {
        const char* name;
        bool foreign;
        int expectedExit; // 0 refused, 1 answered
    } cases[] = {{"another user", true, 0}, {"the same user", false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Only system calls from here: this is a copy of a threaded process.
            if (c.foreign) {
                // Another user's identity, keeping the right to pass the private folder so that only the
                // server's own check stands in the way.
                if (::setegid(65534) != 0 || ::seteuid(65534) != 0)
                    ::_exit(10);
                // Leaving effective user 0 clears the effective capabilities but keeps the
                // permitted ones, so they can be raised again. The group had to change first,
                // while the process still had the right to do so.
                __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
                __user_cap_data_struct data[2]{};
                if (::syscall(SYS_capget, &header, data) != 0)
                    ::_exit(11);
                // Both capabilities have numbers below 32 (1 and 2, giving the mask 6), so they
                // belong in the first of the two words.
                data[0].effective |= (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
                if (::syscall(SYS_capset, &header, data) != 0)
                    ::_exit(12);
            }
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                ::_exit(13);
            // MSG_NOSIGNAL turns a closed connection into an error; a SIGPIPE would kill the child
            // and leave no exit code to judge.
            if (::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) != hello.size())
                ::_exit(0); // already cut off
            char answer[HeaderSize];
            ssize_t got = 0;
            // A stream may deliver the header in pieces; an end or error before it is whole counts
            // as refused.
            while (got < HeaderSize) {
                const ssize_t n = ::recv(fd, answer + got, size_t(HeaderSize - got), 0);
                if (n <= 0)
                    ::_exit(0);
                got += n;
            }
            ::_exit(1);
        }
        int status = -1;
        // Polls without blocking, because the child gets its answer only while this thread serves.
        ASSERT_TRUE(SpinUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
        ASSERT_TRUE(WIFEXITED(status));
        // Codes from 10 up mean the child never got as far as sending its greeting, so the case
        // says nothing about the server.
        if (WEXITSTATUS(status) >= 10)
            GTEST_SKIP() << "could not act as another user here: " << WEXITSTATUS(status);
        EXPECT_EQ(WEXITSTATUS(status), c.expectedExit);
        SpinBriefly();
    }
    // Only the same user's child reached the opened handler.
    EXPECT_EQ(m_opened, 1);
}
