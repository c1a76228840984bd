/*
 * Runs the workstation from its first check to its last release. RunApplication walks a table of
 * start-up steps, enters the event loop if they all passed and no end was requested, then releases
 * what was started. The steps share state through members: settings, paths and the first-run flag
 * are set by early steps and read by later ones, so the table's order matters. The main frame
 * exists from the workspace step on but becomes a window several steps later, so calls from
 * outside test the frame, and for scanning also m_scanSupportStarted.
 */
#include "App/TarnApp.h"

#include "App/ApplicationServices.h"

#include "Automation/AutomationServer.h"
#include "BackgroundClient/PellaryBRClient.h"
#include "Dialogs/QVExportSecurityDlg.h"
#include "Frame/AboutDialog.h"
#include "Frame/InstallationHandOver.h"
#include "Frame/MainFrame.h"
#include "Frame/ProgramVersion.h"
#include "Frame/SplashWnd.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Platform/Objects/SetupBase.h"
#include "Platform/Objects/Warning.h"
#include "Platform/Scripting/ScriptWatchdog.h"
#include "Platform/Window/DialogDismisser.h"
#include "ScanSupport/ScanSupport.h"
#include "Services/Log/Log.h"
#include "Services/Log/LogTrim.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Process/CommandLine.h"
#include "Services/Process/HeapReserve.h"
#include "Services/Process/ProgramEntry.h"
#include "Services/Process/RegisteredMessages.h"
#include "Services/Process/TerminationSignals.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Services/Server/ServerLogin.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/InterfaceLanguage.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Shell/CommandTable.h"
#include "Shell/ExportCommandRules.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/BatchTypes/BatchTypes.h"
#include "Workspace/Workspace.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDate>
#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSettings>
#include <QUrl>

#include <cstring>

using namespace Qt::StringLiterals;

namespace
{
// How long a later start waits for the running instance to take its arguments.
constexpr int32_t HandOverTimeoutMs = 30000;

CUnicodeString Text(const char* id)
{
    return Messages::Text(QString::fromLatin1(id));
}
} // namespace

// One row of the start-up table: the name handed to the step observer and the member function to
// call. Release reports its own step names to the same observer, so an observer sees the start and
// the end as one sequence.
struct CTarnApp::CStep
{
    const char* name;
    bool (CTarnApp::*run)();
};

// The start-up, in its order. A step that returns false ends it.
const CTarnApp::CStep CTarnApp::StartupSteps[] = {
    {"SingleInstance", &CTarnApp::CheckSingleInstance},
    {"SettingsFile", &CTarnApp::CheckSettingsFile},
    {"HandOver", &CTarnApp::ImportHandOver},
    {"FirstRun", &CTarnApp::CheckFirstRunStep},
    {"InterfaceLanguage", &CTarnApp::SelectLanguage},
    {"Switches", &CTarnApp::HandleSwitches},
    {"Started", &CTarnApp::SetStarted},
    {"Splash", &CTarnApp::ShowSplash},
    {"Title", &CTarnApp::SetTitle},
    {"Settings", &CTarnApp::LoadSettings},
    {"ScriptingEnvironment", &CTarnApp::PrepareScripting},
    {"HelpFile", &CTarnApp::SetHelpFile},
    {"BatchTypesPath", &CTarnApp::SetBatchTypesFile},
    {"Automation", &CTarnApp::RegisterClassObjects},
    {"BackgroundClient", &CTarnApp::StartBackgroundClient},
    {"CaptureServerClient", &CTarnApp::StartCaptureServerClient},
    {"ApplicationDataFolders", &CTarnApp::CreateApplicationDataFolders},
    {"ExportTaskFiles", &CTarnApp::PrepareExportTaskFiles},
    {"Workspace", &CTarnApp::OpenWorkspace},
    {"Login", &CTarnApp::LoginAtStart},
    {"StartLine", &CTarnApp::WriteStartLine},
    {"ImageLibrary", &CTarnApp::LoadImageLibrary},
    {"ScanSupport", &CTarnApp::CreateScanSupport},
    {"PropertyClasses", &CTarnApp::RegisterPropertyClasses},
    {"MainWindow", &CTarnApp::CreateMainWindow},
    {"BatchTypesLock", &CTarnApp::CheckBatchTypesLock},
    {"BatchTypesUpdate", &CTarnApp::UpdateBatchTypes},
    {"StartupBatchType", &CTarnApp::SelectStartupBatchType},
    {"RefreshBatchTypes", &CTarnApp::RefreshBatchTypes},
    {"SaveBatchTypes", &CTarnApp::SaveBatchTypes},
    {"SaveWorkspace", &CTarnApp::SaveWorkspace},
    {"Paint", &CTarnApp::PaintMainWindow},
    {"StartupMessage", &CTarnApp::PostStartupMessage},
};

CStartupEnvironment CStartupEnvironment::OfProcess()
{
    CStartupEnvironment environment;
    environment.programFolder = GetModuleDrivePath();
    // The first argument is the program itself; what remains is what the switches are looked up in
    // and what a running instance is handed.
    environment.arguments = QCoreApplication::arguments().mid(1);
    environment.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return environment;
}

CTarnApp::CTarnApp(CApplicationServices& services, CStartupEnvironment environment)
    : m_services(services), m_environment(std::move(environment)), m_singleInstance(CSingleInstance::GetEndpointName())
{
    // From the first step of the start-up on, a termination signal ends the program by the way of Exit.
    m_terminationSignals = std::make_unique<CTerminationSignals>([this](int) { OnTerminationSignal(); });
}

// ExitInstance normally has emptied these members already, which is why each use is guarded. The
// background client and the scan support let go of the main window before it is destroyed, and the
// settings outlive the window.
CTarnApp::~CTarnApp()
{
    // The order of the exit, for what a start that failed half-way leaves.
    m_terminationSignals.reset();
    m_splash.reset();
    m_automation.reset();
    m_services.StopScanSupport();
    if (m_mainFrame && m_environment.mainWindowChanged)
        m_environment.mainWindowChanged(nullptr);
    if (m_backgroundClient)
        m_backgroundClient->SetMainWindow(nullptr);
    m_mainFrame.reset();
    SetApplicationShell(nullptr);
    if (m_backgroundClient)
        m_backgroundClient->Disconnect();
    m_backgroundClient = nullptr;
    SetAppSettings(nullptr);
    m_settings.reset();
    if (QCoreApplication::instance())
        QCoreApplication::removeTranslator(&m_translator);
}

void CTarnApp::Observe(const char* step) const
{
    if (m_environment.stepObserver)
        m_environment.stepObserver(step);
}

bool CTarnApp::InitInstance()
{
    // Drops the splash on each way out of the start: a step that returns false, a requested exit,
    // an exception or success. It holds a reference to the member because the splash does not
    // exist yet here; ShowSplash makes it later.
    struct CDropSplash
    {
        std::unique_ptr<CSplashWnd>& splash;
        ~CDropSplash() { splash.reset(); }
    } dropSplash{m_splash};
    for (const CStep& step : StartupSteps) {
        Observe(step.name);
        if (!(this->*step.run)())
            return false;
        // A termination signal that came while the step ran, unheard by an event loop, ends the start here.
        m_terminationSignals->DeliverPending();
        // QCoreApplication::exit does nothing while no event loop runs, so a request to end made
        // during a step would be lost without this flag. False is returned as for a refused step,
        // and RunApplication then skips the event loop.
        if (m_exitRequested)
            return false;
    }
    // The workspace and the window are built: the heap's reserve has served.
    GiveBackFreeHeap();
    return true;
}

// Has three outcomes. With the lock taken the start goes on; with a lock that cannot be made the
// operator is warned, or the start goes on to a better message; with another instance running, the
// arguments are handed to it and this start ends. As m_started is still false then, ExitInstance
// has nothing to release.
bool CTarnApp::CheckSingleInstance()
{
    // One workstation per workspace too, whatever runtime folder a start was given.
    const CUnicodeString data = GetApplicationDataPath();
    // The callback runs in the instance that holds the lock, for each later start that hands over.
    // It makes no use of the arguments, and until the workspace step has made the frame it does
    // nothing.
    if (m_singleInstance.Acquire(
            [this](const QStringList&) {
                if (m_mainFrame)
                    m_mainFrame->BringToFront();
            },
            data, HandOverTimeoutMs))
        return true;
    if (const auto& failure = m_singleInstance.GetLockFailure()) {
        // A folder that nothing can be created in is refused with its own message a few steps on, before
        // anything is written.
        if (!failure->notAFile && !FileSystem::CanCreateFilesIn(data))
            return true;
        Warning(failure->notAFile ? Messages::Format(u"MSG_PY_INSTANCE_LOCK_NOT_A_FILE"_s, {failure->path})
                                  : Messages::Format(u"MSG_PY_INSTANCE_NOT_LOCKED"_s,
                                                     {failure->path, AnsiToUnicode(std::strerror(failure->error))}));
        return false;
    }
    // The lock is held by another instance. An empty path means that it is not known where that
    // instance can be reached, so nothing can be handed over and the warning names the note's path
    // instead.
    m_otherInstanceRunning = true;
    const CUnicodeString& runningAt = m_singleInstance.GetRunningInstancePath();
    if (runningAt.isEmpty()) {
        const CUnicodeString& inTheWay = m_singleInstance.GetNoteInTheWay();
        Warning(Messages::Format(u"MSG_PY_INSTANCE_NOT_NOTED"_s,
                                 {inTheWay.isEmpty() ? CSingleInstance::GetNotePath(data) : inTheWay}));
    } else if (!CSingleInstance::HandOverAt(runningAt, m_environment.arguments, HandOverTimeoutMs))
        Warning(Text("MSG_PY_INSTANCE_NOT_ANSWERING"));
    return false;
}

bool CTarnApp::CheckSettingsFile()
{
    const CUnicodeString path = CSetupBase::GetSettingsFilePath();
    // Only a file that cannot be parsed counts as damaged. A missing file is the normal case of a
    // first run, and one that cannot be read for another reason gives a different status and is
    // left where it is.
    if (!FileSystem::Exists(path) || QSettings(path, QSettings::IniFormat).status() != QSettings::FormatError)
        return true;
    // Kept for the operator to look at; the program starts with its defaults.
    const CUnicodeString aside = path + u".damaged"_s;
    FileSystem::RenameFile(aside, path);
    // It may hold the stored login.
    QFile::setPermissions(aside, QFile::ReadOwner | QFile::WriteOwner);
    const CUnicodeString text = Messages::Format(u"MSG_PY_SETTINGS_DAMAGED"_s, {path, aside});
    WriteLogRecord(text, {}, true, true);
    Warning(text);
    return true;
}

bool CTarnApp::ImportHandOver()
{
    ImportClickOnceSettings(m_environment.programFolder);
    return true;
}

bool CTarnApp::CheckFirstRunStep()
{
    // Kept in a member because two later steps depend on it: the choice of the interface language
    // and the debugging setting in LoadSettings.
    m_firstRun = CheckFirstRun();
    return true;
}

bool CTarnApp::SelectLanguage()
{
    const CUnicodeString folder = FileSystem::MergePath(m_environment.programFolder, u"translations"_s);
    const int32_t language = SelectInterfaceLanguage(m_firstRun, GetOfferedInterfaceLanguages(folder));
    // English needs no translator, as the texts are used without one. If the translation for
    // another language does not load, none is installed and the start goes on.
    if (language != InterfaceLanguage::English &&
        m_translator.load(u"pellary_"_s + GetInterfaceLanguageCode(language), folder))
        QCoreApplication::installTranslator(&m_translator);
    return true;
}

bool CTarnApp::HandleSwitches()
{
    // Both switches do their work and then return false to end the start. This comes before
    // SetStarted, so ExitInstance returns at once and no stop line reaches the log.
    if (HasCommandLineSwitch(m_environment.arguments, u"Install"_s)) {
        AutomationServer::Install(GetModuleFilePath());
        return false;
    }
    if (HasCommandLineSwitch(m_environment.arguments, u"Deinstall"_s)) {
        AutomationServer::Deinstall();
        return false;
    }
    return true;
}

bool CTarnApp::SetStarted()
{
    // From here on the end has work to do.
    m_started = true;
    return true;
}

bool CTarnApp::ShowSplash()
{
    m_splash = std::make_unique<CSplashWnd>();
    m_splash->Show();
    return true;
}

bool CTarnApp::SetTitle()
{
    QGuiApplication::setApplicationDisplayName(Text("MSG_PY_TITLE"));
    return true;
}

bool CTarnApp::LoadSettings()
{
    m_settings = std::make_unique<CAppSettings>();
    // PrepareScripting and the steps after it read the settings through m_settings or the global
    // pointer, so both are set here. ExitInstance clears the global pointer before it destroys the
    // object.
    SetAppSettings(m_settings.get());
    m_settings->Load();
    // Set after Load, so that it overrides whatever was read: on a first run PrepareScripting then
    // turns script debugging on.
    if (m_firstRun)
        m_settings->DisableDebugging = false;
    return true;
}

bool CTarnApp::PrepareScripting()
{
    m_services.StartScriptHost();
    const CPtr<IScriptingEnvironment> environment =
        CreateObject<IScriptingEnvironment>(ScriptHostClass::ScriptingEnvironment);
    PY_ASSERT(environment);
    environment->SetDebuggingEnabled(!m_settings->DisableDebugging);
    return true;
}

bool CTarnApp::SetHelpFile()
{
    // The file name contains the number of the current interface language, so this step has to
    // follow SelectLanguage.
    m_helpFile = FileSystem::MergePath(
        m_environment.programFolder,
        u"Pellary"_s + QLatin1String(PY_EDITION_CODE) + QString::number(GetCurrentInterfaceLanguage()), u"html"_s);
    return true;
}

bool CTarnApp::SetBatchTypesFile()
{
    // The default goes in first and the switch can replace it. CheckBatchTypesLock later compares
    // the path with the default again to tell whether the file came from elsewhere.
    m_batchTypesPath = GetDefaultBatchTypesPath();
    FindCommandLineSwitchValue(m_environment.arguments, u"BatchTypes"_s, m_batchTypesPath);
    SetBatchTypesPath(m_batchTypesPath);
    return true;
}

bool CTarnApp::RegisterClassObjects()
{
    // Without the session bus m_automation stays null, and IsAutomationRegistered answers false.
    if (!m_environment.useSessionBus)
        return true;
    m_automation = std::make_unique<CAutomationServer>(*this);
    CUnicodeString reason;
    // A failed registration is logged and does not end the start; the program then runs without
    // being reachable through automation.
    if (!m_automation->Register(QDBusConnection::sessionBus(), reason))
        WriteLogRecord(Messages::Format(u"MSG_PY_LOG_AUTOMATION_UNAVAILABLE"_s, {reason}), {}, true, true);
    return true;
}

void CTarnApp::BringToFront()
{
    if (m_mainFrame)
        m_mainFrame->BringToFront();
}

void CTarnApp::ReportScanFailure(const CUnicodeString& text)
{
    if (m_mainFrame)
        m_mainFrame->ReportScanFailure(text);
}

bool CTarnApp::ScanWithScanner(const CUnicodeString& scannerName)
{
    // The frame alone is not enough: it exists from OpenWorkspace on, but scanning becomes
    // possible only after CreateScanSupport, and no longer once ExitInstance has begun to stop it.
    return m_mainFrame && m_scanSupportStarted && m_mainFrame->ScanWithScanner(scannerName);
}

namespace
{
int32_t CommandOf(ExportCommand command)
{
    switch (command) {
    case ExportCommand::Default:
        return Command::ExportDefault;
    case ExportCommand::CaptureServer:
        return Command::ExportToServer;
    case ExportCommand::Halvern:
        return Command::ExportToHalvern;
    case ExportCommand::Folder:
        return Command::ExportToFolder;
    case ExportCommand::Ftp:
        return Command::ExportToFtp;
    case ExportCommand::Script:
        return Command::ExportByScript;
    }
    // Reached only by a value that is none of the cases above. The switch has no default label, so
    // the compiler can point out an enumerator added without a command.
    PY_INTERNAL_ERROR();
}
} // namespace

bool CTarnApp::CanExportBatch(const CBatch& batch, ExportCommand command) const
{
    // The export engine and the workspace are both needed for the answer, so before they exist no
    // export is allowed. ExportBatch asserts the frame instead of testing it; callers are expected
    // to ask here first.
    if (!m_mainFrame || !m_mainFrame->GetWorkspace() || !m_mainFrame->GetExportEngine())
        return false;
    return MayExportBatch(batch, CommandOf(command), m_mainFrame->GetExportEngine()->IsExportRunning(),
                          m_batchTypesLocked, m_mainFrame->GetWorkspace()->BatchTypes);
}

void CTarnApp::ExportBatch(CBatch& batch, ExportCommand command, bool skipOptions)
{
    PY_ASSERT(m_mainFrame);
    m_mainFrame->ExportBatch(&batch, CommandOf(command), skipOptions);
}

bool CTarnApp::MayCloseMainWindow()
{
    return m_mainFrame && m_mainFrame->MayClose();
}

// Cancels the running work and then ends the program in two ways at once: exit(0) leaves a running
// event loop, and m_exitRequested covers the start-up, where no loop runs yet. InitInstance reads
// the flag after each step and RunApplication reads it before entering the loop.
void CTarnApp::QuitApplication()
{
    if (m_mainFrame)
        m_mainFrame->CancelRunningWork();
    m_exitRequested = true;
    QCoreApplication::exit(0);
}

bool CTarnApp::IsScanning() const
{
    return m_scanSupportStarted && HasScanSupport() && GetScanSupport().IsScanning();
}

void CTarnApp::ScanWithCurrentBatchType()
{
    if (m_mainFrame && m_scanSupportStarted && m_mainFrame->GetWorkspace())
        GetScanSupport().Scan(m_mainFrame->GetWorkspace(), m_mainFrame.get(), 0);
}

bool CTarnApp::StartBackgroundClient()
{
    // The client object is made even when the setting keeps it from starting, or when the start
    // fails. CreateMainWindow and the exit therefore work with it in the same way in all three
    // cases.
    m_backgroundClient = MakeObject<CPellaryBRClient>();
    if (CSetup<bool>(u"Shell/Frames"_s, u"RunBackgroundTasks"_s, true).Get()) {
        try {
            m_backgroundClient->Start();
        } catch (const CException&) {
            // The exports run without the helper until it can be reached.
        }
    }
    return true;
}

bool CTarnApp::StartCaptureServerClient()
{
    m_services.StartCaptureServerClient();
    return true;
}

bool CTarnApp::CreateApplicationDataFolders()
{
    const CUnicodeString appData = GetApplicationDataPath();
    QStringList folders;
    // Walks the page file kinds by their numeric values, so it relies on them being consecutive
    // from PageFileImage to PageFileServerThumbnail. A kind added outside that range would get no
    // folder here.
    for (unsigned kind = PageFileImage; kind <= PageFileServerThumbnail; ++kind)
        folders.append(FileSystem::MergePath(appData, GetWorkspaceItemSubfolder(TPageFileKind(kind))));
    folders.append(GetScanProfilesFolder({}));
    folders.append(FileSystem::MergePath(appData, u"Attachments"_s));
    folders.append(FileSystem::MergePath(appData, u"http"_s));
    folders.append(FileSystem::MergePath(appData, u"https"_s));
    // The folder has to exist before the tests below can say anything about it. The subfolders
    // wait until the tests have passed.
    if (!FileSystem::IsFolder(appData))
        FileSystem::CreateFolder(appData);
    // Nothing could be saved there, from the start-up's own saves on, or found again: said once, before anything
    // fails, and the workstation closes.
    const char* refusal = !FileSystem::CanCreateFilesIn(appData) ? "MSG_PY_DATA_FOLDER_READ_ONLY"
                          : !FileSystem::CanListFolder(appData)  ? "MSG_PY_DATA_FOLDER_NOT_READABLE"
                                                                 : nullptr;
    if (refusal) {
        const CUnicodeString text = Messages::Format(QString::fromLatin1(refusal), {appData});
        WriteLogRecord(text, {}, true, true);
        Warning(text);
        return false;
    }
    for (const QString& folder : folders)
        if (!FileSystem::IsFolder(folder))
            FileSystem::CreateFolder(folder);
    return true;
}

bool CTarnApp::PrepareExportTaskFiles()
{
    m_services.StartExportTaskFiles();
    return true;
}

bool CTarnApp::OpenWorkspace()
{
    // Makes the frame without its window parts; CreateMainWindow calls Create several steps later.
    // The shell is set before the workspace opens, so that the workspace can ask it from the
    // start.
    m_mainFrame = std::make_unique<CMainFrame>();
    SetApplicationShell(this);
    m_mainFrame->OpenWorkspace();
    return true;
}

bool CTarnApp::LoginAtStart()
{
    // Asks only if a log server with a valid root is set, the option is on and a login is stored.
    // Cancelling the dialog ends the whole start. As m_started is already true by then,
    // ExitInstance releases the workspace and the other services in order.
    const CUnicodeString server = CSetup<CUnicodeString>(SettingsSectionShell, SettingLogServer, {}).Get();
    if (GetServerRootFromUrl(server).isEmpty() ||
        !CSetup<bool>(SettingsSectionShell, u"EnterBasicAuthInfoOnStart"_s, false).Get())
        return true;
    // Asked for only where a login is stored; the operator types it again at each start.
    CUnicodeString user;
    CUnicodeString password;
    LoadServersAuth(user, password);
    if (user.isEmpty() && password.isEmpty())
        return true;
    // The splash is still up at this point, since InitInstance drops it only on its way out, and
    // so it can serve as the dialog's parent.
    CQVExportSecurityDlg dialog({}, {}, m_splash.get());
    dialog.ChooseUserLogin();
    const int result = m_environment.runDialog ? m_environment.runDialog(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return false;
    try {
        SaveServersAuth(dialog.GetUserName(), dialog.GetPassword());
    } catch (const CCheckException& refusal) {
        // The stored login stays; the start goes on.
        Warning(refusal);
    }
    return true;
}

bool CTarnApp::WriteStartLine()
{
    TrimLogFile(GetLogFolderFilePath(LogFileName), QDate::currentDate());
    WriteLogRecord(Text("MSG_PY_LOG_START_WORK"), {}, false, false);
    return true;
}

bool CTarnApp::LoadImageLibrary()
{
    m_services.StartImageLibrary();
    return true;
}

bool CTarnApp::CreateScanSupport()
{
    // The scan support keeps reporting to the frame passed here, so it must be stopped before the
    // frame is destroyed; the exit and the destructor both keep to that.
    m_services.StartScanSupport(m_mainFrame.get());
    m_scanSupportStarted = true;
    return true;
}

bool CTarnApp::RegisterPropertyClasses()
{
    m_services.StartPropertyClasses();
    return true;
}

int32_t CTarnApp::GetInPlaceExportTaskId(const CBatch& batch) const
{
    const CExportEngine* engine = m_mainFrame ? m_mainFrame->GetExportEngine() : nullptr;
    // The answer is -1 when there is no frame or no engine, which is also what the workspace gets
    // while it closes, because m_mainFrame has been emptied by then.
    return engine ? engine->GetInPlaceExportTaskId(batch) : -1;
}

void CTarnApp::ShowRegParamsPanel(bool documents)
{
    if (m_mainFrame)
        m_mainFrame->ShowRegParams(documents);
}

bool CTarnApp::CreateMainWindow()
{
    // The window's menus reach the application's own commands.
    for (const int32_t command :
         {CommandExit, CommandHelp, CommandSupport, CommandWebSite, CommandFeedback, CommandAbout})
        m_mainFrame->GetCommands().SetHandler(command, [this, command] { OnCommand(command); });
    m_mainFrame->Create();
    if (m_environment.mainWindowChanged)
        m_environment.mainWindowChanged(m_mainFrame.get());
    if (m_backgroundClient) {
        m_backgroundClient->SetMainWindow(m_mainFrame.get());
        m_mainFrame->SetBackgroundClient(m_backgroundClient.Get());
    }
    m_mainFrame->RefreshRescanTasks();
    return true;
}

void CTarnApp::RunIdleProcessing()
{
    if (m_mainFrame)
        m_mainFrame->UpdateCommands();
}

bool CTarnApp::CheckBatchTypesLock()
{
    CWorkspace& workspace = *m_mainFrame->GetWorkspace();
    const CUnicodeString password = workspace.BatchTypes.GetPassword();
    // The batch types are locked unless their password is the default one or equals the one the
    // workspace holds. With a password of their own that the workspace does not hold, they are
    // locked, and the file also counts as external if its path differs from the default.
    if (password != DefaultBatchTypesPassword && password != workspace.BatchTypesPassword) {
        m_batchTypesLocked = true;
        m_externalBatchTypesFile = m_batchTypesPath != GetDefaultBatchTypesPath();
    }
    return true;
}

bool CTarnApp::UpdateBatchTypes()
{
    m_mainFrame->GetWorkspace()->UpdateBatchTypes(false);
    return true;
}

bool CTarnApp::SelectStartupBatchType()
{
    CWorkspace& workspace = *m_mainFrame->GetWorkspace();
    const CUnicodeString name = CSetup<CUnicodeString>(SettingsSectionShell, SettingStartupBatchType, {}).Get();
    if (name.isEmpty())
        return true;
    // A name that matches no batch type, or one that is already current, changes nothing, so the
    // workspace is told only of a real change.
    if (const CBatchType* type = workspace.BatchTypes.FindByName(name);
        type && type->UID != workspace.GetCurrentBatchTypeUID())
        workspace.OnBatchTypeChanged(type->UID);
    return true;
}

bool CTarnApp::RefreshBatchTypes()
{
    m_mainFrame->GetWorkspace()->UpdateAllBatchTypes();
    return true;
}

bool CTarnApp::SaveBatchTypes()
{
    m_mainFrame->GetWorkspace()->BatchTypes.Save({}, nullptr, {}, false);
    return true;
}

bool CTarnApp::SaveWorkspace()
{
    m_mainFrame->GetWorkspace()->Save();
    return true;
}

bool CTarnApp::PaintMainWindow()
{
    m_mainFrame->repaint();
    return true;
}

bool CTarnApp::PostStartupMessage()
{
    PostRegisteredMessage(m_mainFrame.get(), WM_QUORV_PELLARY_STARTUP);
    return true;
}

// Runs one step of the exit and logs a failure instead of passing it on, so that one service
// failing to close does not keep the later ones from being released or the settings from being
// saved.
void CTarnApp::Release(const char* step, const std::function<void()>& release)
{
    Observe(step);
    try {
        release();
    } catch (const CException& error) {
        WriteLogRecord(
            Messages::Format(u"MSG_PY_LOG_RELEASE_FAILED"_s, {QString::fromLatin1(step), error.GetMessage()}), {}, true,
            true);
    } catch (const std::exception& error) {
        WriteLogRecord(Messages::Format(u"MSG_PY_LOG_RELEASE_FAILED"_s,
                                        {QString::fromLatin1(step), QString::fromLocal8Bit(error.what())}),
                       {}, true, true);
    }
}

void CTarnApp::ExitInstance()
{
    if (!m_started)
        return;
    // Each service goes only after the last one that uses it: those that reach into the main window first,
    // then the window with its workspace (which stores what is still being typed and closes the workspace,
    // asking the shell and the settings as it goes), and the settings it wrote its layout to last.
    Release("StopLine", [] { WriteLogRecord(Text("MSG_PY_LOG_STOP_WORK"), {}, false, false); });
    Release("Automation", [this] { m_automation.reset(); });
    Release("ScanSupport", [this] {
        // Cleared first, so that requests to scan, and questions whether a scan runs, are answered
        // with no while the scan support is being taken down.
        m_scanSupportStarted = false;
        m_services.StopScanSupport();
    });
    Release("MainWindow", [this] {
        if (m_backgroundClient)
            m_backgroundClient->SetMainWindow(nullptr);
        // The frame is moved out of the member before it closes. Calls that come back to the
        // application meanwhile find m_mainFrame null and do nothing, instead of reaching a window
        // that is going away.
        std::unique_ptr<CMainFrame> frame = std::move(m_mainFrame);
        if (frame && m_environment.mainWindowChanged)
            m_environment.mainWindowChanged(nullptr);
        // The workspace asks the shell while its closing save runs.
        const auto clearShell = qScopeGuard([] { SetApplicationShell(nullptr); });
        if (frame)
            frame->CloseWorkspace();
        // Destroyed explicitly while the shell is still set. Left to the end of the block, the
        // guard, declared after the frame, would clear the shell first.
        frame.reset();
    });
    Release("BackgroundClient", [this] {
        CPtr<CPellaryBRClient> client = std::move(m_backgroundClient);
        if (client)
            client->Disconnect();
    });
    Release("SaveSettings", [this] {
        // Comes after the window, which writes its layout into the settings as it goes, and before
        // the step that destroys them.
        if (m_settings)
            m_settings->Save();
    });
    Release("Settings", [this] {
        SetAppSettings(nullptr);
        m_settings.reset();
    });
    m_terminationSignals.reset();
    m_dialogDismisser.reset();
}

bool CTarnApp::IsAutomationRegistered() const
{
    return m_automation && m_automation->IsRegistered();
}

void CTarnApp::SetBatchTypesLocked(bool locked)
{
    m_batchTypesLocked = locked;
    // Unlocking also clears the mark of an external file. Locking leaves that mark as it is and
    // has the window, if there is one, apply the lock.
    if (!locked)
        m_externalBatchTypesFile = false;
    else if (m_mainFrame)
        m_mainFrame->ApplyBatchTypeLock();
}

void CTarnApp::OnBatchTypesChanged()
{
    if (m_mainFrame)
        m_mainFrame->OnBatchTypesChanged();
}

bool CTarnApp::OpenUrl(const QUrl& url) const
{
    return m_environment.openUrl && m_environment.openUrl(url);
}

void CTarnApp::OnCommand(int32_t command)
{
    switch (command) {
    case CommandExit:
        OnExit();
        break;
    case CommandHelp:
        OnHelp();
        break;
    case CommandSupport:
        OnSupport();
        break;
    case CommandWebSite:
        OnWebSite();
        break;
    case CommandFeedback:
        OnFeedback();
        break;
    case CommandAbout:
        OnAbout();
        break;
    default:
        PY_INTERNAL_ERROR();
    }
}

// The orderly end, taken by the Exit command and by a termination signal. The workspace is marked
// as closing before the scripts are stopped and the loop is left, and the flag covers an end
// during the start-up, as in QuitApplication.
void CTarnApp::OnExit()
{
    if (m_mainFrame && m_mainFrame->GetWorkspace())
        m_mainFrame->GetWorkspace()->SetClosing();
    // The scripts that run stop as on the operator's Stop, one in a Wait too.
    StopScriptRuns();
    m_exitRequested = true;
    QCoreApplication::exit(0);
}

void CTarnApp::OnTerminationSignal()
{
    // The dismisser doubles as the mark that a signal was already handled, so a second signal
    // changes nothing. It lives until the end of ExitInstance.
    if (m_dialogDismisser)
        return;
    // Warnings go to the log before anything else, so that no box raised on the way out waits for
    // an answer.
    m_services.SendWarningsToLog();
    m_dialogDismisser = std::make_unique<CDialogDismisser>();
    // Ends every event loop, those of the boxes open now too.
    OnExit();
}

void CTarnApp::OpenInstalledFile(const CUnicodeString& path, const QString& fragment, QWidget* over)
{
    // A missing file is reported in a box over the given window. The box goes through the frame's
    // dialog runner if there is a frame, so it is run like the window's other dialogs.
    if (FileSystem::Exists(path)) {
        QUrl url = QUrl::fromLocalFile(path);
        if (!fragment.isEmpty())
            url.setFragment(fragment);
        OpenUrl(url);
        return;
    }
    QMessageBox box(QMessageBox::Warning, Text("MSG_PY_TITLE"),
                    Messages::Format(u"MSG_PY_INSTALLED_FILE_MISSING"_s, {path}), QMessageBox::Ok, over);
    if (m_mainFrame)
        m_mainFrame->RunDialog(box);
    else
        box.exec();
}

void CTarnApp::OnHelp()
{
    OpenInstalledFile(m_helpFile, {}, m_mainFrame.get());
}

void CTarnApp::OnSupport()
{
    OpenInstalledFile(m_helpFile, u"Appendix/support"_s, m_mainFrame.get());
}

void CTarnApp::OnWebSite()
{
    OpenUrl(QUrl(Text("MSG_PY_WEBSITE_URL")));
}

CUnicodeString CTarnApp::GetFeedbackUrl(int32_t language)
{
    // The values fill the text's placeholders by position. The two empty ones hold the third and
    // fourth places, so that the name of the window stays the fifth.
    return Messages::Format(
        u"MSG_PY_FEEDBACK_URL"_s,
        {QString::number(GetFeedbackLanguageId(language)), GetProgramVersionText(), {}, {}, u"PY main window"_s});
}

void CTarnApp::OnFeedback()
{
    OpenUrl(QUrl(GetFeedbackUrl(GetCurrentInterfaceLanguage())));
}

void CTarnApp::OnAbout()
{
    // The dialog opens its files through this callback, with itself or another widget as the
    // parent of the message about a missing file.
    CAboutDialog dialog(m_mainFrame.get(), m_environment.programFolder,
                        [this](const CUnicodeString& path, QWidget* over) { OpenInstalledFile(path, {}, over); });
    if (m_mainFrame)
        m_mainFrame->RunDialog(dialog);
    else
        dialog.exec();
}

// Returns the event loop's code, or 0 when the start ended early, for instance after arguments
// were handed to a running instance. The services are passed in and outlive the application
// object, so a rethrown error can still be shown through their warning sink.
int RunApplication(CApplicationServices& services, CStartupEnvironment environment)
{
    CTarnApp app(services, std::move(environment));
    bool run = false;
    try {
        run = app.InitInstance();
    } catch (...) {
        // What was started is released in order before the failure is shown.
        app.ExitInstance();
        throw;
    }
    // A termination signal may have come while the start-up ran.
    const int code = run && !app.IsExitRequested() ? QApplication::exec() : 0;
    app.ExitInstance();
    return code;
}
