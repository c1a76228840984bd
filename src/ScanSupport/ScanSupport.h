#pragma once

#include "ImagesImport/ImageFiles.h"
#include "ImagesImport/ScannedFile.h"
#include "Platform/Objects/Array.h"
#include "Platform/Objects/Object.h"
#include "Platform/Scanner/Imbrel.h"

#include <QDateTime>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

class CImageAdder;
class CWorkspace;
class IPageProcessCallback;
class IScanDialog;
class IScanSupportShell;

// One row of the list of scan sources.
struct CScanSourceEntry
{
    // The source's name; for the virtual scanner the text of "MSG_PY_VIRTUAL_SCANNER".
    CUnicodeString Name;
    // ScanSourceType.
    int32_t Type = 0;
    // The source can be driven through the workstation's own scan dialog.
    bool SupportsOwnDialog = false;
    // The source can be driven through its driver's own window.
    bool SupportsNativeDialog = false;
    // The name the driver knows the device by (SANE's device name); empty for the virtual scanner.
    CUnicodeString DeviceName;

    friend bool operator==(const CScanSourceEntry&, const CScanSourceEntry&) = default;
};

// The ScanSourceType of a device (Isis, Twain, Wia) as the scanner manager numbers its kinds; any other
// type is an internal error.
int32_t ToComponentSourceType(int32_t sourceType);

// The scanning service of the workstation: the scan sources (the scanner manager's devices and the virtual
// scanner, which scans the image files of a folder), the per-source scan settings and the scans of the
// current batch type. Scanned files reach the workspace only through the image adder: the scanner's reports
// only queue the files and wake the main window, whose idle pass (OnIdle) hands them to the adder.
class CScanSupport
{
public:
    class CScanSession;

    // The time now, as the virtual scanner asks it of the files of its folder.
    using TClock = std::function<QDateTime()>;

    // The shell may be null: no main window to wake or to own a scan dialog. clock: the system's when empty.
    explicit CScanSupport(IScanSupportShell* shell, TClock clock = {});
    CScanSupport(const CScanSupport&) = delete;
    CScanSupport& operator=(const CScanSupport&) = delete;
    ~CScanSupport();

    bool IsScanning() const { return m_scanning; }
    // A session has scanned files that the adder has not taken yet, or is handing them over.
    bool HasPendingImages() const;

    // Replaces the list: the virtual scanner first, then the TWAIN, ISIS and WIA devices in the manager's
    // order. A failure of the manager is shown as a warning and ends the list there.
    void GetScanSources(CArray<CScanSourceEntry>& list);
    // The device of that ScanSourceType whose name is exactly the given one, or null.
    CPtr<Imbrel::IScanSource> FindScanSource(int32_t sourceType, const CUnicodeString& name);

    // The settings of a scan with the batch type's profile, else the device's own settings file, else the
    // device's defaults. An unreadable file leaves the settings of a new settings object (and is logged).
    CPtr<Imbrel::IScanSettings> LoadScanSettings(int32_t profileId, const CUnicodeString& sourceName,
                                                 int32_t sourceType);
    // Writes the profile file of the identifier; a failure is shown as a warning.
    void SaveScanSettings(int32_t profileId, Imbrel::IScanSourceSettings* settings);

    // Scans into the workspace with the scan-source options of its current batch type; mode is the image
    // adder's (ImageAdderMode). Returns once a real scanner has started, or once the virtual scanner's files
    // are added. Refusals raise after the run has been undone; a scan already running is left alone. The
    // virtual scanner puts a damaged image to the operator as the adder does, once: an unchanged one that an
    // earlier pass left (Ignore) is left again without asking. It tells each file of its folder that it
    // leaves there (no image, or a damaged image let go) once, in the log, and notes them in the status bar.
    void Scan(CWorkspace* workspace, IPageProcessCallback* callback, int32_t mode);
    // Asks the running scan to stop.
    void CancelScan();
    // The main window's idle pass: the scanned files go to the adder.
    void OnIdle();

private:
    void InitComponent();
    void ScanFromFolder(const CUnicodeString& folder, bool removeLoadedFiles);
    // Logs the files that the pass over the folder leaves there, each once (CPassedOverFiles), and notes
    // them in the status bar.
    void TellLeftFiles(const CArray<CUnicodeString>& passedOver);
    void ScanWithScanner(int32_t profileId, int32_t sourceType, const CUnicodeString& sourceName, int32_t uiType,
                         bool showOptionsBeforeScanning);
    void AbandonRun();
    void FinishImageAdder();
    void RetireSession();
    void OnSessionFinished();
    void PostIdleWakeUp();
    void Hide();

    IScanSupportShell* m_shell;
    TClock m_clock;
    CPtr<Imbrel::IImbrel> m_manager;
    // The parent of ended sessions whose deletion waits for the event loop (one may still be on the call
    // stack); those still waiting go with the scan support, before the manager.
    QObject m_retiredSessions;
    std::unique_ptr<CScanSession> m_session;
    std::unique_ptr<CImageAdder> m_imageAdder;
    bool m_scanning = false;
    bool m_cancelled = false;
    IPageProcessCallback* m_callback = nullptr;
    CWorkspace* m_workspace = nullptr;
    // The files that scans from a folder leave in it, told once each, and the answers about damaged images.
    CPassedOverFiles m_passedOver;
};

// A scan of a real scanner: queues the files that the scanner reports and hands them to the image adder
// from the idle pass, and ends the run of the scan support when the scanner's end has been handled.
class CScanSupport::CScanSession : public QObject, public Imbrel::IScanCallback
{
public:
    // The source and the adder must be given.
    CScanSession(CScanSupport& owner, int32_t profileId, Imbrel::IScanSource* source, CImageAdder* imageAdder);
    ~CScanSession() override;

    void OnImageReady(Imbrel::IScannedImage* image) override;
    void OnPageStarted() override {}
    void OnScanFinished() override;

    // Starts the scan, or opens the scan dialog; false (after a warning) when that failed.
    bool Start(Imbrel::IScanSettings* settings, const CUnicodeString& folder, bool showDialog);
    // Hands the queued files to the adder.
    void Drain();
    bool HasPendingImages() const { return m_draining || !m_queue.IsEmpty(); }
    IScanDialog* GetScanDialog() const { return m_scanDialog.get(); }
    Imbrel::IScanSource* GetSource() const { return m_source.Get(); }
    // The run is over: the source is closed (it reports nothing more) and nothing more reaches the adder.
    void Detach();

private:
    void WaitWhileSourceBusy();
    void DisposeOfUnmovedFiles(const CArray<CScannedFile>& files);

    CScanSupport* m_owner;
    int32_t m_profileId;
    CPtr<Imbrel::IScanSource> m_source;
    bool m_running = false;
    CImageAdder* m_imageAdder;
    std::unique_ptr<IScanDialog> m_scanDialog;
    CArray<CScannedFile> m_queue;
    bool m_draining = false;
    bool m_endPending = false;
};

// The application's scan support, set by the application object at start-up; asking without one is an
// internal error.
void SetScanSupport(CScanSupport* scanSupport);
CScanSupport& GetScanSupport();
// Whether the application's scan support is set (the main window asks before the start-up reaches it).
bool HasScanSupport();
