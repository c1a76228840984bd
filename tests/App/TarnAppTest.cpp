#include "App/TarnApp.h"

#include "App/ApplicationServices.h"
#include "Frame/FrameTestSupport.h"

#include "Automation/AutomationServer.h"
#include "BackgroundClient/PellaryBRClient.h"
#include "Dialogs/LoginDialogAnswer.h"
#include "Frame/AboutDialog.h"
#include "Frame/MainFrame.h"
#include "Frame/RegParamsPanel.h"
#include "Platform/Image/PixPtr.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Platform/Objects/SetupBase.h"
#include "ScanSupport/ScanSupport.h"
#include "Services/Process/ProgramEntry.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Services/Server/ServerLogin.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Shell/CommandTable.h"
#include "Support/RecordingWarningSink.h"
#include "Support/RegistrationParamMaker.h"
#include "Support/SavedWorkspace.h"
#include "Support/WithoutPermissionOverride.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/BatchTypes/BatchTypes.h"
#include "Workspace/BatchTypes/BatchTypesHost.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cerrno>
#include <csignal>
#include <cstring>

using namespace Qt::StringLiterals;

namespace
{
const QStringList FullStartup{"SingleInstance",
                              "SettingsFile",
                              "HandOver",
                              "FirstRun",
                              "InterfaceLanguage",
                              "Switches",
                              "Started",
                              "Splash",
                              "Title",
                              "Settings",
                              "ScriptingEnvironment",
                              "HelpFile",
                              "BatchTypesPath",
                              "Automation",
                              "BackgroundClient",
                              "CaptureServerClient",
                              "ApplicationDataFolders",
                              "ExportTaskFiles",
                              "Workspace",
                              "Login",
                              "StartLine",
                              "ImageLibrary",
                              "ScanSupport",
                              "PropertyClasses",
                              "MainWindow",
                              "BatchTypesLock",
                              "BatchTypesUpdate",
                              "StartupBatchType",
                              "RefreshBatchTypes",
                              "SaveBatchTypes",
                              "SaveWorkspace",
                              "Paint",
                              "StartupMessage"};
// What reaches into the main window goes before it; the settings it stores its layout in go after it.
const QStringList FullExit{"StopLine",         "Automation",   "ScanSupport", "MainWindow",
                           "BackgroundClient", "SaveSettings", "Settings"};

// Identifiers for the batch types the tests write.
class CCountingHost : public IBatchTypesHost
{
public:
    int32_t AllocateScanProfileID() override { return m_next++; }
    void FreeScanProfileID(int32_t) override {}
    int32_t AllocateToolbarBitmapID() override { return m_next++; }
    void FreeToolbarBitmapID(int32_t) override {}
    bool AreBatchTypesWriteLocked() const override { return false; }

private:
    int32_t m_next = 1;
};

// A batch-types file with the types of the names, under the password (empty: the built-in one).
QByteArray WriteBatchTypes(const QString& path, const QStringList& names, const QString& password)
{
    CCountingHost host;
    CBatchTypes list(host);
    list.Types.Add(new CBatchType);
    for (const QString& name : names) {
        auto* type = new CBatchType;
        type->Name = name;
        list.Add(type, false);
    }
    list.Save(path, nullptr, password, true);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TarnAppTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The background helper is not started by these tests.
        CSetup<bool>(QStringLiteral("Shell/Frames"), QStringLiteral("RunBackgroundTasks"), true).Set(false);
    }

    CStartupEnvironment Environment(const QStringList& arguments = {})
    {
        CStartupEnvironment environment;
        environment.programFolder = ProgramFolder();
        environment.arguments = arguments;
        environment.useSessionBus = false;
        environment.openUrl = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        environment.stepObserver = [this](const char* step) { steps.append(QString::fromLatin1(step)); };
        return environment;
    }

    static QString Text(const char* id) { return Messages::Text(QString::fromLatin1(id)); }

    // Without a handler of the workstation's own, a termination signal that a test sends changes nothing while
    // this lives, and the run's bound ends the run.
    class CIgnoredSignal
    {
    public:
        explicit CIgnoredSignal(int signal) : m_signal(signal)
        {
            struct sigaction ignore = {};
            ignore.sa_handler = SIG_IGN;
            m_ignored = ::sigaction(signal, &ignore, &m_before) == 0;
        }
        ~CIgnoredSignal()
        {
            if (m_ignored)
                ::sigaction(m_signal, &m_before, nullptr);
        }
        CIgnoredSignal(const CIgnoredSignal&) = delete;
        CIgnoredSignal& operator=(const CIgnoredSignal&) = delete;

        bool IsIgnored() const { return m_ignored; }

    private:
        int m_signal;
        struct sigaction m_before = {};
        bool m_ignored = false;
    };

    // Runs the workstation to its end from the steps cleared, within a bound that only keeps a broken run from
    // hanging the test (it ends the run with code 7); its exit code.
    int RunBounded(CStartupEnvironment environment)
    {
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        bound.start(std::chrono::minutes(2));
        steps.clear();
        CApplicationServices services(warningBox);
        return RunApplication(services, std::move(environment));
    }

    // The log lines of the start and the end (other services may log lines of their own), a failed release
    // as "failed: <step>".
    static QStringList StartAndEndLines()
    {
        QStringList lines;
        for (const QString& line : LogLines()) {
            if (line == Text("MSG_PY_LOG_START_WORK") || line == Text("MSG_PY_LOG_STOP_WORK"))
                lines.append(line);
            for (const char* step : {"SaveSettings", "Settings", "ScanSupport", "MainWindow"})
                if (line.startsWith(
                        Messages::Format(QStringLiteral("MSG_PY_LOG_RELEASE_FAILED"), {QString::fromLatin1(step), {}})))
                    lines.append(QStringLiteral("failed: ") + QString::fromLatin1(step));
        }
        return lines;
    }

    QStringList steps;
    QList<QUrl> opened;
    // Where the warnings go while the services are set (the tests that look at them record them).
    RecordingWarningSink warningBox;
};
} // namespace

// A normal start runs every step in order and leaves the workstation ready: folders, workspace, the start
// line, the main window shown; the end writes the stop line, stores the settings and releases the services
// in their order.
TEST_F(TarnAppTest, StartAndEndInTheirOrder)
{
    CApplicationServices services(warningBox);
    CTarnApp app(services, Environment());
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(steps, FullStartup);
    EXPECT_TRUE(app.IsStarted());
    ASSERT_TRUE(app.GetMainFrame());
    EXPECT_TRUE(app.GetMainFrame()->isVisible());
    ASSERT_TRUE(app.GetMainFrame()->GetWorkspace());
    EXPECT_TRUE(QFile::exists(FileSystem::MergePath(GetApplicationDataPath(), WorkspaceFileName)));
    for (const char* folder :
         {"Raw", "Image", "Tiny", "Small", "QVThumbnail", "Attachments", "http", "https", "BatchTypes.spr"})
        EXPECT_TRUE(FileSystem::IsFolder(FileSystem::MergePath(GetApplicationDataPath(), QString::fromLatin1(folder))))
            << folder;
    EXPECT_EQ(StartAndEndLines(), QStringList{Text("MSG_PY_LOG_START_WORK")});
    EXPECT_EQ(QApplication::applicationDisplayName(), Text("MSG_PY_TITLE"));
    EXPECT_EQ(app.GetHelpFile(), ProgramFolder() + QStringLiteral("PellaryQV0.html"));
    EXPECT_TRUE(app.GetBackgroundClient());
    EXPECT_FALSE(app.GetBackgroundClient()->IsConnected());

    // A change of the record is stored by the end only.
    GetAppSettings().ShowDocumentRegParams = true;
    const CSetup<bool> stored(QStringLiteral("Shell/Frames"), QStringLiteral("ShowDocumentRegParams"), false);
    EXPECT_FALSE(stored.Exists());
    steps.clear();
    app.ExitInstance();
    EXPECT_EQ(steps, FullExit);
    EXPECT_TRUE(stored.Get());
    EXPECT_EQ(StartAndEndLines(), (QStringList{Text("MSG_PY_LOG_START_WORK"), Text("MSG_PY_LOG_STOP_WORK")}));
    EXPECT_FALSE(app.GetMainFrame());
    EXPECT_THROW(GetScanSupport(), CInternalError);
    EXPECT_FALSE(app.GetBackgroundClient());
}

// A service that fails to go does not keep the others: the failure is logged and the end goes on.
TEST_F(TarnAppTest, EndReleasesEveryServiceWhenOneFails)
{
    CApplicationServices services(warningBox);
    CTarnApp app(services, Environment());
    ASSERT_TRUE(app.InitInstance());
    // The settings can no longer be written.
    const QString settingsFile = CSetupBase::GetSettingsFilePath();
    ASSERT_TRUE(QFile::remove(settingsFile));
    ASSERT_TRUE(QDir().mkpath(settingsFile));
    steps.clear();
    app.ExitInstance();
    EXPECT_EQ(steps, FullExit);
    EXPECT_EQ(StartAndEndLines(),
              (QStringList{Text("MSG_PY_LOG_START_WORK"), Text("MSG_PY_LOG_STOP_WORK"), "failed: SaveSettings"}));
    EXPECT_FALSE(app.GetMainFrame());
    EXPECT_THROW(GetScanSupport(), CInternalError);
}

// The installer's switches do their work and end the start before anything else: no splash, no log, no
// settings, nothing released at the end.
TEST_F(TarnAppTest, SwitchesEndTheStartAfterTheirWork)
{
    const QString activation = AutomationServer::GetActivationFilePath();
    const struct
    {
        QStringList arguments;
        bool installed;
    } cases[] = {
        {{"--install"}, true},
        {{"/Deinstall"}, false},
        {{"-install", "-deinstall"}, true},
        {{"/deinstall"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.arguments.join(u' ')));
        steps.clear();
        CApplicationServices services(warningBox);
        CTarnApp app(services, Environment(c.arguments));
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(steps, FullStartup.mid(0, FullStartup.indexOf(QStringLiteral("Switches")) + 1));
        EXPECT_EQ(QFile::exists(activation), c.installed);
        steps.clear();
        app.ExitInstance();
        EXPECT_TRUE(steps.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(GetLogFolderFilePath(LogFileName)));
    EXPECT_FALSE(CSetup<bool>(QStringLiteral("Shell/Frames"), QStringLiteral("ShowStatusBar"), true).Exists());
}

// The first "BatchTypes" switch names the batch-types file.
TEST_F(TarnAppTest, BatchTypesSwitchNamesTheFile)
{
    const QString types = Path(QStringLiteral("elsewhere/types.xml"));
    QDir().mkpath(Path(QStringLiteral("elsewhere")));
    CApplicationServices services(warningBox);
    CTarnApp app(services,
                 Environment({QStringLiteral("-BatchTypes=") + types, QStringLiteral("-BatchTypes=/other.xml")}));
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(QFile::exists(types));
    EXPECT_FALSE(app.AreBatchTypesLocked());
    app.ExitInstance();
}

// The window's File and Help menus give the application's commands: the help and the web pages open (the
// feedback page names the language and the version), About shows the About box over the window, and Exit
// marks the workspace as closing and asks the event loop to end.
TEST_F(TarnAppTest, ApplicationCommandsFromTheWindowsMenus)
{
    CApplicationServices services(warningBox);
    CTarnApp app(services, Environment());
    ASSERT_TRUE(app.InitInstance());
    CMainFrame& frame = *app.GetMainFrame();
    QMap<QString, QList<int>> menus;
    for (QAction* top : frame.menuBar()->actions()) {
        for (QAction* action : top->menu()->actions())
            menus[top->text()] << (action->isSeparator() ? 0 : action->data().toInt());
    }
    EXPECT_EQ(menus.value(Text("MSG_PY_MENU_FILE")).value(menus.value(Text("MSG_PY_MENU_FILE")).size() - 1),
              Command::Exit);
    EXPECT_EQ(
        menus.value(Text("MSG_PY_MENU_HELP")),
        (QList<int>{Command::HelpTopics, Command::Support, Command::WebSite, Command::Feedback, 0, Command::About}));
    frame.UpdateCommands();
    const auto action = [&frame](int32_t id) { return frame.GetCommands().Action(id); };
    for (int32_t id :
         {Command::Exit, Command::HelpTopics, Command::Support, Command::WebSite, Command::Feedback, Command::About}) {
        EXPECT_TRUE(action(id)->isEnabled()) << id;
        EXPECT_FALSE(action(id)->text().isEmpty()) << id;
    }

    // The help pages are installed.
    QFile(ProgramFolder() + QStringLiteral("PellaryQV0.html")).open(QIODevice::WriteOnly);
    for (int32_t id : {Command::HelpTopics, Command::Support, Command::WebSite, Command::Feedback})
        action(id)->trigger();
    ASSERT_EQ(opened.size(), 4);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(ProgramFolder() + QStringLiteral("PellaryQV0.html")));
    EXPECT_EQ(opened[1].fragment(), QStringLiteral("Appendix/support"));
    EXPECT_EQ(opened[2], QUrl(Text("MSG_PY_WEBSITE_URL")));
    EXPECT_EQ(opened[3], QUrl(CTarnApp::GetFeedbackUrl(0)));
    EXPECT_EQ(CTarnApp::GetFeedbackUrl(0),
              Messages::Format(QStringLiteral("MSG_PY_FEEDBACK_URL"), {"1033", "2.0.0.0", "", "", "PY main window"}));
    EXPECT_EQ(CTarnApp::GetFeedbackUrl(7),
              Messages::Format(QStringLiteral("MSG_PY_FEEDBACK_URL"), {"1024", "2.0.0.0", "", "", "PY main window"}));

    QStringList shown;
    frame.SetDialogRunner([&](QDialog& dialog) {
        if (const auto* about = dynamic_cast<CAboutDialog*>(&dialog); about && dialog.parentWidget() == &frame)
            shown << about->VersionLabel()->text();
        return int(QDialog::Accepted);
    });
    action(Command::About)->trigger();
    EXPECT_EQ(shown, QStringList{Messages::Format(QStringLiteral("MSG_PY_VERSION"), {"2.0.0.0"})});

    action(Command::Exit)->trigger();
    EXPECT_TRUE(frame.GetWorkspace()->IsClosing());
    app.ExitInstance();
    EXPECT_TRUE(warningBox.warnings.isEmpty()) << qPrintable(warningBox.warnings.join(u'\n'));
    // Without a main window, exit touches nothing.
    app.OnExit();
}

// The help pages and the support tool lie outside the workstation: when one is missing, a box over the
// window (or over the About box) names the file that was looked for, and nothing is opened; once it is
// there, it opens without a word.
TEST_F(TarnAppTest, MissingHelpOrSupportToolIsNamed)
{
    CApplicationServices services(warningBox);
    CTarnApp app(services, Environment());
    ASSERT_TRUE(app.InitInstance());
    CMainFrame& frame = *app.GetMainFrame();
    frame.UpdateCommands();
    const QString help = ProgramFolder() + QStringLiteral("PellaryQV0.html");
    const QString tool = ProgramFolder() + QStringLiteral("Support/QuorvInfo");
    // Each box shown: its text and the window it stands over.
    QList<std::pair<QString, QWidget*>> boxes;
    QWidget* about = nullptr;
    frame.SetDialogRunner([&](QDialog& dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            boxes.append({box->text(), box->parentWidget()});
            return int(QMessageBox::Ok);
        }
        if (auto* shown = dynamic_cast<CAboutDialog*>(&dialog)) {
            about = shown;
            shown->SupportInfoButton()->click();
        }
        return int(QDialog::Accepted);
    });
    const struct
    {
        const char* name;
        int32_t command;
        QString file;
        QString fragment;
        bool overAbout;
    } cases[] = {
        {"help topics", Command::HelpTopics, help, {}, false},
        {"support topic", Command::Support, help, QStringLiteral("Appendix/support"), false},
        {"support information", Command::About, tool, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool installed : {false, true}) {
            SCOPED_TRACE(installed ? "installed" : "missing");
            if (installed) {
                QDir().mkpath(QFileInfo(c.file).absolutePath());
                QFile(c.file).open(QIODevice::WriteOnly);
            } else {
                QFile::remove(c.file);
            }
            boxes.clear();
            opened.clear();
            about = nullptr;
            frame.GetCommands().Action(c.command)->trigger();
            if (installed) {
                EXPECT_TRUE(boxes.isEmpty());
                QUrl url = QUrl::fromLocalFile(c.file);
                if (!c.fragment.isEmpty())
                    url.setFragment(c.fragment);
                EXPECT_EQ(opened, QList<QUrl>{url});
            } else {
                EXPECT_TRUE(opened.isEmpty());
                ASSERT_EQ(boxes.size(), 1);
                EXPECT_EQ(boxes[0].first, Messages::Format(QStringLiteral("MSG_PY_INSTALLED_FILE_MISSING"), {c.file}));
                EXPECT_EQ(boxes[0].second, c.overAbout ? about : &frame);
            }
        }
    }
    app.ExitInstance();
    EXPECT_TRUE(warningBox.warnings.isEmpty()) << qPrintable(warningBox.warnings.join(u'\n'));
}

// Closing the window by its close event keeps the value typed last, whether the field still had the focus
// or Tab had moved it on, and the selection; nothing is reported on the way out.
TEST_F(TarnAppTest, ClosingTheWindowKeepsTheLastValueAndTheSelection)
{
    const QString workspaceFile = FileSystem::MergePath(GetApplicationDataPath(), WorkspaceFileName);
    for (const bool tabAway : {false, true}) {
        SCOPED_TRACE(tabAway ? "after Tab" : "while typing");
        QFile::remove(workspaceFile);
        warningBox.warnings.clear();
        {
            CApplicationServices services(warningBox);
            CTarnApp app(services, Environment());
            ASSERT_TRUE(app.InitInstance());
            CMainFrame& frame = *app.GetMainFrame();
            CWorkspace& workspace = *frame.GetWorkspace();
            frame.UpdateCommands();
            ASSERT_TRUE(frame.GetCommands().Run(Command::NewBatch));
            ASSERT_TRUE(frame.GetCommands().Run(Command::NewBatch));
            auto* batch = static_cast<CBatch*>(workspace.Last());
            batch->RegistrationParameters.Change([&](auto& v) { v.Add(MakeRegParam("Customer")); });
            batch->RegistrationParameters.Change([&](auto& v) { v.Add(MakeRegParam("Office")); });
            workspace.Save();
            workspace.SelectItem(batch, false, false);
            frame.ShowRegParams(false);
            frame.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
            CRegParamsPanel& panel = frame.GetRegParamsFrame()->GetPanel();
            panel.Rebuild(true);
            ASSERT_EQ(panel.GetFieldCount(), 2);
            panel.FocusField(0);
            QTest::keyClicks(panel.GetField(0), QStringLiteral("ACME"));
            if (tabAway) {
                QTest::keyClick(panel.GetField(0), Qt::Key_Tab);
                ASSERT_EQ(panel.GetFocusedFieldIndex(), 1);
            }
            EXPECT_TRUE(frame.close());
            app.ExitInstance();
        }
        EXPECT_TRUE(warningBox.warnings.isEmpty()) << qPrintable(warningBox.warnings.join(u'\n'));

        CApplicationServices services(warningBox);
        CTarnApp app(services, Environment());
        ASSERT_TRUE(app.InitInstance());
        const CWorkspace& workspace = *app.GetMainFrame()->GetWorkspace();
        const auto* batch = static_cast<const CBatch*>(workspace.Last());
        ASSERT_EQ(batch->RegistrationParameters->GetSize(), 2);
        EXPECT_EQ(batch->RegistrationParameters[0].Value, QStringLiteral("ACME"));
        EXPECT_EQ(workspace.GetSelectionCount(), 1);
        EXPECT_TRUE(batch->IsSelected());
        EXPECT_EQ(workspace.GetActiveBatch(), batch);
        app.ExitInstance();
    }
}

// A termination signal that comes during the start, from its first step on, ends the start after the step it
// came in, and the program ends normally: before the start has anything to end, at once; later, by the way of
// Exit, with the stop line logged.
TEST_F(TarnAppTest, ATerminationSignalDuringTheStartEndsIt)
{
    const struct
    {
        const char* step;
        int signal;
        bool started;
    } cases[] = {
        {"SingleInstance", SIGTERM, false},
        {"Switches", SIGINT, false},
        {"Splash", SIGHUP, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const CIgnoredSignal ignored(c.signal);
        ASSERT_TRUE(ignored.IsIgnored());
        QFile::remove(GetLogFolderFilePath(LogFileName));
        CStartupEnvironment environment = Environment();
        environment.stepObserver = [&](const char* step) {
            steps.append(QString::fromLatin1(step));
            if (qstrcmp(step, c.step) == 0)
                ::kill(::getpid(), c.signal);
        };
        EXPECT_EQ(RunBounded(std::move(environment)), 0);
        const qsizetype atSignal = steps.indexOf(QString::fromLatin1(c.step));
        ASSERT_GE(atSignal, 0);
        EXPECT_EQ(steps.mid(atSignal + 1), c.started ? FullExit : QStringList());
        EXPECT_EQ(StartAndEndLines(), c.started ? QStringList{Text("MSG_PY_LOG_STOP_WORK")} : QStringList());
    }
}

// A termination signal ends the running workstation as Exit does, with nobody there to answer: a box open
// at the time and one that opens on the way out are closed unanswered, a warning on the way out is logged
// instead of shown, the value being typed in the registration pane is stored, and the next start finds it;
// the end runs every step and logs its stop line.
TEST_F(TarnAppTest, TerminationSignalKeepsTheValueBeingTyped)
{
    const struct
    {
        const char* name;
        int signal;
        bool boxOpen;
        bool boxOnTheWayOut;
    } cases[] = {
        {"SIGTERM, a box on the way out", SIGTERM, false, true},
        {"SIGINT over the About box", SIGINT, true, false},
        {"SIGHUP over the About box, a box on the way out", SIGHUP, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString typed = QStringLiteral("Typed before ") + QString::fromLatin1(c.name);
        const CIgnoredSignal ignored(c.signal);
        ASSERT_TRUE(ignored.IsIgnored());
        QPointer<CMainFrame> frame;
        CStartupEnvironment environment = Environment();
        environment.mainWindowChanged = [&frame](QWidget* window) { frame = dynamic_cast<CMainFrame*>(window); };
        const auto operate = [&] {
            ASSERT_TRUE(frame);
            CWorkspace& workspace = *frame->GetWorkspace();
            frame->UpdateCommands();
            ASSERT_TRUE(frame->GetCommands().Run(Command::NewBatch));
            auto* batch = static_cast<CBatch*>(workspace.Last());
            batch->RegistrationParameters.Change([&](auto& v) { v.Add(MakeRegParam("Customer")); });
            workspace.Save();
            workspace.SelectItem(batch, false, false);
            frame->ShowRegParams(false);
            frame->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
            CRegParamsPanel& panel = frame->GetRegParamsFrame()->GetPanel();
            panel.Rebuild(true);
            panel.FocusField(0);
            QTest::keyClicks(panel.GetField(0), typed);
            ::kill(::getpid(), c.signal);
            if (c.boxOpen) {
                frame->UpdateCommands();
                frame->GetCommands().Action(Command::About)->trigger();
            }
        };
        environment.stepObserver = [&](const char* step) {
            steps.append(QString::fromLatin1(step));
            // The last step of the start: the event loop runs next.
            if (qstrcmp(step, "StartupMessage") == 0)
                QTimer::singleShot(0, operate);
        };
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        bound.start(std::chrono::minutes(2));
        // After the event loop, before the end's steps.
        const QString wayOutWarning = QStringLiteral("Said on the way out: ") + QString::fromLatin1(c.name);
        bool wayOutBoxClosed = false;
        const QMetaObject::Connection wayOut =
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&, boxOnTheWayOut = c.boxOnTheWayOut] {
                if (!boxOnTheWayOut || !bound.isActive())
                    return;
                QMessageBox box(QMessageBox::Question, QStringLiteral("Question"), QStringLiteral("Keep it?"),
                                QMessageBox::Yes | QMessageBox::No);
                box.exec();
                wayOutBoxClosed = bound.isActive();
                Warning(wayOutWarning);
            });
        const auto disconnect = qScopeGuard([&wayOut] { QObject::disconnect(wayOut); });
        steps.clear();
        warningBox.warnings.clear();
        int code = -1;
        {
            CApplicationServices services(warningBox);
            code = RunApplication(services, std::move(environment));
        }
        bound.stop();
        EXPECT_EQ(code, 0);
        if (c.boxOnTheWayOut) {
            EXPECT_TRUE(wayOutBoxClosed);
            EXPECT_TRUE(LogLines().contains(wayOutWarning));
            EXPECT_FALSE(warningBox.warnings.contains(wayOutWarning));
        }
        EXPECT_EQ(steps.mid(steps.size() - FullExit.size()), FullExit);
        EXPECT_EQ(StartAndEndLines().last(), Text("MSG_PY_LOG_STOP_WORK"));

        CApplicationServices services(warningBox);
        CTarnApp app(services, Environment());
        ASSERT_TRUE(app.InitInstance());
        const auto* batch = static_cast<const CBatch*>(app.GetMainFrame()->GetWorkspace()->Last());
        ASSERT_TRUE(batch);
        ASSERT_EQ(batch->RegistrationParameters->GetSize(), 1);
        EXPECT_EQ(batch->RegistrationParameters[0].Value, typed);
        app.ExitInstance();
    }
}

// With "EnterBasicAuthInfoOnStart" on, a server and a stored login, the start asks for the login afresh:
// Cancel ends the start, OK stores what was typed, the no-login choice an empty login. Without a server,
// with the switch off or without a stored login nothing is asked.
TEST_F(TarnAppTest, StartupLoginIsAskedWhenTheSettingsSaySo)
{
    using enum LoginAnswer;
    const struct
    {
        const char* name;
        QString server;
        bool enter;
        QString storedUser;
        LoginAnswer answer;
        bool asked;
        bool starts;
        QString userAfter;
        QString passwordAfter;
    } cases[] = {
        {"no server", "", true, "anna", TypeLogin, false, true, "anna", "old"},
        {"switch off", "https://capture.example", false, "anna", TypeLogin, false, true, "anna", "old"},
        {"no stored login", "https://capture.example", true, "", TypeLogin, false, true, "", ""},
        {"cancelled", "https://capture.example/path", true, "anna", Cancel, true, false, "anna", "old"},
        {"typed", "https://capture.example", true, "anna", TypeLogin, true, true, "bert", "new"},
        {"no login chosen", "https://capture.example", true, "anna", NoLogin, true, true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSetup<CUnicodeString>(SettingsSectionShell, SettingLogServer, {}).Set(c.server);
        CSetup<bool>(SettingsSectionShell, QStringLiteral("EnterBasicAuthInfoOnStart"), false).Set(c.enter);
        SaveServersAuth(c.storedUser, c.storedUser.isEmpty() ? QString() : QStringLiteral("old"));
        bool asked = false;
        CStartupEnvironment environment = Environment();
        environment.runDialog = [&](QDialog& dialog) {
            asked = dynamic_cast<CQVExportSecurityDlg*>(&dialog) != nullptr;
            EXPECT_TRUE(DialogControl<QRadioButton>(&dialog, QVSecurityControlId::ThisLogin)->isChecked());
            const auto* user = DialogControl<QLineEdit>(&dialog, QVSecurityControlId::User);
            EXPECT_TRUE(user->isEnabled());
            EXPECT_TRUE(user->text().isEmpty());
            return AnswerLoginDialog(dialog, c.answer);
        };
        steps.clear();
        CApplicationServices services(warningBox);
        CTarnApp app(services, std::move(environment));
        EXPECT_EQ(app.InitInstance(), c.starts);
        EXPECT_EQ(asked, c.asked);
        if (!c.starts) {
            EXPECT_EQ(steps.last(), QStringLiteral("Login"));
        }
        app.ExitInstance();
        CUnicodeString user;
        CUnicodeString password;
        LoadServersAuth(user, password);
        EXPECT_EQ(user, c.userAfter);
        EXPECT_EQ(password, c.passwordAfter);
    }
}

// A data folder that cannot be written to, or can be written to but not read, is named at the start, before
// any save can fail, with the word that the workstation closes: nothing else is said, and the workspace and batch
// types found there are left as they are. A writable one is not mentioned.
TEST_F(TarnAppTest, ReadOnlyDataFolderEndsTheStartWithOneWord)
{
    const QString data = GetApplicationDataPath();
    const QString workspaceFile = FileSystem::MergePath(data, WorkspaceFileName);
    constexpr QFile::Permissions ReadOnly = QFile::ReadOwner | QFile::ExeOwner;
    constexpr QFile::Permissions WriteOnly =
        QFile::WriteOwner | QFile::ExeOwner | QFile::WriteGroup | QFile::ExeGroup | QFile::WriteOther | QFile::ExeOther;
    const struct
    {
        const char* name;
        bool readOnly;
        bool earlierStart;
        // The folder's mode, and what is said of it.
        QFile::Permissions mode = ReadOnly;
        const char* said = "MSG_PY_DATA_FOLDER_READ_ONLY";
    } cases[] = {
        {"writable", false, false},
        {"read-only after an earlier start", true, true},
        {"read-only, never started", true, false},
        {"written but not read, after an earlier start", true, true, WriteOnly, "MSG_PY_DATA_FOLDER_NOT_READABLE"},
        {"written but not read, never started", true, false, WriteOnly, "MSG_PY_DATA_FOLDER_NOT_READABLE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(data).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(data));
        if (c.earlierStart) {
            CApplicationServices services(warningBox);
            CTarnApp app(services, Environment());
            ASSERT_TRUE(app.InitInstance());
            app.ExitInstance();
        }
        const QStringList filesBefore = QDir(data).entryList(QDir::Files);
        QByteArray workspaceBefore;
        if (QFile file(workspaceFile); file.open(QIODevice::ReadOnly))
            workspaceBefore = file.readAll();
        if (c.readOnly) {
            ASSERT_TRUE(QFile::setPermissions(data, c.mode));
        }
        const auto writable = qScopeGuard(
            [&data] { QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        warningBox.warnings.clear();
        steps.clear();
        {
            CWithoutPermissionOverride asAnyUser;
            CApplicationServices services(warningBox);
            CTarnApp app(services, Environment());
            EXPECT_EQ(app.InitInstance(), !c.readOnly);
            if (c.readOnly) {
                EXPECT_EQ(steps.last(), QStringLiteral("ApplicationDataFolders"));
            }
            app.ExitInstance();
        }
        const QString said = Messages::Format(QString::fromLatin1(c.said), {data});
        EXPECT_EQ(warningBox.warnings, c.readOnly ? QStringList{said} : QStringList())
            << qPrintable(warningBox.warnings.join(u'\n'));
        EXPECT_EQ(LogLines().contains(said), c.readOnly);
        EXPECT_TRUE(LogLines().contains(Text("MSG_PY_LOG_STOP_WORK")));
        if (c.readOnly) {
            EXPECT_EQ(QDir(data).entryList(QDir::Files), filesBefore);
            QFile file(workspaceFile);
            EXPECT_EQ(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), workspaceBefore);
        }
    }
}

// A start that finds the data folder held by a workstation that cannot note where it serves (a folder lies at the
// note's name, or a folder that holds something at the name the note is drafted under) does not run beside it, and
// names the file that keeps it from reaching the running one, at once.
TEST_F(TarnAppTest, AStartThatCannotFindWhereTheDataFoldersHolderServesNamesTheNote)
{
    const QString data = GetApplicationDataPath();
    const QString note = CSingleInstance::GetNotePath(data);
    for (const QString& inTheWay : {note, note + QStringLiteral(".new")}) {
        SCOPED_TRACE(inTheWay.toStdString());
        QDir(data).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(inTheWay));
        QFile kept(QDir(inTheWay).filePath(QStringLiteral("kept")));
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.close();
        CSingleInstance holder(QStringLiteral("Test.Holder"));
        ASSERT_TRUE(holder.Acquire({}, data, 60000));
        warningBox.warnings.clear();
        steps.clear();
        CApplicationServices services(warningBox);
        CTarnApp app(services, Environment());
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(steps, QStringList{QStringLiteral("SingleInstance")});
        EXPECT_EQ(warningBox.warnings,
                  QStringList{Messages::Format(QStringLiteral("MSG_PY_INSTANCE_NOT_NOTED"), {inTheWay})});
        app.ExitInstance();
    }
}

// A start that cannot lock the data folder, though no workstation holds it, does not run unguarded: it names
// the lock file, and what keeps it from being locked.
TEST_F(TarnAppTest, AStartThatCannotLockTheDataFolderSaysSoAndEnds)
{
    const QString data = GetApplicationDataPath();
    const QString lock = CSingleInstance::GetLockPath(data);
    const struct
    {
        const char* name;
        // A folder lies at the lock file's name, or the lock file cannot be written.
        bool folder;
        QString said;
    } cases[] = {
        {"a folder at its name", true, Messages::Format(QStringLiteral("MSG_PY_INSTANCE_LOCK_NOT_A_FILE"), {lock})},
        {"a file that cannot be written", false,
         Messages::Format(QStringLiteral("MSG_PY_INSTANCE_NOT_LOCKED"),
                          {lock, QString::fromUtf8(std::strerror(EACCES))})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(data).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(data));
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(lock));
        } else {
            QFile file(lock);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.setPermissions(QFile::ReadOwner));
        }
        warningBox.warnings.clear();
        steps.clear();
        {
            CWithoutPermissionOverride asAnyUser;
            CApplicationServices services(warningBox);
            CTarnApp app(services, Environment());
            EXPECT_FALSE(app.InitInstance());
            app.ExitInstance();
        }
        EXPECT_EQ(steps, QStringList{QStringLiteral("SingleInstance")});
        EXPECT_EQ(warningBox.warnings, QStringList{c.said});
        EXPECT_FALSE(QFileInfo::exists(FileSystem::MergePath(data, WorkspaceFileName)));
    }
}

// Damaged settings are put aside and reported, and the workstation starts with its defaults.
TEST_F(TarnAppTest, DamagedSettingsAreKeptAside)
{
    const QString settingsFile = CSetupBase::GetSettingsFilePath();
    {
        QFile file(settingsFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Shell\nLogServer=https://x\n");
    }
    CApplicationServices services(warningBox);
    CTarnApp app(services, Environment());
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(warningBox.warnings,
              QStringList{Messages::Format(QStringLiteral("MSG_PY_SETTINGS_DAMAGED"),
                                           {settingsFile, settingsFile + QStringLiteral(".damaged")})});
    // Kept private: it may hold the stored login.
    ASSERT_TRUE(QFile::exists(settingsFile + QStringLiteral(".damaged")));
    EXPECT_EQ(QFile::permissions(settingsFile + QStringLiteral(".damaged")) &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(GetAppSettings().ScanningPageNumber, 10);
    app.ExitInstance();
    EXPECT_EQ(QSettings(settingsFile, QSettings::IniFormat).status(), QSettings::NoError);
}

// A data folder that cannot be made ends the start with the file error; the workspace file is untouched
// and what had started is released in order.
TEST_F(TarnAppTest, UnusableDataFolderEndsTheStartKeepingTheWorkspace)
{
    const QString appData = GetApplicationDataPath();
    ASSERT_TRUE(QDir().mkpath(appData));
    const QString workspaceFile = FileSystem::MergePath(appData, WorkspaceFileName);
    {
        QFile workspace(workspaceFile);
        ASSERT_TRUE(workspace.open(QIODevice::WriteOnly));
        workspace.write("<Workspace/>");
        // A file where a folder of the workspace belongs.
        QFile blocker(FileSystem::MergePath(appData, QStringLiteral("Raw")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    CApplicationServices services(warningBox);
    const int code = RunApplicationGuarded([&] { return RunApplication(services, Environment()); });
    EXPECT_EQ(code, -1);
    ASSERT_EQ(warningBox.warnings.size(), 1);
    EXPECT_TRUE(warningBox.warnings.first().contains(FileSystem::MergePath(appData, QStringLiteral("Raw"))))
        << qPrintable(warningBox.warnings.first());
    EXPECT_EQ(steps.mid(steps.indexOf(QStringLiteral("ApplicationDataFolders"))),
              QStringList{"ApplicationDataFolders"} + FullExit);
    QFile workspace(workspaceFile);
    ASSERT_TRUE(workspace.open(QIODevice::ReadOnly));
    EXPECT_EQ(workspace.readAll(), QByteArray("<Workspace/>"));
}

// Batch types under a password that the workspace has not been unlocked with are locked; from a file other
// than the application's own they are not written either. The built-in password never locks.
TEST_F(TarnAppTest, BatchTypesUnderAForeignPasswordAreLocked)
{
    const QString external = Path(QStringLiteral("shared/types.xml"));
    QDir().mkpath(Path(QStringLiteral("shared")));
    QDir().mkpath(GetApplicationDataPath());
    const struct
    {
        const char* name;
        bool externalFile;
        QString password;
        bool locked;
        bool writeLocked;
    } cases[] = {
        {"own file, built-in password", false, {}, false, false},
        {"own file, a password", false, "secret", true, false},
        {"other file, built-in password", true, {}, false, false},
        {"other file, a password", true, "secret", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.externalFile ? external : GetDefaultBatchTypesPath();
        const QByteArray written = WriteBatchTypes(path, {"Invoices"}, c.password);
        ASSERT_FALSE(written.isEmpty());
        QStringList arguments;
        if (c.externalFile)
            arguments << QStringLiteral("-BatchTypes=") + external;
        CApplicationServices services(warningBox);
        CTarnApp app(services, Environment(arguments));
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(app.AreBatchTypesLocked(), c.locked);
        EXPECT_EQ(app.AreBatchTypesWriteLocked(), c.writeLocked);
        if (c.writeLocked) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), written);
        }
        app.ExitInstance();
        QFile::remove(path);
        QFile::remove(FileSystem::MergePath(GetApplicationDataPath(), WorkspaceFileName));
    }
}

// "StartupBatchType" makes the type of that name current; a name without a type changes nothing.
TEST_F(TarnAppTest, StartupBatchTypeBecomesCurrent)
{
    QDir().mkpath(GetApplicationDataPath());
    WriteBatchTypes(GetDefaultBatchTypesPath(), {"Invoices", "Letters"}, {});
    const CSetup<CUnicodeString> startup(QStringLiteral("Shell"), QStringLiteral("StartupBatchType"), {});
    for (const QString& name : {QStringLiteral("Letters"), QStringLiteral("Nothing of that name"), QString()}) {
        SCOPED_TRACE(qPrintable(name));
        startup.Set(name);
        CApplicationServices services(warningBox);
        CTarnApp app(services, Environment());
        ASSERT_TRUE(app.InitInstance());
        const CWorkspace& workspace = *app.GetMainFrame()->GetWorkspace();
        const CBatchType* letters = workspace.BatchTypes.FindByName(QStringLiteral("Letters"));
        ASSERT_TRUE(letters);
        // The current type stays as the previous start left it unless the setting names another.
        EXPECT_EQ(workspace.GetCurrentBatchTypeUID(), letters->UID);
        app.ExitInstance();
    }
}

// The script host's debugging follows the setting that turns it off, except on a first run, which turns
// it on again.
TEST_F(TarnAppTest, ScriptDebuggingFollowsTheSettingUnlessFirstRun)
{
    const struct
    {
        bool disabled;
        bool firstRun;
        bool debugging;
    } cases[] = {{true, false, false}, {true, true, true}, {false, false, true}, {false, true, true}};
    const CSetup<bool> disable(QStringLiteral("Shell/Script"), QStringLiteral("DisableDebugging"), false);
    const CSetup<CUnicodeString> lastRun(QStringLiteral("Shell/StartUp"), QStringLiteral("LastRunInstallationDateTime"),
                                         {});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.disabled << c.firstRun);
        disable.Set(c.disabled);
        // Without an installation stamp, "Undefined" is the stamp of the last run when this is no first one.
        lastRun.Set(c.firstRun ? QString() : QStringLiteral("Undefined"));
        CApplicationServices services(warningBox);
        CTarnApp app(services, Environment());
        ASSERT_TRUE(app.InitInstance());
        const CPtr<IScriptingEnvironment> environment =
            CreateObject<IScriptingEnvironment>(ScriptHostClass::ScriptingEnvironment);
        ASSERT_TRUE(environment);
        EXPECT_EQ(environment->IsDebuggingEnabled(), c.debugging);
        EXPECT_EQ(GetAppSettings().DisableDebugging, c.disabled && !c.firstRun);
        app.ExitInstance();
    }
}

// Scripts reach the main window's export commands through the application: the window's rule for the
// batch and command decides, and nothing is scanned while no scan runs.
TEST_F(TarnAppTest, ScriptsExportByTheMainWindowsRules)
{
    CApplicationServices services(warningBox);
    CTarnApp app(services, Environment());
    ASSERT_TRUE(app.InitInstance());
    CWorkspace& workspace = *app.GetMainFrame()->GetWorkspace();
    auto* batch = new CBatch(workspace.AllocateBatchItemID(), {}, QStringLiteral("Exported"), {}, 2, -1, false, {});
    workspace.AppendChild(batch);
    workspace.RegisterBatch(batch);
    EXPECT_FALSE(app.CanExportBatch(*batch, ExportCommand::Folder));
    auto* page =
        new CPage(workspace.AllocatePageItemID(), -1, 0, workspace.AllocatePageID(), 0, CPageSourceInfo(), -1, -1);
    batch->AppendChild(page);
    batch->RegisterItem(page);
    batch->UpdatePageIndices(true);
    EXPECT_TRUE(app.CanExportBatch(*batch, ExportCommand::Folder));
    EXPECT_TRUE(app.CanExportBatch(*batch, ExportCommand::Default));
    batch->SetExportStage(ExportStage::Process);
    EXPECT_FALSE(app.CanExportBatch(*batch, ExportCommand::Default));
    batch->SetExportStage(ExportStage::Before);
    EXPECT_FALSE(app.IsScanning());
    EXPECT_TRUE(app.IsMainWindowAlive());
    app.ExitInstance();
}

// Exit chosen while a script waits stops the script as the Stop button does: the wait holds the end no longer.
TEST_F(TarnAppTest, ExitStopsTheScriptThatWaits)
{
    CApplicationServices services(warningBox);
    CTarnApp app(services, Environment());
    ASSERT_TRUE(app.InitInstance());
    // Unstopped, the script would end at its time-out, not by the operator's word.
    CSetup<int32_t>(QStringLiteral("Shell/Script"), QStringLiteral("DefaultScriptTimeout"), 0).Set(60000);
    CMainFrame& frame = *app.GetMainFrame();
    frame.UpdateCommands();
    CBatchTypeScript script;
    script.Name = QStringLiteral("Waits");
    script.Language = ScriptLanguage::VBScript;
    script.Script = QStringLiteral("Wait 600000\nScriptProperties(\"after\") = 1");
    QMetaObject::invokeMethod(
        &frame, [&frame] { frame.GetCommands().Action(Command::Exit)->trigger(); }, Qt::QueuedConnection);
    CUnicodeString message;
    EXPECT_FALSE(frame.GetWorkspace()->RunScript(script, CBatchTypeScript(), 0, {}, {}, false, message));
    EXPECT_TRUE(message.contains(Text("ERR_PY_SCRIPT_STOPPED_BY_OPERATOR"))) << message.toStdString();
    EXPECT_TRUE(app.IsExitRequested());
    app.ExitInstance();
}

// A script's Exit asks whether the window may close as the window's close request does, by the closing script,
// in either language: when it says no, Exit answers false and nothing else happens (the calling script goes on
// with an object that works, nothing is cancelled, the program goes on); when it may close, Exit answers true,
// every later call on the object fails, and the program ends.
TEST_F(TarnAppTest, AScriptsExitAsksAndARefusedExitChangesNothing)
{
    constexpr int32_t VB = ScriptLanguage::VBScript;
    constexpr int32_t JS = ScriptLanguage::JavaScript;
    const QString says = u"Result.Succeeded = False\nResult.ErrorMessage = \"Export first.\""_s;
    const struct
    {
        const char* what;
        int32_t language;
        QString closing;
        bool exits;
        QString shown;
    } cases[] = {
        {"says no", VB, u"Result.Succeeded = False"_s, false, Text("MSG_PY_CLOSING_SCRIPT_KEEPS_WINDOW_OPEN")},
        {"reads the workspace and says why not", VB, u"n = Batches(0).Name\n"_s + says, false, u"Export first."_s},
        {"allows", VB, u"n = Batches.Count"_s, true, {}},
        {"says no in JScript", JS, u"Result.Succeeded = false;"_s, false,
         Text("MSG_PY_CLOSING_SCRIPT_KEEPS_WINDOW_OPEN")},
        {"reads the workspace and says why not in JScript", JS,
         u"var n = Batches.Item(0).Name; Result.Succeeded = false; Result.ErrorMessage = 'Export first.';"_s, false,
         u"Export first."_s},
        {"allows in JScript", JS, u"var n = Batches.Count;"_s, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        warningBox.warnings.clear();
        warningBox.informations.clear();
        CApplicationServices services(warningBox);
        CTarnApp app(services, Environment());
        ASSERT_TRUE(app.InitInstance());
        CMainFrame& frame = *app.GetMainFrame();
        CWorkspace& workspace = *frame.GetWorkspace();
        frame.UpdateCommands();
        ASSERT_TRUE(frame.GetCommands().Run(Command::NewBatch));
        static_cast<CBatch*>(workspace.First())->SetName(u"Mail"_s, {});
        CBatchTypeScript closing;
        closing.Name = u"Closing"_s;
        closing.Language = c.language;
        closing.Event = ScriptEvent::OnStationClosing;
        closing.Script = c.closing;
        // In place of the closing script that the row before left in the workspace.
        CBatchTypeScripts& scripts = workspace.BatchTypes.FindByUID(workspace.GetCurrentBatchTypeUID())->Scripts;
        for (int32_t i = scripts.GetSize() - 1; i > 0; --i) {
            if (scripts[i].Event == ScriptEvent::OnStationClosing)
                scripts.DeleteAt(i);
        }
        scripts.Add(closing);

        CBatchTypeScript caller;
        caller.Name = u"Leaves"_s;
        caller.Language = c.language;
        // Exit is a word of VBScript's own: its scripts name the member in brackets.
        caller.Script = c.language == VB ? u"ok = [Exit]()\nBatches(0).Name = \"after \" & ok"_s
                                         : u"var ok = Exit(); Batches.Item(0).Name = 'after ' + ok;"_s;
        CUnicodeString message;
        const bool succeeded = workspace.RunScript(caller, CBatchTypeScript(), 0, {}, {}, true, message);

        EXPECT_EQ(app.IsExitRequested(), c.exits);
        EXPECT_EQ(workspace.IsClosing(), c.exits);
        EXPECT_TRUE(frame.isVisible());
        if (c.exits) {
            EXPECT_FALSE(succeeded);
            EXPECT_TRUE(message.contains(Text("ERR_PY_OBJECT_DELETED"))) << message.toStdString();
            EXPECT_EQ(workspace.First()->GetName(), u"Mail"_s);
            EXPECT_EQ(warningBox.warnings, QStringList());
        } else {
            EXPECT_TRUE(succeeded) << message.toStdString();
            EXPECT_EQ(workspace.First()->GetName(), c.language == VB ? u"after False"_s : u"after false"_s);
            EXPECT_EQ(warningBox.warnings, QStringList{c.shown});
        }
        app.ExitInstance();
    }
}

// A termination signal during a long import from a hot folder ends the import between files and the program as
// Exit does: the pages imported are saved, their files taken from the folder, and every other file stays
// there, so that nothing is lost and nothing comes twice.
TEST_F(TarnAppTest, ATerminationSignalEndsAnImportBetweenFiles)
{
    constexpr int kFiles = 300;
    const QString folder = Path(u"hot"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        Image::CPixPtr pix(pixCreate(200, 300, 1));
        pixSetResolution(pix.get(), 300, 300);
        const QString first = folder + u"/scan0001.tif"_s;
        ASSERT_EQ(pixWriteTiff(QFile::encodeName(first).constData(), pix.get(), IFF_TIFF_G4, "w"), 0);
        for (int i = 2; i <= kFiles; ++i)
            ASSERT_TRUE(QFile::copy(first, folder + u"/scan%1.tif"_s.arg(i, 4, 10, QChar(u'0'))));
        // Written a while ago: the hot folder takes them at once.
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) {
            QFile written(file.filePath());
            ASSERT_TRUE(written.open(QIODevice::ReadWrite));
            ASSERT_TRUE(
                written.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        }
    }
    const CIgnoredSignal ignored(SIGTERM);
    ASSERT_TRUE(ignored.IsIgnored());
    QPointer<CMainFrame> frame;
    CStartupEnvironment environment = Environment();
    environment.mainWindowChanged = [&frame](QWidget* window) { frame = dynamic_cast<CMainFrame*>(window); };
    // Served while the import pumps the events between its pages.
    QTimer watch;
    int32_t pagesAtSignal = -1;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        CBatch* batch = frame ? frame->GetWorkspace()->GetActiveBatch() : nullptr;
        if (pagesAtSignal < 0 && batch && batch->GetPageCount() >= 5) {
            pagesAtSignal = batch->GetPageCount();
            ::kill(::getpid(), SIGTERM);
        }
    });
    const auto operate = [&] {
        ASSERT_TRUE(frame);
        CWorkspace& workspace = *frame->GetWorkspace();
        CBatchType& type = *workspace.BatchTypes.FindByUID(workspace.GetCurrentBatchTypeUID());
        type.ScanSource.SourceType = ScanSourceType::VirtualScan;
        type.ScanSource.SourceName = folder;
        type.ScanSource.RemoveLoadedFiles = true;
        watch.start(0);
        GetScanSupport().Scan(&workspace, frame, 0);
    };
    environment.stepObserver = [&](const char* step) {
        steps.append(QString::fromLatin1(step));
        if (qstrcmp(step, "StartupMessage") == 0)
            QTimer::singleShot(0, operate);
    };
    EXPECT_EQ(RunBounded(std::move(environment)), 0);
    watch.stop();
    ASSERT_GE(pagesAtSignal, 5);
    EXPECT_EQ(steps.mid(steps.size() - FullExit.size()), FullExit);
    const int saved = int(SavedWorkspaceText().count(u"Type=\"Page\""));
    const int left = int(QDir(folder).entryList(QDir::Files).size());
    EXPECT_EQ(saved + left, kFiles) << saved << " saved, " << left << " left";
    EXPECT_GE(saved, pagesAtSignal);
    // The import went on for at most a few files after the signal came.
    EXPECT_GT(left, kFiles / 2);
}
