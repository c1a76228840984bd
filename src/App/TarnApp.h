#pragma once

#include "Automation/AutomationShell.h"
#include "Platform/Ipc/SingleInstance.h"
#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"
#include "Shell/CommandTable.h"
#include "Workspace/ApplicationShell.h"

#include <QStringList>
#include <QTranslator>

#include <functional>
#include <memory>

class CAppSettings;
class CApplicationServices;
class CDialogDismisser;
class CAutomationServer;
class CMainFrame;
class CPellaryBRClient;
class CSplashWnd;
class CTerminationSignals;
class QDialog;
class QUrl;
class QWidget;

// What the start-up takes from its surroundings; a test gives its own.
struct CStartupEnvironment
{
    // The program's folder (with a trailing '/'): the hand-over file, translations, help and support tool.
    CUnicodeString programFolder;
    // The command line's arguments after the program's path.
    QStringList arguments;
    // Offer the automation object on the user's session bus.
    bool useSessionBus = true;
    // Opens the help pages and web pages.
    std::function<bool(const QUrl&)> openUrl;
    // Told when the main window comes (and null when it goes), to own the program's message boxes.
    std::function<void(QWidget* mainWindow)> mainWindowChanged;
    // Runs a modal dialog of the start-up and gives its result (exec when empty); tests answer it.
    std::function<int(QDialog&)> runDialog;
    // Hears the name of each start-up and exit step as it begins.
    std::function<void(const char* step)> stepObserver;

    // The program's own: its folder, the process's arguments, the session bus, the desktop's opener.
    static CStartupEnvironment OfProcess();
};

// The application object: it starts the workstation in a fixed order of steps, the services of the
// composition root among them, owns what it made while it runs and releases it in a fixed order when it
// ends.
class CTarnApp : public IApplicationShell, public IAutomationShell
{
public:
    // Command identifiers of the application's own commands.
    enum TCommand : int32_t
    {
        CommandExit = Command::Exit,
        CommandHelp = Command::HelpTopics,
        CommandSupport = Command::Support,
        CommandWebSite = Command::WebSite,
        CommandFeedback = Command::Feedback,
        CommandAbout = Command::About
    };

    CTarnApp(CApplicationServices& services, CStartupEnvironment environment);
    ~CTarnApp() override;

    // The start-up; true when the event loop is to run, false when the program is to end (another instance
    // took over, a switch was handled, the data folder cannot be written to, a termination signal came).
    bool InitInstance();
    // The end: the stop line, the services released in order, each even when an earlier one failed (the
    // failure is logged), and the settings saved once the main window has stored its layout in them. Does
    // nothing more unless the start-up got past the switches.
    void ExitInstance();

    // The application's commands.
    void OnCommand(int32_t command);
    // Exit: the workspace closes its script objects, the scripts that run stop as on the operator's Stop (one
    // in a Wait too), and every event loop ends.
    void OnExit();
    // A termination signal (SIGTERM, SIGINT, SIGHUP) ends the workstation as Exit does, the start-up too,
    // with nobody there to answer: a question on the way out is closed unanswered and a warning is logged.
    void OnTerminationSignal();
    // Exit was chosen or a termination signal came: the event loop is not (or no longer) to run.
    bool IsExitRequested() const { return m_exitRequested; }
    void OnHelp();
    void OnSupport();
    void OnWebSite();
    void OnFeedback();
    void OnAbout();
    // The text of the feedback page's address for the interface language.
    static CUnicodeString GetFeedbackUrl(int32_t language);

    CMainFrame* GetMainFrame() const { return m_mainFrame.get(); }
    CPellaryBRClient* GetBackgroundClient() const { return m_backgroundClient.Get(); }
    bool IsOtherInstanceRunning() const { return m_otherInstanceRunning; }
    bool IsStarted() const { return m_started; }
    const CUnicodeString& GetHelpFile() const { return m_helpFile; }
    bool IsAutomationRegistered() const;

    // IAutomationShell: the main window's, once it exists.
    void BringToFront() override;
    bool ScanWithScanner(const CUnicodeString& scannerName) override;
    void ReportScanFailure(const CUnicodeString& text) override;

    // IApplicationShell
    bool AreBatchTypesWriteLocked() const override { return m_externalBatchTypesFile; }
    int32_t GetInPlaceExportTaskId(const CBatch& batch) const override;
    void ShowRegParamsPanel(bool documents) override;
    bool AreBatchTypesLocked() const override { return m_batchTypesLocked; }
    // Storing false also clears the external-file flag.
    void SetBatchTypesLocked(bool locked) override;
    // The main window's batch-type list and script toolbar follow.
    void OnBatchTypesChanged() override;
    bool IsMainWindowAlive() const override { return m_mainFrame != nullptr && !m_exitRequested; }
    void RunIdleProcessing() override;
    bool MayCloseMainWindow() override;
    void QuitApplication() override;
    bool IsScanning() const override;
    // A scan into the main window's workspace with its current batch type, its pages processed for the
    // main window.
    void ScanWithCurrentBatchType() override;
    // The main window's export commands: its rule for the batch and command, and its export of the batch.
    bool CanExportBatch(const CBatch& batch, ExportCommand command) const override;
    void ExportBatch(CBatch& batch, ExportCommand command, bool skipOptions) override;

private:
    struct CStep;
    static const CStep StartupSteps[];

    void Observe(const char* step) const;
    bool CheckSingleInstance();
    // A settings file that cannot be read is put aside and reported; the start goes on with the defaults.
    bool CheckSettingsFile();
    bool ImportHandOver();
    bool CheckFirstRunStep();
    bool SelectLanguage();
    bool HandleSwitches();
    bool SetStarted();
    bool ShowSplash();
    bool SetTitle();
    bool LoadSettings();
    bool PrepareScripting();
    bool SetHelpFile();
    bool SetBatchTypesFile();
    bool RegisterClassObjects();
    bool StartBackgroundClient();
    bool StartCaptureServerClient();
    bool CreateApplicationDataFolders();
    bool PrepareExportTaskFiles();
    bool OpenWorkspace();
    bool LoginAtStart();
    bool WriteStartLine();
    bool LoadImageLibrary();
    bool CreateScanSupport();
    bool RegisterPropertyClasses();
    bool CreateMainWindow();
    bool CheckBatchTypesLock();
    bool UpdateBatchTypes();
    bool SelectStartupBatchType();
    bool RefreshBatchTypes();
    bool SaveBatchTypes();
    bool SaveWorkspace();
    bool PaintMainWindow();
    bool PostStartupMessage();

    bool OpenUrl(const QUrl& url) const;
    // Opens a file installed beside the program (the help pages at the fragment, the support tool); when
    // it is missing, a box over the window (over) tells the operator which file was looked for.
    void OpenInstalledFile(const CUnicodeString& path, const QString& fragment, QWidget* over);
    // Runs one release step of the exit; a failure is logged and the exit goes on.
    void Release(const char* step, const std::function<void()>& release);

    CApplicationServices& m_services;
    CStartupEnvironment m_environment;
    CUnicodeString m_helpFile;
    std::unique_ptr<CMainFrame> m_mainFrame;
    std::unique_ptr<CAppSettings> m_settings;
    CPtr<CPellaryBRClient> m_backgroundClient;
    std::unique_ptr<CAutomationServer> m_automation;
    std::unique_ptr<CSplashWnd> m_splash;
    std::unique_ptr<CTerminationSignals> m_terminationSignals;
    std::unique_ptr<CDialogDismisser> m_dialogDismisser;
    CSingleInstance m_singleInstance;
    QTranslator m_translator;
    bool m_propertyClassesRegistered = false;
    CUnicodeString m_batchTypesPath;
    bool m_batchTypesLocked = false;
    bool m_externalBatchTypesFile = false;
    bool m_otherInstanceRunning = false;
    bool m_firstRun = false;
    bool m_started = false;
    bool m_scanSupportStarted = false;
    bool m_exitRequested = false;
};

// Runs the workstation: the start-up, the event loop, the end; returns the exit code.
int RunApplication(CApplicationServices& services, CStartupEnvironment environment);
