/*
 * Runs one scan at a time for a workspace, feeding pages from a folder or a scanner into a
 * CImageAdder. A folder import is complete when Scan returns. A scanner run goes on after it:
 * OnImageReady queues files, OnIdle drains them into the adder, and OnScanFinished ends the
 * session. FinishImageAdder then passes the added pages to the OnScanCompleted script. The run's
 * state is m_scanning, m_session and m_imageAdder; the session points to the adder without owning
 * it, so it is detached before the adder goes when a scan ends.
 */
#include "ScanSupport/ScanSupport.h"

#include "ImagesImport/ImageAdder.h"
#include "ImagesImport/ImageFiles.h"
#include "ImagesImport/PageProcessCallback.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Platform/Objects/Warning.h"
#include "ScanSupport/IScanDialog.h"
#include "ScanSupport/ScanProfiles.h"
#include "ScanSupport/ScanSupportShell.h"
#include "Services/Log/Log.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/BatchTypes/ScanSourceOptions.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Scripts/EventScriptRunner.h"
#include "Workspace/Workspace.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

using namespace Imbrel;
using namespace Qt::StringLiterals;

namespace
{
// Not owned: SetScanSupport only stores the pointer, so it must be set to null before the object
// is destroyed.
CScanSupport* g_scanSupport = nullptr;

// How long the end of a scan waits for the scanner to become idle.
constexpr int SourceIdleWaitMs = 20000;

CUnicodeString ScanFolder()
{
    return FileSystem::MergePath(GetApplicationDataPath(), GetWorkspaceItemSubfolder(PageFileRaw));
}

// Only files that a scanner wrote into the scan folder are the session's to remove.
bool IsInScanFolder(const CUnicodeString& path)
{
    // Canonical paths resolve links and "..". A missing folder gives an empty path, and then no
    // file counts as inside.
    const QString folder = QFileInfo(ScanFolder()).canonicalFilePath();
    const QString parent = QFileInfo(path).absoluteDir().canonicalPath();
    // The added slash keeps a sibling such as "raw2" from passing as part of "raw".
    return !folder.isEmpty() && (parent == folder || parent.startsWith(folder + u'/'));
}

// Holds the wait cursor for a scope, so that it is also taken back when a check raises. The shell
// may be null.
class CWaitCursor
{
public:
    explicit CWaitCursor(IScanSupportShell* shell) : m_shell(shell)
    {
        if (m_shell)
            m_shell->SetWaitCursor(true);
    }
    ~CWaitCursor()
    {
        if (m_shell)
            m_shell->SetWaitCursor(false);
    }

private:
    IScanSupportShell* m_shell;
};
} // namespace

// Maps the workspace's source kinds to the component's. The virtual scanner has no counterpart
// there, so it must be sorted out before the call.
int32_t ToComponentSourceType(int32_t sourceType)
{
    switch (sourceType) {
    case ScanSourceType::Isis:
        return SK_Isis;
    case ScanSourceType::Twain:
        return SK_Twain;
    case ScanSourceType::Wia:
        return SK_Wia;
    default:
        PY_INTERNAL_ERROR();
    }
}

void SetScanSupport(CScanSupport* scanSupport)
{
    g_scanSupport = scanSupport;
}

bool HasScanSupport()
{
    return g_scanSupport != nullptr;
}

CScanSupport& GetScanSupport()
{
    PY_ASSERT(g_scanSupport);
    return *g_scanSupport;
}

CScanSupport::CScanSupport(IScanSupportShell* shell, TClock clock)
    : m_shell(shell), m_clock(clock ? std::move(clock) : TClock(&QDateTime::currentDateTimeUtc))
{
}

CScanSupport::~CScanSupport()
{
    // The adder, then the session, then the ended sessions and the manager as the members go.
    m_imageAdder.reset();
    m_session.reset();
}

bool CScanSupport::HasPendingImages() const
{
    return m_session && m_session->HasPendingImages();
}

// Called by GetScanSources and FindScanSource before they use m_manager, so a folder import does
// not start the scanner component.
void CScanSupport::InitComponent()
{
    if (m_manager)
        return;
    CPtr<IObject> object = DoCreateObject(u"Imbrl.Imbrel"_s);
    auto* manager = dynamic_cast<IImbrel*>(object.Get());
    PY_ASSERT(manager);
    // Kept even when the start below fails: the next use does not make another one.
    m_manager = manager;
    CPtr<IServerSettings> server = CreateObject<IServerSettings>(u"Imbrl.ServerSettings"_s);
    PY_ASSERT(server);
    server->SetApplicationTitle(QCoreApplication::applicationName());
    m_manager->Initialize({SK_Twain, SK_Isis, SK_Wia}, server.Get(), 0);
}

void CScanSupport::GetScanSources(CArray<CScanSourceEntry>& list)
{
    list.DeleteAt(0, list.GetSize());
    // Added before anything that can raise, so the virtual scanner is row 0, PreselectScanSource's
    // fallback, even when the component fails to start.
    list.Add({Messages::Text(u"MSG_PY_VIRTUAL_SCANNER"_s), ScanSourceType::VirtualScan, false, false, {}});
    try {
        InitComponent();
        const bool enableUnnecessary = CSetup<bool>(u"ScanSection"_s, u"EnableUnnecessaryScanSources"_s, false).Get();
        for (const int32_t type : {ScanSourceType::Twain, ScanSourceType::Isis, ScanSourceType::Wia}) {
            for (const CPtr<IScanSource>& source : m_manager->GetSources(ToComponentSourceType(type))) {
                CPtr<IScanSourceInfo> info = source->GetInfo();
                if (!info)
                    continue;
                const bool own = info->SupportsOwnDialog();
                const bool native = info->SupportsNativeDialog();
                // A source with neither kind of dialog is left out, and one marked unnecessary is
                // listed only when the setup value allows it.
                if ((own || native) && (!info->IsUnnecessary() || enableUnnecessary))
                    list.Add({source->GetName(), type, own, native, source->GetDeviceName()});
            }
        }
    } catch (const CException& error) {
        // The sources found before the failure stay in the list.
        Warning(error);
    }
}

CPtr<IScanSource> CScanSupport::FindScanSource(int32_t sourceType, const CUnicodeString& name)
{
    // Gives the first source of exactly this name, or null. ScanWithScanner turns null into a
    // message for the operator, while LoadScanSettings treats it as a broken precondition.
    InitComponent();
    for (const CPtr<IScanSource>& source : m_manager->GetSources(ToComponentSourceType(sourceType))) {
        if (source->GetName() == name)
            return source;
    }
    return {};
}

CPtr<IScanSettings> CScanSupport::LoadScanSettings(int32_t profileId, const CUnicodeString& sourceName,
                                                   int32_t sourceType)
{
    CPtr<IScanSettings> settings = CreateObject<IScanSettings>(u"Imbrl.ScanSettings"_s);
    PY_ASSERT(settings);
    CPtr<IScanSourceSettings> sourceSettings = settings->GetSourceSettings();
    PY_ASSERT(sourceSettings);
    // The profile comes first, then the file kept for the source, and only when neither exists the
    // device's defaults. The device is therefore looked up only in that last case.
    CUnicodeString path = GetScanProfilePath(profileId, 0);
    if (!FileSystem::Exists(path))
        path = GetSourceSettingsPath(sourceName, sourceType);
    if (FileSystem::Exists(path)) {
        ReadScanSourceSettings(path, *sourceSettings);
    } else {
        CPtr<IScanSource> source = FindScanSource(sourceType, sourceName);
        PY_ASSERT(source);
        if (CPtr<IScanSourceSettings> defaults = source->GetDefaultSettings())
            sourceSettings->CopyFrom(*defaults);
    }
    return settings;
}

void CScanSupport::SaveScanSettings(int32_t profileId, IScanSourceSettings* settings)
{
    PY_ASSERT(settings);
    try {
        WriteScanSourceSettings(GetScanProfilePath(profileId, 0), *settings);
    } catch (const CException& error) {
        // A failed save is only shown as a warning; the caller goes on and is not told by a
        // result.
        Warning(error);
    }
}

void CScanSupport::Scan(CWorkspace* workspace, IPageProcessCallback* callback, int32_t mode)
{
    PY_ASSERT(workspace);
    // Tested before m_callback is replaced, so a call during a run is ignored and the run keeps
    // its own callback.
    if (m_scanning)
        return;
    m_callback = callback;
    const CBatchType* batchType = workspace->BatchTypes.FindByUID(workspace->GetCurrentBatchTypeUID());
    PY_ASSERT(batchType);
    CScanSourceOptions options = batchType->ScanSource;
    // A virtual scanner without a folder takes all source options from the built-in batch type,
    // including whether loaded files are removed. Separation and image processing still come from
    // the current batch type. The kind of source is tested again afterwards, because the options
    // may have changed.
    if (options.SourceType == ScanSourceType::VirtualScan && options.SourceName.isEmpty()) {
        const CBatchType* builtIn = workspace->BatchTypes.FindByUID({});
        PY_ASSERT(builtIn);
        options = builtIn->ScanSource;
    }
    const bool virtualScanner = options.SourceType == ScanSourceType::VirtualScan;

    m_workspace = workspace;
    m_imageAdder = std::make_unique<CImageAdder>(workspace, batchType->Separation, batchType->ImageProcessing, callback,
                                                 mode, virtualScanner ? CUnicodeString() : options.SourceName);
    try {
        if (virtualScanner)
            ScanFromFolder(options.SourceName, options.RemoveLoadedFiles);
        else
            ScanWithScanner(options.ScanID, options.SourceType, options.SourceName, options.ScanUIType,
                            options.ShowOptionsBeforeScanning);
    } catch (...) {
        // Without this the scanning flag would stay set and later calls of Scan would be ignored.
        AbandonRun();
        throw;
    }
}

void CScanSupport::ScanFromFolder(const CUnicodeString& folder, bool removeLoadedFiles)
{
    m_scanning = true;
    m_cancelled = false;
    if (m_callback)
        m_callback->ShowText(Messages::Text(u"MSG_PY_IMPORT_IMAGES_PROCESS"_s));
    CArray<CUnicodeString> masks;
    GetReadableFileMasks(masks);
    CArray<CUnicodeString> files;
    CArray<CUnicodeString> passedOver;
    ListImageFiles(files, folder, masks, &passedOver);
    // Files that are moved out of the folder may still be being written into it; those wait, and are not
    // judged before they are whole.
    if (removeLoadedFiles)
        RemoveFilesStillBeingWritten(files, m_clock());
    RemoveUnreadableFiles(files, &passedOver);
    SortImageFiles(files);
    if (m_shell)
        m_shell->RunIdle();
    // The member m_passedOver outlives this run's adder; the local passedOver holds only the files
    // left out by this listing.
    m_imageAdder->SetFolderMemory(&m_passedOver);
    try {
        m_imageAdder->AddFiles(files, removeLoadedFiles);
    } catch (...) {
        // Told before the exception goes on, because Scan then drops the adder, which
        // TellLeftFiles needs for the pages already added.
        TellLeftFiles(passedOver);
        throw;
    }
    Hide();
    TellLeftFiles(passedOver);
    m_scanning = false;
    FinishImageAdder();
    m_imageAdder.reset();
    PostIdleWakeUp();
}

void CScanSupport::TellLeftFiles(const CArray<CUnicodeString>& passedOver)
{
    PY_ASSERT(m_imageAdder && m_workspace);
    // A damaged image answered Ignore stays in the folder unless pages of it went in all the same.
    CHashTable<CUnicodeString> filesWithPages;
    for (const CWorkspaceItemKey& key : m_imageAdder->GetPageReferences()) {
        // The key joins path and file name. References whose item is gone or is not a page are
        // skipped.
        if (const auto* page = dynamic_cast<const CPage*>(m_workspace->FindItem(key)))
            filesWithPages.Add(page->SourceInfo->SourcePath + page->SourceInfo->SourceFile);
    }
    const QStringList left = m_passedOver.Tell(passedOver, filesWithPages);
    for (const QString& text : left)
        WriteLogRecord(text, {}, true, true);
    // Each file has its own log record, but the operator gets one note: the text itself for a
    // single file, or a message with the number for several.
    if (m_callback && !left.isEmpty())
        m_callback->ShowNote(left.size() == 1
                                 ? left.first()
                                 : Messages::Format(u"MSG_PY_FOLDER_FILES_LEFT"_s, {QString::number(left.size())}));
}

void CScanSupport::ScanWithScanner(int32_t profileId, int32_t sourceType, const CUnicodeString& sourceName,
                                   int32_t uiType, bool showOptionsBeforeScanning)
{
    const CWaitCursor waitCursor(m_shell);
    InitComponent();
    CPtr<IScanSource> source = FindScanSource(sourceType, sourceName);
    if (!source)
        GenerateCheck(u"ERR_PY_INVALID_ACTIVE_SCANNER"_s);
    if (source->GetState() == SS_Busy)
        GenerateCheck(u"ERR_PY_IMBRL_BUSY"_s);
    m_scanning = true;
    m_cancelled = false;
    // Made only after the source was found and is not busy. If a later step raises, AbandonRun in
    // Scan deletes it.
    m_session = std::make_unique<CScanSession>(*this, profileId, source.Get(), m_imageAdder.get());

    CPtr<IScanSettings> settings;
    if (uiType == ScanUI::Qantivo) {
        settings = LoadScanSettings(profileId, sourceName, sourceType);
    } else {
        settings = CreateObject<IScanSettings>(u"Imbrl.ScanSettings"_s);
        PY_ASSERT(settings);
    }

    if (uiType == ScanUI::Qantivo) {
        const CPtr<IScanSourceSettings> sourceSettings = settings->GetSourceSettings();
        const CFeederSettings& feeder = sourceSettings->GetFeederSettings();
        // More than one page is expected with the feeder, a pause mode or duplex. A flatbed scan
        // without pause or duplex is a single page.
        settings->SetMultiPage(sourceSettings->GetPaperSource() == PSRC_Feeder || feeder.GetPauseMode() != PM_None ||
                               feeder.GetDuplex());
        settings->SetWindowMode(WM_OwnDialog);
    } else {
        settings->SetMultiPage(true);
        const CPtr<IScanSourceCapabilities> capabilities = source->GetCapabilities();
        const CUnicodeString nativeProfile = GetScanProfilePath(profileId, 1);
        const bool profileExists = FileSystem::Exists(nativeProfile);
        // The driver's window is used when the operator asked for it, or when the source does not
        // state that it can scan without one.
        if (showOptionsBeforeScanning || !capabilities || !capabilities->CanScanWithoutWindow()) {
            settings->SetWindowMode(WM_DriverWindow);
        } else {
            settings->SetWindowMode(WM_NativeProfile);
            // A missing profile is an error only here, because without a window nothing else
            // supplies the driver's settings. With a window it is passed on if it exists.
            if (!profileExists)
                GenerateCheck(u"ERR_PY_SCANNER_NATIVE_PROFILE_IS_NOT_ACCESSIBLE"_s);
        }
        if (profileExists)
            settings->SetNativeProfile(nativeProfile);
    }

    const CUnicodeString folder = ScanFolder();
    // Made before the start, since the scanner writes its files there.
    FileSystem::CreateFolder(folder);
    // Start has already shown the warning, so the run is undone without raising. After a
    // successful start the session and adder stay until OnSessionFinished.
    if (!m_session->Start(settings.Get(), folder, showOptionsBeforeScanning)) {
        m_scanning = false;
        m_session.reset();
        FinishImageAdder();
        m_imageAdder.reset();
        return;
    }
    if (m_callback)
        m_callback->ShowText(Messages::Text(u"MSG_PY_SCAN_PROCESS"_s));
}

void CScanSupport::AbandonRun()
{
    Hide();
    m_scanning = false;
    m_session.reset();
    // Pages added before the failure are kept and still reach the script.
    FinishImageAdder();
    m_imageAdder.reset();
}

// Does nothing without an adder, so any way out of a run may call it. It leaves the adder in
// place; the callers reset it afterwards.
void CScanSupport::FinishImageAdder()
{
    if (!m_imageAdder)
        return;
    PY_ASSERT(m_workspace);
    CWorkspaceItemArray items;
    for (const CWorkspaceItemKey& key : m_imageAdder->GetPageReferences()) {
        // Pages that are no longer in the workspace are left out of the script's list.
        if (CWorkspaceItem* item = m_workspace->FindItem(key))
            items.Add(item);
    }
    m_imageAdder->ReleaseHeldItems();
    m_workspace->RunEventScript(ScriptEvent::OnScanCompleted, {}, items, false);
}

// The session may be running a call further up the stack (the end of a scan that the scan dialog
// reported while it stopped and closed itself): it is silenced now and deleted by the event loop.
void CScanSupport::RetireSession()
{
    if (!m_session)
        return;
    m_session->Detach();
    CScanSession* session = m_session.release();
    // The parent owns the session until the event loop deletes it, so it is also deleted if the
    // parent goes first.
    session->setParent(&m_retiredSessions);
    session->deleteLater();
}

void CScanSupport::OnSessionFinished()
{
    Hide();
    m_scanning = false;
    m_cancelled = false;
    // Comes before the adder is reset: detaching clears the session's pointer to it, so an image
    // reported late cannot reach a deleted adder.
    RetireSession();
    FinishImageAdder();
    m_imageAdder.reset();
    PostIdleWakeUp();
}

void CScanSupport::CancelScan()
{
    if (m_callback)
        m_callback->ShowText(Messages::Text(u"MSG_PY_CANCEL_SCANNING"_s));
    m_cancelled = true;
    if (m_session) {
        // An open dialog stops the scan and closes itself; without one the source is stopped
        // directly. The session is not deleted here but through its own end of scan.
        if (IScanDialog* dialog = m_session->GetScanDialog())
            dialog->StopAndClose();
        else
            m_session->GetSource()->Stop();
    }
    // Tested afresh, because closing the dialog may already have ended the run and dropped the
    // adder.
    if (m_imageAdder)
        m_imageAdder->Cancel();
}

void CScanSupport::OnIdle()
{
    if (!m_session)
        return;
    m_session->Drain();
    // Drain may have ended the session and cleared both flags, in which case the text is not shown
    // again.
    if (m_scanning && m_cancelled && m_callback)
        m_callback->ShowText(Messages::Text(u"MSG_PY_CANCEL_SCANNING"_s));
}

void CScanSupport::PostIdleWakeUp()
{
    if (m_shell)
        m_shell->PostIdleWakeUp();
}

void CScanSupport::Hide()
{
    if (m_callback)
        m_callback->Hide();
}

CScanSupport::CScanSession::CScanSession(CScanSupport& owner, int32_t profileId, IScanSource* source,
                                         CImageAdder* imageAdder)
    : m_owner(&owner), m_profileId(profileId), m_source(source), m_imageAdder(imageAdder)
{
    PY_ASSERT(source && imageAdder);
}

CScanSupport::CScanSession::~CScanSession()
{
    // A destructor must not let an exception out, so a failure to close is dropped.
    try {
        m_source->Close();
    } catch (const CException&) {
    }
    m_scanDialog.reset();
}

bool CScanSupport::CScanSession::Start(IScanSettings* settings, const CUnicodeString& folder, bool showDialog)
{
    if (m_running)
        GenerateCheck(u"ERR_PY_IMBRL_BUSY"_s);
    // Set before the scan starts, because OnScanFinished ignores an end reported while the session
    // is not running.
    m_running = true;
    IScanSupportShell* shell = m_owner->m_shell;
    const quintptr window = shell ? shell->GetActiveWindow() : 0;
    try {
        if (settings->GetWindowMode() == WM_OwnDialog) {
            if (!m_source->GetCapabilities())
                GenerateCheck(u"ERR_PY_SCAN_DIALOG_SCANNER_FAILURE"_s);
            if (showDialog) {
                // The dialog gets the source, the settings and this session as receiver; Start
                // itself does not call Scan in this case.
                if (shell)
                    m_scanDialog = shell->OpenScanDialog(m_profileId, m_source.Get(), settings, folder, this);
                if (!m_scanDialog)
                    GenerateCheck(u"ERR_PY_SCAN_DIALOG_SCANNER_FAILURE"_s);
            } else {
                m_source->Scan(settings, folder, this, window);
            }
        } else {
            m_source->Scan(settings, folder, this, window);
        }
    } catch (const CException& error) {
        Warning(error);
        m_running = false;
        return false;
    }
    return true;
}

void CScanSupport::CScanSession::OnImageReady(IScannedImage* image)
{
    PY_ASSERT(image);
    const CScannedPageSize page = image->GetPageSize();
    // An unknown page size is passed on as an empty image info.
    const CScannedFile file{image->GetFilePath(), page.IsKnown() ? Image::CImageInfo{page.Width, page.Height,
                                                                                     page.XResolution, page.YResolution}
                                                                 : Image::CImageInfo{}};
    if (!m_owner) {
        // Reported after the session ended: nobody takes the file any more.
        DisposeOfUnmovedFiles({file});
        return;
    }
    // Only queued here; the adder gets the file later from Drain, outside the scanner's call.
    m_queue.Add(file);
    m_owner->PostIdleWakeUp();
}

void CScanSupport::CScanSession::Drain()
{
    // Adding pages may run events that lead back here, so a nested call returns at once.
    if (m_draining || !m_owner)
        return;
    if (!m_queue.IsEmpty()) {
        // The queue is emptied first, so images reported while these are added go into a new queue
        // and wait for the next turn.
        const CArray<CScannedFile> files = std::exchange(m_queue, {});
        m_draining = true;
        try {
            m_imageAdder->AddScannedFiles(files);
        } catch (const CException& error) {
            Warning(error);
        }
        m_draining = false;
        // Also done after a failure: files the adder did not move are removed, not tried again.
        DisposeOfUnmovedFiles(files);
        m_owner->PostIdleWakeUp();
    }
    if (m_endPending) {
        m_endPending = false;
        // Kept in a local because ending the session detaches it and sets m_owner to null.
        CScanSupport* owner = m_owner;
        OnScanFinished();
        owner->PostIdleWakeUp();
    }
}

// Every file the scanner reported is consumed: the adder moved it into a page file, or it is removed here.
void CScanSupport::CScanSession::DisposeOfUnmovedFiles(const CArray<CScannedFile>& files)
{
    // After Detach there is no adder, so no file counts as moved. Files already gone or outside
    // the scan folder are left alone.
    const CHashTable<CUnicodeString>* moved = m_imageAdder ? &m_imageAdder->GetMovedFiles() : nullptr;
    for (const CScannedFile& file : files) {
        const CUnicodeString& path = file.Path;
        if ((moved && moved->Has(path)) || !FileSystem::Exists(path) || !IsInScanFolder(path))
            continue;
        RemoveHandedOverFile(path);
    }
}

void CScanSupport::CScanSession::OnScanFinished()
{
    // Ending now would drop the adder while it is adding files, so the end is noted and Drain
    // carries it out afterwards.
    if (m_draining) {
        m_endPending = true;
        return;
    }
    if (!m_running || !m_owner)
        return;
    m_running = false;
    // Images still queued are added before the session ends. The running flag is already cleared,
    // so a second report of the end has no effect.
    Drain();
    WaitWhileSourceBusy();
    m_owner->OnSessionFinished();
}

void CScanSupport::CScanSession::WaitWhileSourceBusy()
{
    // Waits at most 20 seconds, in event loops of about 10 ms each, so that events are still
    // handled. When the time is up the session ends even if the source is busy.
    const QDeadlineTimer deadline(SourceIdleWaitMs);
    while (m_source->GetState() == SS_Busy && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void CScanSupport::CScanSession::Detach()
{
    // Cleared before the source is closed, so anything it still reports finds no owner: an image
    // file is disposed of and an end of scan is ignored.
    m_owner = nullptr;
    m_imageAdder = nullptr;
    try {
        m_source->Close();
    } catch (const CException&) {
    }
}
