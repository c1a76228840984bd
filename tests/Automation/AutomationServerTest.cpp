#include "Automation/AutomationServer.h"

#include "Automation/AutomationShell.h"
#include "Automation/PellaryAutoObj.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"

#include "Support/PrivateSessionBus.h"
#include "Support/TempHomeTest.h"
#include "Support/TestFiles.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
class CFakeShell : public IAutomationShell
{
public:
    void BringToFront() override { calls.append(QStringLiteral("front")); }
    bool ScanWithScanner(const CUnicodeString& name) override
    {
        calls.append(QStringLiteral("scan ") + name);
        return answer();
    }
    void ReportScanFailure(const CUnicodeString& text) override { calls.append(QStringLiteral("report ") + text); }

    QStringList calls;
    std::function<bool()> answer = [] { return true; };
};

using AutomationServerTest = TempHomeTest;

// A call of the scan method with the name, as other programs make it.
QDBusMessage ScanCall(const QString& name)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(AutomationServer::ServiceName, AutomationServer::ObjectPath,
                                       AutomationServer::InterfaceName, QStringLiteral("ScanWithScanner"));
    call << name;
    return call;
}

// A bus of the test's own with the automation server of a fake shell registered on it, and a client's
// connection to call it; the server and both connections go with it.
class CServedBus
{
public:
    ~CServedBus()
    {
        server.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("automation-server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("automation-client"));
    }

    void Start()
    {
        address = m_bus.Start();
        ASSERT_FALSE(address.isEmpty());
        QDBusConnection serverBus = QDBusConnection::connectToBus(address, QStringLiteral("automation-server"));
        client = QDBusConnection::connectToBus(address, QStringLiteral("automation-client"));
        ASSERT_TRUE(serverBus.isConnected());
        server = std::make_unique<CAutomationServer>(shell);
        CUnicodeString reason;
        ASSERT_TRUE(server->Register(serverBus, reason)) << qPrintable(reason);
    }

private:
    CPrivateSessionBus m_bus;

public:
    CFakeShell shell;
    QString address;
    QDBusConnection client{QString()};
    std::unique_ptr<CAutomationServer> server;
};
} // namespace

// The bus runs the program named on the Exec line, reading it with the shell's quoting.
TEST(ActivationFileTest, ExecLineQuotesThePathWhenNeeded)
{
    const struct
    {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/pellary", "/usr/bin/pellary"},
        {"/opt/my apps/pellary", "'/opt/my apps/pellary'"},
        {"/opt/o'brien/pellary", "'/opt/o'\\''brien/pellary'"},
        {"/opt/$HOME/pellary", "'/opt/$HOME/pellary'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutomationServer::GetActivationFileText(QString::fromUtf8(c.path)),
                  QStringLiteral("[D-BUS Service]\nName=com.quorv.Pellary\nExec=") + QString::fromUtf8(c.exec) + u'\n')
            << c.path;
}

// Install writes the activation file below the user's data folder, replacing an older one; Deinstall
// removes it, and does nothing when there is none.
TEST_F(AutomationServerTest, InstallWritesAndDeinstallRemovesTheActivationFile)
{
    const QString path = Path(QStringLiteral("data/dbus-1/services/com.quorv.Pellary.service"));
    EXPECT_EQ(AutomationServer::GetActivationFilePath(), path);
    AutomationServer::Deinstall();
    EXPECT_FALSE(QFile::exists(path));
    AutomationServer::Install(QStringLiteral("/old/pellary"));
    AutomationServer::Install(QStringLiteral("/new/pellary"));
    EXPECT_EQ(QString::fromUtf8(ReadFile(path)),
              AutomationServer::GetActivationFileText(QStringLiteral("/new/pellary")));
    AutomationServer::Deinstall();
    EXPECT_FALSE(QFile::exists(path));
}

// Over a real bus: the call brings the main window forward and scans; what the scan entry answers is the
// call's result, and a failure escaping it becomes an error reply with its text.
TEST_F(AutomationServerTest, ScanWithScannerOverTheBus)
{
    CServedBus bus;
    ASSERT_NO_FATAL_FAILURE(bus.Start());
    CFakeShell& shell = bus.shell;
    QDBusConnection& clientBus = bus.client;
    {
        // One automation object per process.
        EXPECT_THROW(CPellaryAutoObj second(shell), CInternalError);

        const auto call = [&](const QString& name) {
            return clientBus.call(ScanCall(name), QDBus::BlockWithGui, 60000);
        };
        const struct
        {
            const char* name;
            std::function<bool()> answer;
            QDBusMessage::MessageType type;
            QVariant result;
        } cases[] = {
            {"scanned", [] { return true; }, QDBusMessage::ReplyMessage, true},
            {"nothing scanned", [] { return false; }, QDBusMessage::ReplyMessage, false},
            {"failed",
             []() -> bool { GenerateCheck(QStringLiteral("ERR_PY_INVALID_ACTIVE_SCANNER")); },
             QDBusMessage::ErrorMessage,
             {}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            shell.calls.clear();
            shell.answer = c.answer;
            const QDBusMessage reply = call(QStringLiteral("Scanner One"));
            ASSERT_EQ(reply.type(), c.type) << qPrintable(reply.errorMessage());
            QStringList calls{"front", "scan Scanner One"};
            if (c.type == QDBusMessage::ReplyMessage) {
                EXPECT_EQ(reply.arguments().value(0), c.result);
            } else {
                EXPECT_EQ(reply.errorMessage(), Messages::Text(QStringLiteral("ERR_PY_INVALID_ACTIVE_SCANNER")));
                // The operator is told too.
                calls.append("report " + reply.errorMessage());
            }
            EXPECT_EQ(shell.calls, calls);
        }

        // A name longer than any scanner's is refused with the reason; the main window scans nothing and
        // only tells the operator.
        for (const qsizetype length :
             {CPellaryAutoObj::MaxScannerNameLength, CPellaryAutoObj::MaxScannerNameLength + 1}) {
            shell.calls.clear();
            shell.answer = [] { return true; };
            const QString name(length, u'x');
            const QDBusMessage reply = call(name);
            if (length <= CPellaryAutoObj::MaxScannerNameLength) {
                EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
                EXPECT_EQ(shell.calls, (QStringList{"front", "scan " + name}));
                continue;
            }
            ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
            EXPECT_EQ(reply.errorMessage(), Messages::Format(QStringLiteral("ERR_PY_AUTOMATION_NAME_TOO_LONG"),
                                                             {QString::number(CPellaryAutoObj::MaxScannerNameLength)}));
            EXPECT_EQ(shell.calls, QStringList{"report " + reply.errorMessage()});
        }
        shell.calls = QStringList{"front", "scan Scanner One"};

        // Only one process owns the name.
        QDBusConnection otherBus = QDBusConnection::connectToBus(bus.address, QStringLiteral("automation-other"));
        EXPECT_FALSE(otherBus.registerService(AutomationServer::ServiceName));
        QDBusConnection::disconnectFromBus(QStringLiteral("automation-other"));

        bus.server->Revoke();
        EXPECT_EQ(call(QStringLiteral("x")).type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(shell.calls, (QStringList{"front", "scan Scanner One"}));
    }
}

// A refused call whose name fills more than the bus library holds of unreleased calls (63 MB) leaves the
// service answering: a burst of calls after it is answered in full.
TEST_F(AutomationServerTest, AfterAHugeRefusedCallTheNextCallsAreAnswered)
{
    CServedBus bus;
    ASSERT_NO_FATAL_FAILURE(bus.Start());
    CFakeShell& shell = bus.shell;
    QDBusConnection& clientBus = bus.client;
    {
        const QDBusMessage refused = clientBus.call(ScanCall(QString(64 << 20, u'x')), QDBus::BlockWithGui, 600000);
        ASSERT_EQ(refused.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(refused.errorMessage(), Messages::Format(QStringLiteral("ERR_PY_AUTOMATION_NAME_TOO_LONG"),
                                                           {QString::number(CPellaryAutoObj::MaxScannerNameLength)}));
        EXPECT_EQ(shell.calls, QStringList{"report " + refused.errorMessage()});
        shell.calls.clear();

        constexpr int burstSize = 100;
        QList<QDBusPendingCall> burst;
        QEventLoop loop;
        int pending = burstSize;
        for (int i = 0; i < burstSize; ++i) {
            burst.append(clientBus.asyncCall(ScanCall(QStringLiteral("Scanner One")), 120000));
            auto* watcher = new QDBusPendingCallWatcher(burst.last(), &loop);
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &loop, [&] {
                if (--pending == 0)
                    loop.quit();
            });
        }
        // A generous bound: answered, the burst takes a fraction of a second.
        QTimer::singleShot(std::chrono::minutes(2), &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_EQ(pending, 0);
        for (const QDBusPendingCall& call : burst) {
            ASSERT_EQ(call.reply().type(), QDBusMessage::ReplyMessage) << qPrintable(call.reply().errorMessage());
            EXPECT_EQ(call.reply().arguments().value(0), QVariant(true));
        }
        EXPECT_EQ(shell.calls.size(), 2 * burstSize);
    }
}
