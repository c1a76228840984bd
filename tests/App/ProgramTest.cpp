#include "Automation/AutomationServer.h"
#include "Platform/Objects/Messages.h"
#include "Services/Process/TerminationSignals.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/BatchTypes/BatchTypeScript.h"
#include "Workspace/BatchTypes/BatchTypes.h"

#include "Frame/FrameTestSupport.h"
#include "Support/PrivateSessionBus.h"
#include "Support/SaneTestDevice.h"
#include "Support/SavedWorkspace.h"
#include "Support/SmallScanSettings.h"
#include "Support/TestChildren.h"
#include "Support/WithoutPermissionOverride.h"
#include "Workspace/FakeBatchTypesHost.h"
#include "Workspace/PageAnalysisTestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

// The workstation as other programs and the operator meet it: the real program, on a session bus of the
// test's own, scanning from SANE's test device.
namespace
{
// The home of ProgramsStartedByATestEndWithIt, given to the second test program it starts.
constexpr char ChildHome[] = "PELLARY_TEST_CHILDREN_HOME";

class ProgramTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("SANE_CONFIG_DIR"), QStringLiteral(PELLARY_FIXTURES_DIR "/sane"));
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The background helper is not started here; the test device scans a one-inch grey square.
        CSetup<bool>(QStringLiteral("Shell/Frames"), QStringLiteral("RunBackgroundTasks"), true).Set(false);
        WriteSmallScanSettings(SaneTestDevice::DeviceName);
    }

    void TearDown() override
    {
        if (m_programId > 0)
            ::kill(pid_t(m_programId), SIGTERM);
        FrameTest::TearDown();
    }

    // Runs the program to its end with the arguments; its exit code.
    int Run(const QStringList& arguments)
    {
        QProcess program;
        program.setProcessEnvironment(m_environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        EndWithTheTest(program);
        program.start(QStringLiteral(PELLARY_PATH), arguments);
        EXPECT_TRUE(program.waitForStarted());
        EXPECT_TRUE(program.waitForFinished(5 * 60 * 1000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        return program.exitCode();
    }

    QDBusMessage Call(QDBusConnection& bus, const QString& scanner)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(AutomationServer::ServiceName, AutomationServer::ObjectPath,
                                           AutomationServer::InterfaceName, QStringLiteral("ScanWithScanner"));
        message << scanner;
        return bus.call(message, QDBus::Block, 5 * 60 * 1000);
    }

    // A private session bus and the test's own connection to it, which goes with it.
    class CTestBus
    {
    public:
        ~CTestBus() { QDBusConnection::disconnectFromBus(Name()); }
        // False when the bus could not be started or reached.
        bool Start(const QProcessEnvironment& environment)
        {
            m_address = m_daemon.Start(environment);
            if (m_address.isEmpty())
                return false;
            m_connection = QDBusConnection::connectToBus(m_address, Name());
            return m_connection.isConnected();
        }
        const QString& Address() const { return m_address; }
        QDBusConnection& Connection() { return m_connection; }
        // Whether a workstation serves the automation interface on it.
        bool IsServed() { return m_connection.interface()->isServiceRegistered(AutomationServer::ServiceName).value(); }

    private:
        static QString Name() { return QStringLiteral("program-test"); }

        CPrivateSessionBus m_daemon;
        QString m_address;
        QDBusConnection m_connection{QString()};
    };

    // Asks the running program to scan from the test device as soon as it answers (it says no until its window
    // is there); whether it took the call.
    bool ScanAsSoonAsItAnswers(QDBusConnection& bus, const QProcess& program)
    {
        const QDeadlineTimer bound(std::chrono::minutes(3));
        while (!bound.hasExpired() && program.state() == QProcess::Running) {
            const QDBusMessage reply = Call(bus, SaneTestDevice::DeviceName);
            if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool())
                return true;
        }
        return false;
    }

    // The pages the saved workspace file holds.
    static int SavedPageCount() { return int(SavedWorkspaceText().count(u"Type=\"Page\"")); }

    // Whether the process catches the signal (its SigCgt in /proc).
    static bool Catches(qint64 processId, int signal)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(processId));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
        }
        return false;
    }

    // Whether the process (a child of the bus, which started it) has ended.
    static bool HasEnded(qint64 processId)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(processId));
        return !status.open(QIODevice::ReadOnly) || status.readAll().contains("\nState:\tZ");
    }

    // Starts the program on the session bus at the address; false when it did not start.
    bool Start(QProcess& program, const QString& busAddress)
    {
        QProcessEnvironment environment = m_environment;
        if (!busAddress.isEmpty())
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        EndWithTheTest(program);
        program.start(QStringLiteral(PELLARY_PATH), {});
        return program.waitForStarted();
    }

    // Sends the signal to the program and waits for its end: true when it ended normally with code 0, its stop
    // line logged and the workspace closed with the mark that tells the helper.
    static bool EndsAsExitDoes(QProcess& program, int signal)
    {
        const QString closingMark = GetTaskFilePath(0, true);
        ::kill(pid_t(program.processId()), signal);
        EXPECT_TRUE(program.waitForFinished(3 * 60 * 1000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_TRUE(LogLines().contains(Messages::Text(QStringLiteral("MSG_PY_LOG_STOP_WORK"))));
        EXPECT_TRUE(QFile::exists(closingMark));
        const bool ended = program.state() == QProcess::NotRunning && program.exitStatus() == QProcess::NormalExit &&
                           program.exitCode() == 0 && QFile::exists(closingMark);
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
        return ended;
    }

    // A batch-types file with a type, which the station starts with, whose script of the station's start is
    // the text.
    static void WriteStationStartScript(int32_t language, const QString& text)
    {
        CFakeBatchTypesHost host;
        CBatchTypes list(host);
        list.Types.Add(new CBatchType);
        auto* type = new CBatchType;
        type->Name = QStringLiteral("Started");
        CBatchTypeScript script;
        script.Name = QStringLiteral("Started");
        script.Language = language;
        script.Event = ScriptEvent::OnStationStarted;
        script.Script = text;
        type->Scripts.Add(script);
        list.Add(type, false);
        list.Save(GetDefaultBatchTypesPath(), nullptr, {}, true);
        CSetup<CUnicodeString>(SettingsSectionShell, SettingStartupBatchType, {}).Set(type->Name);
    }

    // The pages of the saved workspace whose pictures are missing: none of their processed, raw and own
    // image files is there.
    static QStringList SavedPagesWithoutPictures()
    {
        QStringList missing;
        static const QRegularExpression page(QStringLiteral("<Item Type=\"Page\"([^>]*)>"));
        static const QRegularExpression id(QStringLiteral(" Id=\"(\\d+)\""));
        static const QRegularExpression rawId(QStringLiteral(" RawId=\"(\\d+)\""));
        for (const QRegularExpressionMatch& item : page.globalMatch(SavedWorkspaceText())) {
            const int32_t pageId = id.match(item.captured(1)).captured(1).toInt();
            const QRegularExpressionMatch raw = rawId.match(item.captured(1));
            if (!QFile::exists(GetWorkspaceItemFilePath(pageId, PageFileProcessed)) &&
                !QFile::exists(GetWorkspaceItemFilePath(pageId, PageFileImage)) &&
                !(raw.hasMatch() && QFile::exists(GetWorkspaceItemFilePath(raw.captured(1).toInt(), PageFileRaw))))
                missing << QString::number(pageId);
        }
        return missing;
    }

    // A runtime folder of the test's own, as a start by the session bus may be given.
    QString RuntimeFolder(const QString& name) const
    {
        const QString folder = Path(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return folder;
    }

    // Waits for the condition; the bound only keeps a broken program from hanging the test.
    static bool WaitFor(const std::function<bool()>& condition)
    {
        const QDeadlineTimer bound(std::chrono::minutes(3));
        while (!condition() && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return condition();
    }

    QProcessEnvironment m_environment;
    qint64 m_programId = 0;
};
} // namespace

// Installed, the workstation is started by the bus when a program asks it to scan; the page scanned with
// the test device lands in the current batch and in the saved workspace. A second start of the program
// hands over to the running one and ends.
TEST_F(ProgramTest, ScanWithScannerOverTheSessionBus)
{
    ASSERT_EQ(Run({QStringLiteral("--install")}), 0);
    ASSERT_TRUE(QFile::exists(AutomationServer::GetActivationFilePath()));

    CTestBus daemon;
    ASSERT_TRUE(daemon.Start(m_environment));
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), daemon.Address());
    QDBusConnection& bus = daemon.Connection();

    const QDBusMessage reply = Call(bus, SaneTestDevice::DeviceName);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    EXPECT_EQ(reply.arguments().value(0), QVariant(true));
    m_programId = bus.interface()->servicePid(AutomationServer::ServiceName).value();
    ASSERT_GT(m_programId, 0);
    EXPECT_TRUE(WaitFor([] { return SavedPageCount() == 1; })) << SavedPageCount();

    // A second start finds the first and ends; the first keeps running and keeps the name.
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(bus.interface()->servicePid(AutomationServer::ServiceName).value(), m_programId);

    // With the workstation ended, Deinstall removes the activation file again.
    const qint64 first = std::exchange(m_programId, 0);
    ::kill(pid_t(first), SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return !daemon.IsServed(); }));
    EXPECT_TRUE(WaitFor([&] { return HasEnded(first); }));
    EXPECT_EQ(Run({QStringLiteral("/deinstall")}), 0);
    EXPECT_FALSE(QFile::exists(AutomationServer::GetActivationFilePath()));
}

// A start given another runtime folder than the running workstation's (the session bus may start the program
// with an environment other than the session's) finds it through the data folder they share, hands over and
// ends: one workstation runs on a workspace.
TEST_F(ProgramTest, AStartWithAnotherRuntimeFolderHandsOverToTheRunningWorkstation)
{
    QProcess first;
    ASSERT_TRUE(Start(first, {}));
    ASSERT_TRUE(WaitFor([&] { return LogLines().contains(Messages::Text(QStringLiteral("MSG_PY_LOG_START_WORK"))); }));

    const QProcessEnvironment own = m_environment;
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeFolder(QStringLiteral("elsewhere")));
    EXPECT_EQ(Run({}), 0);
    m_environment = own;
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(EndsAsExitDoes(first, SIGTERM));
}

// Two starts at one moment from runtime folders of their own (as an operator's start and one by the session bus
// may come), again over the data folder the pair before left: one workstation runs, and the other hands over to
// it and ends.
TEST_F(ProgramTest, OfTwoStartsAtOneMomentOneWorkstationRunsAndTheOtherHandsOver)
{
    for (int pair = 0; pair < 5; ++pair) {
        SCOPED_TRACE(pair);
        QFile::remove(GetLogFolderFilePath(LogFileName));
        QProcess starts[2];
        for (int i = 0; i < 2; ++i) {
            QProcessEnvironment environment = m_environment;
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeFolder(QStringLiteral("run-%1").arg(i)));
            starts[i].setProcessEnvironment(environment);
            starts[i].setProcessChannelMode(QProcess::ForwardedChannels);
            EndWithTheTest(starts[i]);
        }
        for (QProcess& start : starts)
            start.start(QStringLiteral(PELLARY_PATH), {});
        for (QProcess& start : starts)
            ASSERT_TRUE(start.waitForStarted());
        ASSERT_TRUE(WaitFor(
            [&] { return starts[0].state() == QProcess::NotRunning || starts[1].state() == QProcess::NotRunning; }));
        const bool firstEnded = starts[0].state() == QProcess::NotRunning;
        QProcess& handedOver = starts[firstEnded ? 0 : 1];
        QProcess& running = starts[firstEnded ? 1 : 0];
        EXPECT_EQ(handedOver.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(handedOver.exitCode(), 0);
        ASSERT_EQ(running.state(), QProcess::Running);
        ASSERT_TRUE(
            WaitFor([&] { return LogLines().contains(Messages::Text(QStringLiteral("MSG_PY_LOG_START_WORK"))); }));
        EXPECT_TRUE(EndsAsExitDoes(running, SIGTERM));
    }
}

// The automation interface answers every call at once, whatever the program then shows: an unknown scanner
// is answered true while the source dialog opens afterwards; a request while that dialog is open is answered
// true; a name longer than any scanner's is refused with the reason; the interface keeps answering.
TEST_F(ProgramTest, AutomationAnswersAtOnce)
{
    ASSERT_EQ(Run({QStringLiteral("--install")}), 0);
    CTestBus daemon;
    ASSERT_TRUE(daemon.Start(m_environment));
    QDBusConnection& bus = daemon.Connection();

    const QDBusMessage unknown = Call(bus, QStringLiteral("No such scanner"));
    ASSERT_EQ(unknown.type(), QDBusMessage::ReplyMessage) << qPrintable(unknown.errorMessage());
    EXPECT_EQ(unknown.arguments().value(0), QVariant(true));
    m_programId = bus.interface()->servicePid(AutomationServer::ServiceName).value();
    ASSERT_GT(m_programId, 0);

    const QDBusMessage again = Call(bus, QStringLiteral("test:0"));
    ASSERT_EQ(again.type(), QDBusMessage::ReplyMessage) << qPrintable(again.errorMessage());
    EXPECT_EQ(again.arguments().value(0), QVariant(true));

    const QDBusMessage overlong = Call(bus, QString(4 << 20, u'x'));
    ASSERT_EQ(overlong.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(overlong.errorMessage(),
              Messages::Format(QStringLiteral("ERR_PY_AUTOMATION_NAME_TOO_LONG"), {QStringLiteral("1024")}));

    const QDBusMessage introspect =
        bus.call(QDBusMessage::createMethodCall(AutomationServer::ServiceName, AutomationServer::ObjectPath,
                                                QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                QStringLiteral("Introspect")),
                 QDBus::Block, 5 * 60 * 1000);
    ASSERT_EQ(introspect.type(), QDBusMessage::ReplyMessage) << qPrintable(introspect.errorMessage());
    EXPECT_TRUE(introspect.arguments().value(0).toString().contains(QStringLiteral("ScanWithScanner")));
}

// A session that ends, Ctrl+C in a terminal and a hang-up end the workstation as Exit does: the stop line is
// logged, the workspace is closed with the mark that tells the helper, and the program ends normally. So
// too while a box of the start-up waits for an answer (the one about a data folder that cannot be written
// to): it is closed unanswered.
TEST_F(ProgramTest, TerminationSignalsEndTheWorkstationAsExitDoes)
{
    if (!CanStartProgramsWithoutPermissionOverride())
        GTEST_SKIP() << "the superuser here cannot start a program held to the permission bits";
    const struct
    {
        const char* name;
        int signal;
        bool readOnlyData;
    } cases[] = {
        {"SIGTERM", SIGTERM, false},
        {"SIGINT", SIGINT, false},
        {"SIGHUP", SIGHUP, false},
        {"SIGTERM while a box of the start-up waits", SIGTERM, true},
    };
    const QString data = GetApplicationDataPath();
    const QString workspaceFile = FileSystem::MergePath(data, WorkspaceFileName);
    const QString closingMark = GetTaskFilePath(0, true);
    const QString readOnly = Messages::Format(QStringLiteral("MSG_PY_DATA_FOLDER_READ_ONLY"), {data});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(GetLogFolderFilePath(LogFileName));
        QDir(data).removeRecursively();
        if (c.readOnlyData) {
            ASSERT_TRUE(QDir().mkpath(data));
            ASSERT_TRUE(QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner));
        }
        const auto writable =
            qScopeGuard([&] { QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        QProcess program;
        program.setProcessEnvironment(m_environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        EndWithTheTest(program, DropPermissionOverrideForProgram);
        program.start(QStringLiteral(PELLARY_PATH), {});
        ASSERT_TRUE(program.waitForStarted());
        // Up: its start saved the workspace, or says that the data folder cannot be written to.
        ASSERT_TRUE(
            WaitFor([&] { return c.readOnlyData ? LogLines().contains(readOnly) : QFile::exists(workspaceFile); }));
        ::kill(pid_t(program.processId()), c.signal);
        ASSERT_TRUE(program.waitForFinished(5 * 60 * 1000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_TRUE(LogLines().contains(Messages::Text(QStringLiteral("MSG_PY_LOG_STOP_WORK"))));
        EXPECT_EQ(QFile::exists(closingMark), !c.readOnlyData);
    }
}

// After a scan from SANE's test device (whose reader thread sets SIGTERM to its default action and lets only it
// through), the workstation still catches each termination signal and ends as Exit does.
TEST_F(ProgramTest, TerminationSignalsEndTheWorkstationAfterAScan)
{
    CTestBus daemon;
    ASSERT_TRUE(daemon.Start(m_environment));
    const QString address = daemon.Address();
    QDBusConnection& bus = daemon.Connection();
    for (const int signal : TerminationSignals) {
        SCOPED_TRACE(::strsignal(signal));
        QFile::remove(GetTaskFilePath(0, true));
        QFile::remove(GetLogFolderFilePath(LogFileName));
        const int pages = SavedPageCount();
        QProcess program;
        ASSERT_TRUE(Start(program, address));
        ASSERT_TRUE(WaitFor([&] { return daemon.IsServed(); }));
        const QDBusMessage reply = Call(bus, SaneTestDevice::DeviceName);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
        EXPECT_TRUE(WaitFor([&] { return SavedPageCount() == pages + 1; })) << SavedPageCount();

        EXPECT_TRUE(Catches(program.processId(), signal));
        EXPECT_TRUE(EndsAsExitDoes(program, signal));
        // The name goes with the program before the next one takes it.
        ASSERT_TRUE(WaitFor([&] { return !daemon.IsServed(); }));
    }
}

// A termination signal while the station's start script runs, an endless loop, a long Wait or a box that waits
// for an answer, stops the script as the Stop button does and ends the workstation as Exit does.
TEST_F(ProgramTest, TerminationSignalsStopTheScriptThatRuns)
{
    const QString running = Path(QStringLiteral("script-runs"));
    const QString markJs =
        QStringLiteral("new ActiveXObject('Scripting.FileSystemObject').CreateTextFile('%1').Close();\n").arg(running);
    const QString markVb =
        QStringLiteral("CreateObject(\"Scripting.FileSystemObject\").CreateTextFile(\"%1\").Close\n").arg(running);
    const struct
    {
        const char* name;
        int signal;
        int32_t language;
        QString script;
    } cases[] = {
        {"SIGTERM in an endless JScript loop", SIGTERM, ScriptLanguage::JavaScript,
         markJs + QStringLiteral("for (;;) {}")},
        {"SIGINT in a long Wait", SIGINT, ScriptLanguage::VBScript, markVb + QStringLiteral("Wait 600000\nDo\nLoop")},
        {"SIGHUP over a message box", SIGHUP, ScriptLanguage::VBScript,
         markVb + QStringLiteral("MsgBox \"Waiting\"\nDo\nLoop")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(running);
        QFile::remove(GetTaskFilePath(0, true));
        QFile::remove(GetLogFolderFilePath(LogFileName));
        WriteStationStartScript(c.language, c.script);
        QProcess program;
        ASSERT_TRUE(Start(program, {}));
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(running); }));
        EXPECT_TRUE(EndsAsExitDoes(program, c.signal));
    }
}

// A run that imported pages is killed; the next start is asked at once over the bus to scan, and its look at
// the files runs while the page comes in: the page keeps its picture, no file goes aside, and a further start
// finds every page's picture. The scan source is chosen before the kill, or by the call itself (which then
// takes a scanning profile's identifier too).
TEST_F(ProgramTest, APageScannedAtOnceAfterAKilledRunKeepsItsPicture)
{
    using namespace PageAnalysisTest;
    const CPixPtr page = WhitePage(200, 300);
    const QString pages = Path(QStringLiteral("three.tif"));
    WriteImageFile(pages, {page.get(), page.get(), page.get()});
    const QString single = Path(QStringLiteral("single.tif"));
    WriteImageFile(single, {page.get()});
    // The station's start imports the files into a batch of their own, once.
    const QString import =
        QStringLiteral("if (Batches.Count == 0) { var b = AddBatch(null, 'Import', BatchTypes.Item(1));"
                       "AddPages('%1', b); AddPages('%2', b); }")
            .arg(pages, single);
    const int imported = 4;

    CTestBus daemon;
    ASSERT_TRUE(daemon.Start(m_environment));
    const QString address = daemon.Address();
    QDBusConnection& bus = daemon.Connection();
    const auto registered = [&daemon] { return daemon.IsServed(); };
    const auto scanned = [&](int pagesThen) { return WaitFor([&] { return SavedPageCount() == pagesThen; }); };
    for (const bool chosenBefore : {true, false}) {
        SCOPED_TRACE(chosenBefore ? "the scan source chosen before" : "the call chooses the scan source");
        QDir(GetApplicationDataPath()).removeRecursively();
        QFile::remove(GetLogFolderFilePath(LogFileName));
        WriteStationStartScript(ScriptLanguage::JavaScript, import);
        {
            QProcess killed;
            ASSERT_TRUE(Start(killed, address));
            ASSERT_TRUE(WaitFor([&] { return SavedPageCount() == imported; })) << SavedPageCount();
            if (chosenBefore) {
                ASSERT_TRUE(ScanAsSoonAsItAnswers(bus, killed));
                ASSERT_TRUE(scanned(imported + 1)) << SavedPageCount();
            }
            killed.kill();
            ASSERT_TRUE(killed.waitForFinished());
            ASSERT_TRUE(WaitFor([&] { return !registered(); }));
        }
        const int before = SavedPageCount();
        {
            QProcess program;
            ASSERT_TRUE(Start(program, address));
            ASSERT_TRUE(ScanAsSoonAsItAnswers(bus, program));
            EXPECT_TRUE(scanned(before + 1)) << SavedPageCount();
            EXPECT_TRUE(EndsAsExitDoes(program, SIGTERM));
            ASSERT_TRUE(WaitFor([&] { return !registered(); }));
        }
        EXPECT_EQ(SavedPagesWithoutPictures(), QStringList());
        {
            QProcess next;
            ASSERT_TRUE(Start(next, address));
            ASSERT_TRUE(WaitFor(registered));
            EXPECT_TRUE(EndsAsExitDoes(next, SIGTERM));
            ASSERT_TRUE(WaitFor([&] { return !registered(); }));
        }
        EXPECT_EQ(SavedPageCount(), before + 1);
        EXPECT_EQ(SavedPagesWithoutPictures(), QStringList());
        const QString kept = Messages::Format(QStringLiteral("MSG_PY_UNUSED_FILES_KEPT"), {QStringLiteral("\x01")});
        EXPECT_TRUE(LogLines().filter(kept.section(u'\x01', 0, 0)).isEmpty()) << qPrintable(LogLines().join(u'\n'));
        EXPECT_FALSE(QFile::exists(FileSystem::MergePath(GetApplicationDataPath(), KeptFilesFolderName)));
    }
}

// Run by ProgramsStartedByATestEndWithIt in a second test program: starts the workstation in that test's home
// and a shell that starts a program of its own, prints the three process ids and waits until it is killed.
TEST(ProgramChildTest, StartsTheWorkstationAndWaits)
{
    const QString home = qEnvironmentVariable(ChildHome);
    if (home.isEmpty())
        GTEST_SKIP() << "run as the child of ProgramsStartedByATestEndWithIt";
    PointProcessHomeAt(home);
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    EndWithTheTest(program);
    program.start(QStringLiteral(PELLARY_PATH), {});
    QProcess shell;
    EndWithTheTest(shell);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 600 & echo $!; wait")});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(shell.waitForStarted());
    const QDeadlineTimer bound(std::chrono::minutes(1));
    while (!shell.canReadLine() && !bound.hasExpired())
        shell.waitForReadyRead(1000);
    std::printf("started %lld %lld %lld\n", program.processId(), shell.processId(), shell.readLine().toLongLong());
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
}

// A test program that ends while the programs it started run (killed here, as by a crash or by ctest at its
// time limit) takes them with it, and what they started: the workstation, a shell and the shell's own program.
TEST_F(ProgramTest, ProgramsStartedByATestEndWithIt)
{
    QProcessEnvironment environment = m_environment;
    environment.insert(QString::fromLatin1(ChildHome), Root());
    // The second test program's own temporary home lies in this test's too.
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("tmp"))));
    environment.insert(QStringLiteral("TMPDIR"), Path(QStringLiteral("tmp")));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    EndWithTheTest(child);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ProgramChildTest.StartsTheWorkstationAndWaits")});
    ASSERT_TRUE(child.waitForStarted());
    QList<qint64> started;
    const auto leftovers = qScopeGuard([&] {
        for (const qint64 id : std::as_const(started))
            ::kill(pid_t(id), SIGKILL);
    });
    const QDeadlineTimer bound(std::chrono::minutes(3));
    while (started.isEmpty() && child.state() == QProcess::Running && !bound.hasExpired()) {
        child.waitForReadyRead(1000);
        while (child.canReadLine()) {
            const QList<QByteArray> words = child.readLine().trimmed().split(' ');
            if (words.value(0) == "started") {
                for (const QByteArray& word : words.mid(1))
                    started << word.toLongLong();
            }
        }
    }
    ASSERT_EQ(started.size(), 3);
    ASSERT_EQ(started.count(0), 0) << "a program did not start";
    ASSERT_TRUE(WaitFor([&] { return LogLines().contains(Messages::Text(QStringLiteral("MSG_PY_LOG_START_WORK"))); }));

    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished());
    const auto living = [&] {
        QList<qint64> ids;
        for (const qint64 id : std::as_const(started)) {
            if (!HasEnded(id))
                ids << id;
        }
        return ids;
    };
    WaitFor([&] { return living().isEmpty(); });
    EXPECT_EQ(living(), QList<qint64>()) << "of the workstation, the shell and its program";
}
