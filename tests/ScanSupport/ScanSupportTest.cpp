#include "ScanSupport/ScanSupport.h"
#include "FakeScanSupportShell.h"
#include "FakeScanner.h"
#include "ImagesImport/ImageAdder.h"
#include "ImagesImport/PageProcessCallback.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Image/ImageErrors.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Platform/Scanner/SaneDevice.h"
#include "Platform/Scanner/ScannerClasses.h"
#include "ScanSupport/IScanDialog.h"
#include "ScanSupport/ScanProfiles.h"
#include "ScanSupport/ScanSupportShell.h"
#include "Services/Log/Log.h"
#include "Services/ScriptingSupport/Script.h"
#include "Services/ScriptingSupport/ScriptResult.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Support/DamagedImageFiles.h"
#include "Support/RecordingWarningSink.h"
#include "Support/SaneTestDevice.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/Items/Page.h"
#include "Workspace/PageAnalysisTestSupport.h"
#include "Workspace/Scripts/WorkspaceScriptObject.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QImage>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <memory>
#include <poll.h>
#include <sane/sane.h>
#include <sys/stat.h>

#include <functional>

using namespace Imbrel;
using namespace SaneTestDevice;
using FakeScanner::CInfo;
using FakeScanner::CSource;

// The test backend loses its picture buffer when a page is stopped halfway; the leak checker passes over it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libsane-test\n";
}

namespace
{
const QString g_saneDevice = DeviceName;
const QString g_fakeManagerClass = QStringLiteral("Imbrl.Imbrel");

// A scanner manager of the tests: its sources per kind, or a failure when asked for them.
class CFakeManager : public IImbrel
{
public:
    void Initialize(const QList<int32_t>&, IServerSettings*, int32_t) override {}
    QList<CPtr<IScanSource>> GetSources(int32_t kind) override
    {
        if (failAfterKinds >= 0 && asked++ >= failAfterKinds)
            GenerateCheck(QStringLiteral("ERR_SCANNER_SERVICE"), QStringLiteral("no service"));
        return sources.value(kind);
    }

    QMap<int32_t, QList<CPtr<IScanSource>>> sources;
    int failAfterKinds = -1;
    int asked = 0;
};

class CFakePageCallback : public IPageProcessCallback
{
public:
    void ShowProgress(int32_t, int32_t) override {}
    void ShowText(const CUnicodeString& text) override { texts.append(text); }
    void Hide() override { ++hides; }
    void ShowNote(const CUnicodeString& text) override { notes.append(text); }
    int32_t AskOnError(const CUnicodeString& text) override
    {
        questions.append(text);
        if (onQuestion)
            onQuestion();
        return answer ? answer(text) : int32_t(AbortRetryIgnore::Ignore);
    }
    void PumpMessages() override
    {
        if (onPump)
            onPump();
        QCoreApplication::processEvents();
    }

    QStringList texts;
    QStringList notes;
    QStringList questions;
    int hides = 0;
    std::function<void()> onPump;
    std::function<void()> onQuestion;
    // The operator's answer to a question; Ignore when not set.
    std::function<int32_t(const QString& question)> answer;
};

// The rows as "name/type/own/native" texts, for comparison and failure messages.
QStringList Rows(const CArray<CScanSourceEntry>& list)
{
    QStringList rows;
    for (const CScanSourceEntry& entry : list)
        rows.append(QStringLiteral("%1/%2/%3/%4")
                        .arg(entry.Name)
                        .arg(entry.Type)
                        .arg(entry.SupportsOwnDialog)
                        .arg(entry.SupportsNativeDialog));
    return rows;
}

class ScanSupportTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        UseTreeSaneConfiguration();
        Image::RegisterImageClasses();
        RegisterScannerClassesWithPageHook();
        Open();
        // Scans come a minute after the tests wrote their files, unless a test sets the time.
        m_now = QDateTime::currentDateTimeUtc().addSecs(60);
        m_scanSupport = std::make_unique<CScanSupport>(&m_shell, [this] { return m_now; });
        m_shell.scanSupport = m_scanSupport.get();
    }

    void TearDown() override
    {
        SetPageHook({});
        m_shell.scanSupport = nullptr;
        m_scanSupport.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        RegisterScannerClassesWithPageHook();
        WorkspaceTest::TearDown();
    }

    // The current batch type scans from the source with profile 0 (own dialog).
    CBatchType& UseScanner(const QString& name, int32_t type = ScanSourceType::Twain)
    {
        auto* batchType = new CBatchType;
        batchType->UID = QStringLiteral("{scan}");
        batchType->Name = QStringLiteral("Scans");
        batchType->ScanSource.SourceType = type;
        batchType->ScanSource.SourceName = name;
        batchType->ScanSource.ScanID = 0;
        batchType->ScanSource.ScanUIType = ScanUI::Qantivo;
        workspace->BatchTypes.Add(batchType, true);
        workspace->SetCurrentBatchTypeUID(batchType->UID);
        return *batchType;
    }

    // Profile 0: a one-inch square at 50 dpi in grey, from the flatbed or the feeder.
    void WriteProfile(int32_t paperSource)
    {
        CScanSourceSettings settings;
        settings.SetResolution(50);
        settings.SetColourMode(CM_Grey);
        settings.SetPaperSizeCode(PS_Custom);
        settings.SetArea({0, 0, 1000, 1000});
        settings.SetPaperSource(paperSource);
        m_scanSupport->SaveScanSettings(0, &settings);
    }

    // A scan support of its own, which starts the scanner manager afresh.
    void RestartScanSupport()
    {
        m_scanSupport = std::make_unique<CScanSupport>(&m_shell, [this] { return m_now; });
        m_shell.scanSupport = m_scanSupport.get();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A fake manager takes the place of the scanner manager.
    CFakeManager& UseFakeManager()
    {
        m_manager = MakeObject<CFakeManager>();
        CPtr<CFakeManager> manager = m_manager;
        RegisterCreateObjectFunction(g_fakeManagerClass, [manager] { return CPtr<IObject>(manager.Get()); });
        return *m_manager;
    }

    void Scan() { m_scanSupport->Scan(workspace.get(), &m_pages, ImageAdderMode::Append); }

    // A scan of the fake source "Desk", the only source of the fake manager, running.
    CPtr<CSource> ScanWithFakeSource()
    {
        CPtr<CSource> source = MakeObject<CSource>(QStringLiteral("Desk"));
        UseFakeManager().sources[SK_Twain] = {source};
        UseScanner(QStringLiteral("Desk"));
        Scan();
        EXPECT_TRUE(m_scanSupport->IsScanning());
        return source;
    }

    void WaitForTheEnd()
    {
        WaitUntil([&] { return !m_scanSupport->IsScanning(); });
        EXPECT_FALSE(m_scanSupport->IsScanning());
        EXPECT_FALSE(m_scanSupport->HasPendingImages());
    }

    int32_t PageCount() const
    {
        int32_t pages = 0;
        for (CWorkspaceItem* batch = workspace->First(); batch; batch = batch->Next())
            pages += static_cast<CBatch*>(batch)->GetPageCount();
        return pages;
    }

    // The pages of the workspace, in order.
    QList<CPage*> Pages() const
    {
        QList<CPage*> pages;
        for (CWorkspaceItem* item = workspace->First(); item; item = item->Next()) {
            const CBatch* batch = static_cast<CBatch*>(item);
            for (CWorkspaceItem* next = batch->GetNextItem(item); next; next = batch->GetNextItem(next)) {
                if (next->GetType() == ItemType::Page)
                    pages.append(static_cast<CPage*>(next));
            }
        }
        return pages;
    }

    // The workspace as a restart finds it on the disk holds the pages, each with its file.
    void ExpectSavedPagesWithTheirFiles(int32_t pages)
    {
        Open();
        EXPECT_EQ(PageCount(), pages);
        for (const CPage* page : Pages())
            EXPECT_TRUE(QFile::exists(GetWorkspaceItemFilePath(page->Id, PageFileImage))) << page->Id;
    }

    // Every file below the data folder but the workspace file, its journal and the batch types, by its path
    // there, with a digest of its content.
    static QMap<QString, QByteArray> FileDigests()
    {
        QMap<QString, QByteArray> digests;
        const QDir data(GetApplicationDataPath());
        for (QDirIterator it(data.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = data.relativeFilePath(it.next());
            if (path.startsWith(WorkspaceFileName) || path.startsWith(QStringLiteral("BatchTypes")))
                continue;
            digests.insert(path, QCryptographicHash::hash(ReadFile(data.filePath(path)), QCryptographicHash::Sha256));
        }
        return digests;
    }

    // Whether a file of the page's picture is there: its processed image, its raw image or its own image.
    static bool HasPicture(const CPage& page)
    {
        return QFile::exists(GetWorkspaceItemFilePath(page.Id, PageFileProcessed)) ||
               (page.RawId != -1 && QFile::exists(GetWorkspaceItemFilePath(page.RawId, PageFileRaw))) ||
               QFile::exists(GetWorkspaceItemFilePath(page.Id, PageFileImage));
    }

    static QString RawFolder() { return QDir(GetApplicationDataPath()).filePath(QStringLiteral("Raw")); }
    // The scanned files still waiting in the scan folder (the raw page files of the workspace aside).
    static QStringList ScannedFilesLeft()
    {
        return QDir(RawFolder()).entryList({QStringLiteral("*.tif")}, QDir::Files);
    }

    // An image file the adder cannot read.
    static QString WriteJunk(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image");
        return path;
    }

    CFakeScanSupportShell m_shell;
    CFakePageCallback m_pages;
    QDateTime m_now;
    std::unique_ptr<CScanSupport> m_scanSupport;
    CPtr<CFakeManager> m_manager;
};
} // namespace

// The virtual scanner comes first, then TWAIN, ISIS and WIA sources in the manager's order; a source without
// a dialog is never listed, an unnecessary one only when the setting asks for it.
TEST_F(ScanSupportTest, SourceListStartsWithTheVirtualScanner)
{
    CFakeManager& manager = UseFakeManager();
    manager.sources[SK_Twain] = {MakeObject<CSource>(QStringLiteral("T1")),
                                 MakeObject<CSource>(QStringLiteral("T2"), SK_Twain, new CInfo(false, false, false)),
                                 MakeObject<CSource>(QStringLiteral("T3"), SK_Twain, new CInfo(false, true, true))};
    manager.sources[SK_Isis] = {MakeObject<CSource>(QStringLiteral("I1"), SK_Isis)};
    manager.sources[SK_Wia] = {MakeObject<CSource>(QStringLiteral("W1"), SK_Wia, new CInfo(true, true, false)),
                               MakeObject<CSource>(QStringLiteral("W2"), SK_Wia, new CInfo(true, false, true))};
    const CScanSourceEntry virtualScanner{
        Messages::Text(QStringLiteral("MSG_PY_VIRTUAL_SCANNER")), ScanSourceType::VirtualScan, false, false, {}};
    const CScanSourceEntry t1{QStringLiteral("T1"), ScanSourceType::Twain, true, false, {}};
    const CScanSourceEntry t3{QStringLiteral("T3"), ScanSourceType::Twain, false, true, {}};
    const CScanSourceEntry i1{QStringLiteral("I1"), ScanSourceType::Isis, true, false, {}};
    const CScanSourceEntry w1{QStringLiteral("W1"), ScanSourceType::Wia, true, true, {}};
    const CScanSourceEntry w2{QStringLiteral("W2"), ScanSourceType::Wia, true, false, {}};

    CArray<CScanSourceEntry> list{t1};
    m_scanSupport->GetScanSources(list);
    EXPECT_EQ(Rows(list), Rows(CArray<CScanSourceEntry>{virtualScanner, t1, i1, w1}));

    CSetup<bool>(QStringLiteral("ScanSection"), QStringLiteral("EnableUnnecessaryScanSources"), false).Set(true);
    m_scanSupport->GetScanSources(list);
    EXPECT_EQ(Rows(list), Rows(CArray<CScanSourceEntry>{virtualScanner, t1, t3, i1, w1, w2}));

    EXPECT_EQ(m_scanSupport->FindScanSource(ScanSourceType::Isis, QStringLiteral("I1")).Get(),
              manager.sources[SK_Isis].first().Get());
    EXPECT_FALSE(m_scanSupport->FindScanSource(ScanSourceType::Isis, QStringLiteral("i1")));
    EXPECT_FALSE(m_scanSupport->FindScanSource(ScanSourceType::Twain, QStringLiteral("I1")));
}

// A manager that fails shows a warning; the sources read before the failure stay, the virtual scanner always.
TEST_F(ScanSupportTest, SourceListKeepsWhatWasReadBeforeAFailure)
{
    const CScanSourceEntry virtualScanner{
        Messages::Text(QStringLiteral("MSG_PY_VIRTUAL_SCANNER")), ScanSourceType::VirtualScan, false, false, {}};
    RecordingWarningSink warnings;
    RegisterCreateObjectFunction(g_fakeManagerClass, []() -> CPtr<IObject> {
        GenerateCheck(QStringLiteral("ERR_SCANNER_SERVICE"), QStringLiteral("no module"));
    });
    CArray<CScanSourceEntry> list;
    m_scanSupport->GetScanSources(list);
    EXPECT_EQ(Rows(list), Rows({virtualScanner}));
    EXPECT_EQ(warnings.warnings.size(), 1);

    // The next listing tries again.
    CFakeManager& manager = UseFakeManager();
    manager.sources[SK_Twain] = {MakeObject<CSource>(QStringLiteral("T1"))};
    manager.sources[SK_Isis] = {MakeObject<CSource>(QStringLiteral("I1"), SK_Isis)};
    manager.failAfterKinds = 1;
    m_scanSupport->GetScanSources(list);
    EXPECT_EQ(Rows(list), Rows(CArray<CScanSourceEntry>{
                              virtualScanner, {QStringLiteral("T1"), ScanSourceType::Twain, true, false, {}}}));
    EXPECT_EQ(warnings.warnings.size(), 2);
}

// The SANE devices are TWAIN sources after the virtual scanner.
TEST_F(ScanSupportTest, SaneDevicesAreListedAsTwainSources)
{
    CArray<CScanSourceEntry> list;
    m_scanSupport->GetScanSources(list);
    ASSERT_EQ(list.GetSize(), 3);
    EXPECT_EQ(list[0].Type, ScanSourceType::VirtualScan);
    EXPECT_EQ(list[1], (CScanSourceEntry{g_saneDevice, ScanSourceType::Twain, true, false, QStringLiteral("test:0")}));
    EXPECT_EQ(list[2].Name, g_saneDevice + QStringLiteral(" (test:1)"));
    KeepTestBackendLoaded();
}

// The batch type's profile wins over the device's own file, which wins over the device's defaults; an
// unreadable profile gives the settings of a new settings object and a line in the log.
TEST_F(ScanSupportTest, SettingsComeFromProfileThenSourceFileThenDefaults)
{
    CFakeManager& manager = UseFakeManager();
    CPtr<CSource> source = MakeObject<CSource>(QStringLiteral("Desk: A"));
    source->defaults->SetResolution(111);
    manager.sources[SK_Twain] = {source};
    const auto resolutionLoaded = [&] {
        return m_scanSupport->LoadScanSettings(0, QStringLiteral("Desk: A"), ScanSourceType::Twain)
            ->GetSourceSettings()
            ->GetResolution();
    };
    EXPECT_EQ(resolutionLoaded(), 111);

    CScanSourceSettings sourceFile;
    sourceFile.SetResolution(222);
    WriteScanSourceSettings(GetSourceSettingsPath(QStringLiteral("Desk: A"), ScanSourceType::Twain), sourceFile);
    EXPECT_EQ(resolutionLoaded(), 222);

    CScanSourceSettings profile;
    profile.SetResolution(333);
    m_scanSupport->SaveScanSettings(0, &profile);
    EXPECT_TRUE(QFile::exists(GetScanProfilePath(0, 0)));
    EXPECT_EQ(resolutionLoaded(), 333);

    QFile damaged(GetScanProfilePath(0, 0));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("damaged");
    damaged.close();
    EXPECT_EQ(resolutionLoaded(), 0);
    QFile log(GetLogFolderFilePath(QStringLiteral("log.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray bytes = log.readAll();
    EXPECT_TRUE(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2)
                    .contains(GetScanProfilePath(0, 0)));
}

// The scanner's refusals reach the caller after the run has been undone.
TEST_F(ScanSupportTest, RefusedScansLeaveNothingRunning)
{
    struct CCase
    {
        const char* Name;
        std::function<void(CBatchType&, CSource&)> Prepare;
        const char* MessageId;
    };
    const CCase cases[] = {
        {"unknown scanner", [](CBatchType& type, CSource&) { type.ScanSource.SourceName = QStringLiteral("Gone"); },
         "ERR_PY_INVALID_ACTIVE_SCANNER"},
        {"busy scanner", [](CBatchType&, CSource& source) { source.state = SS_Busy; }, "ERR_PY_IMBRL_BUSY"},
        {"native without profile", [](CBatchType& type, CSource&) { type.ScanSource.ScanUIType = ScanUI::Native; },
         "ERR_PY_SCANNER_NATIVE_PROFILE_IS_NOT_ACCESSIBLE"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.Name);
        RestartScanSupport();
        CFakeManager& manager = UseFakeManager();
        CPtr<CSource> source = MakeObject<CSource>(QStringLiteral("Desk"));
        manager.sources[SK_Twain] = {source};
        CBatchType& type = UseScanner(QStringLiteral("Desk"));
        c.Prepare(type, *source);
        const int hides = m_pages.hides;
        EXPECT_EQ(MessageIdOf([&] { Scan(); }), QString::fromLatin1(c.MessageId));
        EXPECT_FALSE(m_scanSupport->IsScanning());
        EXPECT_EQ(m_pages.hides, hides + 1);
        EXPECT_TRUE(source->scans.isEmpty());
    }

    // A scan the source refuses is shown as a warning and undone.
    RestartScanSupport();
    CFakeManager& manager = UseFakeManager();
    CPtr<CSource> source = MakeObject<CSource>(QStringLiteral("Desk"));
    source->failScan = true;
    manager.sources[SK_Twain] = {source};
    UseScanner(QStringLiteral("Desk"));
    RecordingWarningSink warnings;
    Scan();
    EXPECT_EQ(warnings.warnings.size(), 1);
    EXPECT_FALSE(m_scanSupport->IsScanning());
    EXPECT_FALSE(m_scanSupport->HasPendingImages());
}

// Files the adder did not take are removed, but only from the scan folder; an image reported while the
// adder works, and the end reported meanwhile, are handled after that drain.
TEST_F(ScanSupportTest, DrainConsumesScannedFilesAndDefersTheEnd)
{
    CPtr<CSource> source = ScanWithFakeSource();
    ASSERT_TRUE(source->callback);
    EXPECT_EQ(source->folders.first(), RawFolder());

    const QString inside = WriteJunk(QDir(RawFolder()).filePath(QStringLiteral("Page1.tif")));
    const QString outside = WriteJunk(Path(QStringLiteral("elsewhere/Page2.tif")));
    const QString late = WriteJunk(QDir(RawFolder()).filePath(QStringLiteral("Page3.tif")));
    bool delivered = false;
    // Reported while the adder works on the first files.
    m_pages.onQuestion = [&] {
        if (delivered)
            return;
        delivered = true;
        EXPECT_TRUE(m_scanSupport->HasPendingImages());
        source->DeliverImage(late);
        source->DeliverEnd();
        EXPECT_TRUE(m_scanSupport->IsScanning());
    };
    source->DeliverImage(inside);
    source->DeliverImage(outside);
    EXPECT_TRUE(m_scanSupport->HasPendingImages());
    WaitForTheEnd();

    EXPECT_TRUE(delivered);
    EXPECT_EQ(m_pages.questions.size(), 3) << "every file reached the adder";
    EXPECT_FALSE(QFile::exists(inside));
    EXPECT_FALSE(QFile::exists(late));
    EXPECT_TRUE(QFile::exists(outside)) << "a file outside the scan folder is not the scan's to remove";
    EXPECT_GE(source->closes, 1);
    EXPECT_GE(m_pages.hides, 1);
}

// A scanned file is the page's file: it is renamed into the workspace, never copied, and the workspace on
// the disk names it once the scan has ended.
TEST_F(ScanSupportTest, ScannedFilesBecomeThePagesFilesByARename)
{
    CPtr<CSource> source = ScanWithFakeSource();
    ASSERT_TRUE(source->callback);

    QList<ino_t> scanned;
    for (int i = 0; i < 2; ++i) {
        const QString path = QDir(RawFolder()).filePath(QStringLiteral("Page%1.tif").arg(i));
        QImage image(40 + i, 30, QImage::Format_Grayscale8);
        image.fill(100);
        ASSERT_TRUE(image.save(path, "PNG"));
        struct stat info
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        scanned.append(info.st_ino);
        source->DeliverImage(path);
    }
    source->DeliverEnd();
    WaitForTheEnd();

    EXPECT_TRUE(m_pages.questions.isEmpty()) << m_pages.questions.join(u'\n').toStdString();
    EXPECT_TRUE(ScannedFilesLeft().isEmpty());
    const QList<CPage*> pages = Pages();
    ASSERT_EQ(pages.size(), 2);
    for (int i = 0; i < 2; ++i) {
        struct stat info
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(GetWorkspaceItemFilePath(pages[i]->Id, PageFileImage)).constData(), &info),
                  0);
        EXPECT_EQ(info.st_ino, scanned[i]) << "page " << i << " has the scanned file itself";
    }
    ExpectSavedPagesWithTheirFiles(2);
}

// Cancelling through the scan dialog ends the session while the dialog is still closing itself: the dialog
// goes only once the event loop runs again.
TEST_F(ScanSupportTest, CancelWithTheScanDialogDefersItsDeletion)
{
    class CClosingDialog : public IScanDialog
    {
    public:
        CClosingDialog(IScanCallback* session, bool* destroyed) : m_session(session), m_destroyed(destroyed) {}
        ~CClosingDialog() override { *m_destroyed = true; }
        bool SaveData() override { return true; }
        bool LoadData() override { return true; }
        quintptr GetWindowHandle() const override { return 0; }
        // As the wrapper's Finish does: the end is passed on at once, then the dialog closes its window.
        void StopAndClose() override
        {
            m_session->OnScanFinished();
            m_closed = true;
        }

    private:
        IScanCallback* m_session;
        bool* m_destroyed;
        bool m_closed = false;
    };
    CFakeManager& manager = UseFakeManager();
    CPtr<CSource> source = MakeObject<CSource>(QStringLiteral("Desk"));
    manager.sources[SK_Twain] = {source};
    UseScanner(QStringLiteral("Desk")).ScanSource.ShowOptionsBeforeScanning = true;
    bool destroyed = false;
    m_shell.openDialog = [&](IScanCallback* session) { return std::make_unique<CClosingDialog>(session, &destroyed); };
    Scan();
    ASSERT_TRUE(m_scanSupport->IsScanning());
    EXPECT_TRUE(source->scans.isEmpty()) << "the operator starts the scans from the dialog";

    m_scanSupport->CancelScan();
    EXPECT_FALSE(m_scanSupport->IsScanning());
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(m_pages.texts.contains(Messages::Text(QStringLiteral("MSG_PY_CANCEL_SCANNING"))));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(destroyed);
}

// Real scans from the test backend: the flatbed gives one page, the feeder its ten sheets; the scanned files
// all become pages and none is left in the scan folder.
TEST_F(ScanSupportTest, ScansFromTheTestBackendBecomePages)
{
    struct CCase
    {
        int32_t PaperSource;
        int32_t Pages;
    };
    for (const CCase& c : {CCase{PSRC_Flatbed, 1}, CCase{PSRC_Feeder, 10}}) {
        SCOPED_TRACE(c.PaperSource);
        RestartScanSupport();
        UseScanner(g_saneDevice);
        WriteProfile(c.PaperSource);
        const int32_t before = PageCount();
        Scan();
        KeepTestBackendLoaded();
        EXPECT_TRUE(m_pages.texts.contains(Messages::Text(QStringLiteral("MSG_PY_SCAN_PROCESS"))));
        WaitForTheEnd();
        EXPECT_EQ(PageCount() - before, c.Pages);
        EXPECT_TRUE(m_pages.questions.isEmpty()) << m_pages.questions.join(u'\n').toStdString();
        EXPECT_TRUE(ScannedFilesLeft().isEmpty());
        ExpectSavedPagesWithTheirFiles(before + c.Pages);
    }
}

// Cancel stops the feeder; the scan still ends once, with the pages scanned so far.
TEST_F(ScanSupportTest, CancelledFeederScanEndsOnceWithItsPages)
{
    UseScanner(g_saneDevice);
    WriteProfile(PSRC_Feeder);
    const auto cancelSent = std::make_shared<std::atomic<bool>>(false);
    SetPageHook([cancelSent](CSaneDevice&, int32_t page, TPageStage stage) {
        // The second sheet waits until the scan has been cancelled.
        const QDeadlineTimer bound(std::chrono::minutes(1));
        while (page == 1 && stage == TPageStage::Starting && !*cancelSent && !bound.hasExpired())
            QThread::msleep(5);
    });
    bool cancelled = false;
    m_pages.onPump = [&] {
        if (!cancelled) {
            cancelled = true;
            m_scanSupport->CancelScan();
            *cancelSent = true;
        }
    };
    Scan();
    KeepTestBackendLoaded();
    WaitForTheEnd();
    EXPECT_TRUE(cancelled);
    const int32_t pages = PageCount();
    EXPECT_GE(pages, 1);
    EXPECT_LT(pages, 10);
    EXPECT_TRUE(m_pages.texts.contains(Messages::Text(QStringLiteral("MSG_PY_CANCEL_SCANNING"))));
    EXPECT_TRUE(ScannedFilesLeft().isEmpty());
    ExpectSavedPagesWithTheirFiles(pages);
}

// A jam or an open cover reaches the operator as the device's error; the pages before it are kept.
TEST_F(ScanSupportTest, DeviceErrorsReachTheOperatorWithEarlierPagesKept)
{
    for (const CDeviceErrorCase& c : MidBatchDeviceErrorCases) {
        SCOPED_TRACE(c.Status);
        RestartScanSupport();
        UseScanner(g_saneDevice);
        WriteProfile(PSRC_Feeder);
        FailWhenPageIsRead(c.FailingPage, c.Status);
        RecordingWarningSink warnings;
        const int32_t before = PageCount();
        Scan();
        KeepTestBackendLoaded();
        WaitForTheEnd();
        EXPECT_EQ(PageCount() - before, c.FailingPage);
        ExpectSavedPagesWithTheirFiles(before + c.FailingPage);
        ASSERT_EQ(warnings.warnings.size(), 1) << warnings.warnings.join(u'\n').toStdString();
        EXPECT_EQ(warnings.warnings.first(), Messages::Format(QString::fromLatin1(c.MessageId), {g_saneDevice}));
        EXPECT_TRUE(ScannedFilesLeft().isEmpty());
        SetPageHook({});
    }
}

// A batch type whose virtual scanner has no folder scans the folder of the built-in type; the files are
// added in natural order, and with the move option they leave the folder.
TEST_F(ScanSupportTest, VirtualScannerAddsTheFolderInNaturalOrder)
{
    const QString folder = Path(QStringLiteral("incoming"));
    QDir().mkpath(folder);
    for (const QString& name : {QStringLiteral("a10"), QStringLiteral("a2"), QStringLiteral("a1")}) {
        QImage image(40, 30, QImage::Format_Grayscale8);
        image.fill(200);
        ASSERT_TRUE(image.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
    }
    WriteJunk(QDir(folder).filePath(QStringLiteral("notes.txt")));
    CBatchType* builtIn = workspace->BatchTypes.FindByUID({});
    ASSERT_TRUE(builtIn);
    builtIn->ScanSource.SourceType = ScanSourceType::VirtualScan;
    builtIn->ScanSource.SourceName = folder;
    builtIn->ScanSource.RemoveLoadedFiles = true;
    UseScanner({}, ScanSourceType::VirtualScan);

    Scan();
    EXPECT_FALSE(m_scanSupport->IsScanning()) << "the folder is added before Scan returns";
    EXPECT_TRUE(m_pages.texts.contains(Messages::Text(QStringLiteral("MSG_PY_IMPORT_IMAGES_PROCESS"))));
    EXPECT_GE(m_pages.hides, 1);
    QStringList added;
    for (CWorkspaceItem* item = workspace->First(); item; item = item->Next()) {
        const CBatch* batch = static_cast<CBatch*>(item);
        for (CWorkspaceItem* next = batch->GetNextItem(item); next; next = batch->GetNextItem(next)) {
            if (next->GetType() == ItemType::Page)
                added.append(static_cast<CPage*>(next)->SourceInfo->SourceFile);
        }
    }
    EXPECT_EQ(added, (QStringList{QStringLiteral("a1.png"), QStringLiteral("a2.png"), QStringLiteral("a10.png")}));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("notes.txt")});
}

// A file of a hot folder that was modified in the last moments may still be being written: it stays for the
// next pass. A folder whose files are only copied takes every file.
TEST_F(ScanSupportTest, HotFolderLeavesFilesStillBeingWrittenForTheNextPass)
{
    const QString folder = Path(QStringLiteral("hot"));
    QDir().mkpath(folder);
    CBatchType& batchType = UseScanner(folder, ScanSourceType::VirtualScan);
    const auto write = [&](const QString& name, const QDateTime& modified) {
        const QString path = QDir(folder).filePath(name);
        QImage image(40, 30, QImage::Format_Grayscale8);
        image.fill(200);
        EXPECT_TRUE(image.save(path));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    const QDateTime start = QDateTime::currentDateTimeUtc();
    write(QStringLiteral("old.png"), start.addSecs(-10));
    write(QStringLiteral("new.png"), start.addMSecs(-500));

    const struct
    {
        const char* name;
        qint64 sinceStart;
        int pages;
        QStringList left;
    } passes[] = {
        {"the finished file goes, the new one waits", 0, 1, {QStringLiteral("new.png")}},
        {"a moment later it is still too new", 1000, 1, {QStringLiteral("new.png")}},
        {"once left alone it goes too", 2000, 2, {}},
    };
    batchType.ScanSource.RemoveLoadedFiles = true;
    for (const auto& pass : passes) {
        SCOPED_TRACE(pass.name);
        m_now = start.addMSecs(pass.sinceStart);
        Scan();
        EXPECT_EQ(PageCount(), pass.pages);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), pass.left);
    }

    // Copying from a folder takes what is there, however new.
    write(QStringLiteral("copied.png"), m_now);
    batchType.ScanSource.RemoveLoadedFiles = false;
    Scan();
    EXPECT_EQ(PageCount(), 3);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("copied.png")});
}

// Entries of a scanned folder that bear the name of an image file but are no image that can be added stay
// in the folder, and each is told once, in the log and the status bar, however many passes meet it: again
// only once it changed. No pipe holds a pass, and the image beside them goes in as it would alone.
TEST_F(ScanSupportTest, EntriesOfAFolderThatAreNoImagesAreToldOnce)
{
    const auto write = [](const QByteArray& bytes) { return [bytes](const QString& path) { WriteFile(path, bytes); }; };
    QByteArray noise(4096, '\0');
    uint32_t seed = 11;
    for (char& byte : noise)
        byte = char((seed = seed * 1103515245 + 12345) >> 16);
    const struct
    {
        const char* name;
        std::function<void(const QString&)> make;
    } entries[] = {
        {"empty.tif", write({})},
        {"header-only.tif", write(QByteArray("II*\0", 4))},
        {"cut-directory.tif", write(QByteArray("II*\0\x08\0\0\0\x0c\0\x00\x01", 12))},
        {"noise.jpg", write(noise)},
        {"letter.tif", write("Dear customer,\nthank you for your letter.\n")},
        {"document.jpg", write("%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n")},
        {"huge.tif",
         [](const QString& path) {
             const auto page = PageAnalysisTest::WhitePage(60, 80, 100);
             PageAnalysisTest::WriteImageFile(path, {page.get()});
             SetTiffEntry(path, 256, 200000);
             SetTiffEntry(path, 257, 200000);
         }},
        {"oversized.png",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(Image::kMaxImageFileBytes + 1));
         }},
        {"folder.tif", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }},
        {"pipe.tif", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
        {"dangling.jpg",
         [](const QString& path) { ASSERT_EQ(::symlink("gone.jpg", QFile::encodeName(path).constData()), 0); }},
    };
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "moved" : "copied");
        RestartScanSupport();
        m_pages = {};
        const QString folder = Path(move ? QStringLiteral("hot") : QStringLiteral("copied"));
        QDir().mkpath(folder);
        CBatchType& batchType = UseScanner(folder, ScanSourceType::VirtualScan);
        batchType.ScanSource.RemoveLoadedFiles = move;
        QStringList paths;
        for (const auto& entry : entries) {
            paths << QDir(folder).filePath(QString::fromLatin1(entry.name));
            entry.make(paths.last());
        }
        const QString good = QDir(folder).filePath(QStringLiteral("good.png"));
        QImage image(40, 30, QImage::Format_Grayscale8);
        image.fill(200);
        ASSERT_TRUE(image.save(good));
        const int before = PageCount();
        // The times each entry is named in the log.
        const auto told = [&] {
            const QString log = LogText();
            QList<int> counts;
            for (const QString& path : std::as_const(paths))
                counts << int(log.count(path));
            return counts;
        };

        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            Scan();
            EXPECT_FALSE(m_scanSupport->IsScanning());
            // A folder whose files are copied gives its image at every pass.
            EXPECT_EQ(PageCount(), before + (move ? 1 : pass + 1));
            EXPECT_EQ(QFile::exists(good), !move);
            EXPECT_EQ(told(), QList<int>(paths.size(), 1));
            EXPECT_TRUE(m_pages.questions.isEmpty()) << m_pages.questions.join(u'\n').toStdString();
            EXPECT_EQ(m_pages.notes, QStringList{Messages::Format(QStringLiteral("MSG_PY_FOLDER_FILES_LEFT"),
                                                                  {QString::number(paths.size())})});
        }
        for (const QString& path : std::as_const(paths))
            EXPECT_TRUE(QFileInfo(path).exists() || QFileInfo(path).isSymLink()) << path.toStdString();
        EXPECT_FALSE(LogText().contains(good));

        // Another letter under the same name is told again, and alone.
        const qsizetype letter = paths.indexOf(QDir(folder).filePath(QStringLiteral("letter.tif")));
        WriteFile(paths[letter], "Dear customer,\nyour order has been sent.\n");
        Scan();
        QList<int> again(paths.size(), 1);
        again[letter] = 2;
        EXPECT_EQ(told(), again);
        ASSERT_EQ(m_pages.notes.size(), 2);
        EXPECT_TRUE(m_pages.notes[1].contains(paths[letter])) << m_pages.notes[1].toStdString();
    }
}

namespace
{
// An image file of a scanned folder, written whole and then damaged where a reader looks.
struct CDamagedImage
{
    QString path;
    QByteArray whole;
    QByteArray damaged;
};

// A picture of noise, which its encodings cannot squeeze: a cut file lacks most of its pixels.
QImage NoisePicture()
{
    QImage picture(160, 120, QImage::Format_RGB32);
    uint32_t seed = 5;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, QRgb((seed = seed * 1103515245 + 12345) >> 8));
    return picture;
}

QByteArray Encoded(const QImage& picture, const char* format)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, format));
    return buffer.data();
}

// Writes the damaged image "<name>.<extension>" of a kind (cycling through cut JPEG files, TIFF files of an
// unknown compression, PNG files with a wrong checksum and PNG files cut in half) into the folder.
CDamagedImage WriteDamagedImage(const QString& folder, const QString& name, int kind)
{
    const QImage picture = NoisePicture();
    CDamagedImage image;
    switch (kind % 4) {
    case 0:
        image.path = QDir(folder).filePath(name + QStringLiteral(".jpg"));
        image.whole = Encoded(picture, "JPG");
        image.damaged = image.whole.left(image.whole.size() / 2);
        break;
    case 1: {
        image.path = QDir(folder).filePath(name + QStringLiteral(".tif"));
        const auto page = PageAnalysisTest::WhitePage(60, 80, 100);
        PageAnalysisTest::WriteImageFile(image.path, {page.get()});
        image.whole = ReadFile(image.path);
        SetTiffEntry(image.path, 259, 34999);
        image.damaged = ReadFile(image.path);
        break;
    }
    case 2:
        image.path = QDir(folder).filePath(name + QStringLiteral(".png"));
        image.whole = Encoded(picture, "PNG");
        image.damaged = WithBadPngChecksum(image.whole);
        break;
    default:
        image.path = QDir(folder).filePath(name + QStringLiteral(".png"));
        image.whole = Encoded(picture, "PNG");
        image.damaged = image.whole.left(image.whole.size() / 2);
        break;
    }
    WriteFile(image.path, image.damaged);
    return image;
}

// What the operator answers in a table of passes over damaged images.
namespace Answers
{
int32_t Ignore(const QStringList&)
{
    return AbortRetryIgnore::Ignore;
}
int32_t Abort(const QStringList&)
{
    return AbortRetryIgnore::Abort;
}
// Retry, and Ignore when the file failed again.
int32_t RetryThenIgnore(const QStringList& asked)
{
    return asked.size() >= 2 && asked[asked.size() - 2] == asked.last() ? AbortRetryIgnore::Ignore
                                                                        : AbortRetryIgnore::Retry;
}
} // namespace Answers
} // namespace

// Ten damaged images in a folder scanned again and again, whose files are copied or moved. However the
// operator answers, nothing leaves the folder but what was added:
// - Ignore: each image is put to the operator once over three passes over the unchanged folder, is left like
//   the entries that are no image (told once in the log, counted in the note of its pass), and is asked again
//   only once it changed; a pass that stops before it keeps the answer;
// - Retry reads the file again at once: asked again while it fails, added once it was mended meanwhile;
// - Abort ends the pass, and the file is asked again at the next one.
TEST_F(ScanSupportTest, DamagedImagesOfAFolderAreAskedOnce)
{
    constexpr int kDamaged = 10;
    const struct
    {
        const char* name;
        std::function<int32_t(const QStringList& asked)> answer;
        // The file is mended while the operator is asked.
        bool mend;
        // The questions of each of three passes over the unchanged folder.
        QList<int> questions;
        // The entries of the folder told as left by the first pass.
        int told;
    } rows[] = {
        {"Ignore", Answers::Ignore, false, {kDamaged, 0, 0}, kDamaged + 1},
        {"Retry, then Ignore", Answers::RetryThenIgnore, false, {2 * kDamaged, 0, 0}, kDamaged + 1},
        {"Retry once mended", Answers::RetryThenIgnore, true, {kDamaged, 0, 0}, 1},
        {"Abort", Answers::Abort, false, {1, 1, 1}, 1},
    };
    for (int r = 0; r < int(std::size(rows)); ++r)
        for (const bool move : {false, true}) {
            const auto& row = rows[r];
            SCOPED_TRACE(row.name);
            SCOPED_TRACE(move ? "moved" : "copied");
            RestartScanSupport();
            m_pages = {};
            const QString folder = Path(QStringLiteral("%1-%2").arg(r).arg(move ? u"hot" : u"copied"));
            QDir().mkpath(folder);
            CBatchType& batchType = UseScanner(folder, ScanSourceType::VirtualScan);
            batchType.ScanSource.RemoveLoadedFiles = move;
            QStringList good;
            for (const QString& name : {QStringLiteral("a1.png"), QStringLiteral("a2.png")}) {
                good << QDir(folder).filePath(name);
                WriteFile(good.last(), Encoded(NoisePicture(), "PNG"));
            }
            const QString letter = QDir(folder).filePath(QStringLiteral("letter.tif"));
            WriteFile(letter, "Dear customer,\nthank you for your letter.\n");
            QList<CDamagedImage> damaged;
            for (int i = 0; i < kDamaged; ++i)
                damaged << WriteDamagedImage(folder, QStringLiteral("d%1").arg(i + 1, 2, 10, QLatin1Char('0')), i);
            // The questions before the running pass.
            qsizetype asked = 0;
            m_pages.answer = [&](const QString& question) {
                if (row.mend) {
                    for (const CDamagedImage& image : std::as_const(damaged))
                        if (question.contains(image.path))
                            WriteFile(image.path, image.whole);
                }
                return row.answer(m_pages.questions.mid(asked));
            };
            const int before = PageCount();
            const int perPass = int(good.size()) + (row.mend ? kDamaged : 0);
            // The times the entry is told in the log as left, by the question put about it.
            const auto toldAsLeft = [&](const CDamagedImage& image) {
                QStringList asked = m_pages.questions.filter(image.path);
                asked.removeDuplicates();
                int told = 0;
                for (const QString& question : std::as_const(asked))
                    told +=
                        int(LogText().count(Messages::Format(QStringLiteral("MSG_PY_FOLDER_FILE_LEFT"), {question})));
                return told;
            };

            for (int pass = 1; pass <= 3; ++pass) {
                SCOPED_TRACE(pass);
                asked = m_pages.questions.size();
                Scan();
                EXPECT_FALSE(m_scanSupport->IsScanning());
                EXPECT_EQ(m_pages.questions.size() - asked, row.questions[pass - 1])
                    << m_pages.questions.mid(asked).join(u'\n').toStdString();
                EXPECT_EQ(PageCount() - before, move ? perPass : pass * perPass);
                ASSERT_EQ(m_pages.notes.size(), 1) << m_pages.notes.join(u'\n').toStdString();
                if (row.told > 1) {
                    EXPECT_EQ(m_pages.notes[0], Messages::Format(QStringLiteral("MSG_PY_FOLDER_FILES_LEFT"),
                                                                 {QString::number(row.told)}));
                } else {
                    EXPECT_TRUE(m_pages.notes[0].contains(letter)) << m_pages.notes[0].toStdString();
                }
            }
            for (const QString& path : std::as_const(good))
                EXPECT_EQ(QFile::exists(path), !move) << path.toStdString();
            EXPECT_TRUE(QFile::exists(letter));
            for (const CDamagedImage& image : std::as_const(damaged)) {
                SCOPED_TRACE(image.path.toStdString());
                const bool left = row.told > 1;
                EXPECT_EQ(toldAsLeft(image), left ? 1 : 0);
                if (row.mend && move) {
                    EXPECT_FALSE(QFile::exists(image.path));
                } else {
                    EXPECT_EQ(ReadFile(image.path), row.mend ? image.whole : image.damaged);
                }
            }
            if (row.told <= 1)
                continue;

            // Damaged otherwise, the image is asked again, alone, and told again.
            const CDamagedImage& changed = damaged[2];
            WriteFile(changed.path, changed.whole.left(changed.whole.size() / 3));
            asked = m_pages.questions.size();
            Scan();
            const QStringList again = m_pages.questions.mid(asked);
            ASSERT_EQ(again.size(), row.questions[0] / kDamaged) << again.join(u'\n').toStdString();
            EXPECT_TRUE(again[0].contains(changed.path)) << again[0].toStdString();
            ASSERT_EQ(m_pages.notes.size(), 2);
            EXPECT_EQ(m_pages.notes[1], Messages::Format(QStringLiteral("MSG_PY_FOLDER_FILE_LEFT"), {again.last()}));

            // A pass that an image before them stops keeps the answers about the others; the image that stopped
            // it is asked again by the next pass.
            const CDamagedImage stopping = WriteDamagedImage(folder, QStringLiteral("c"), 3);
            const auto answer =
                std::exchange(m_pages.answer, [](const QString&) { return int32_t(AbortRetryIgnore::Abort); });
            asked = m_pages.questions.size();
            Scan();
            EXPECT_EQ(m_pages.questions.mid(asked).filter(stopping.path).size(), 1);
            EXPECT_EQ(m_pages.questions.size() - asked, 1);
            m_pages.answer = answer;
            asked = m_pages.questions.size();
            Scan();
            EXPECT_EQ(m_pages.questions.mid(asked).filter(stopping.path).size(), m_pages.questions.size() - asked);
            EXPECT_EQ(m_pages.questions.size() - asked, row.questions[0] / kDamaged);
            for (const CDamagedImage& image : std::as_const(damaged))
                EXPECT_TRUE(QFile::exists(image.path)) << image.path.toStdString();
        }
}

// A multipage file of a folder whose files are copied, one page of it damaged: its other pages go in at every
// pass, the damaged page is asked once, and the file is never told as left.
TEST_F(ScanSupportTest, AMultipageFileWithADamagedPageIsAskedOnceAndNotToldAsLeft)
{
    const QString folder = Path(QStringLiteral("copied"));
    QDir().mkpath(folder);
    UseScanner(folder, ScanSourceType::VirtualScan);
    const QString path = QDir(folder).filePath(QStringLiteral("multi.tif"));
    const auto first = PageAnalysisTest::WhitePage(60, 80, 100), second = PageAnalysisTest::WhitePage(70, 80, 100),
               third = PageAnalysisTest::WhitePage(80, 80, 100);
    PageAnalysisTest::WriteImageFile(path, {first.get(), second.get(), third.get()});
    SetTiffEntry(path, 259, 34999, 1);
    const QByteArray written = ReadFile(path);

    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        Scan();
        EXPECT_EQ(PageCount(), 2 * pass);
        ASSERT_EQ(m_pages.questions.size(), 1);
        EXPECT_TRUE(m_pages.questions[0].contains(path)) << m_pages.questions[0].toStdString();
    }
    EXPECT_TRUE(m_pages.notes.isEmpty()) << m_pages.notes.join(u'\n').toStdString();
    EXPECT_FALSE(
        LogText().contains(Messages::Format(QStringLiteral("MSG_PY_FOLDER_FILE_LEFT"), {m_pages.questions[0]})));
    EXPECT_EQ(ReadFile(path), written);
}

// Cancel asks the scanner to stop; until its end arrives every idle pass shows the cancel text again.
TEST_F(ScanSupportTest, CancelledScanSaysSoUntilItEnds)
{
    CPtr<CSource> source = ScanWithFakeSource();
    const QString cancelling = Messages::Text(QStringLiteral("MSG_PY_CANCEL_SCANNING"));
    m_scanSupport->CancelScan();
    EXPECT_EQ(source->stops, 1);
    EXPECT_EQ(m_pages.texts.count(cancelling), 1);
    m_scanSupport->OnIdle();
    m_scanSupport->OnIdle();
    EXPECT_EQ(m_pages.texts.count(cancelling), 3);

    source->DeliverEnd();
    EXPECT_FALSE(m_scanSupport->IsScanning());
    m_scanSupport->OnIdle();
    EXPECT_EQ(m_pages.texts.count(cancelling), 3);
}

// Started right after a start, while its look at the files is held after it listed them: a scan from the test
// device, an import of a multi-page file and a script that adds pages, replaces a page's image and attaches a
// file. When the look comes in, no file has moved or changed, every page has its picture, and the next start
// finds the same.
TEST_F(ScanSupportTest, PagesAddedWhileTheStartsFileCheckRunsKeepEveryFile)
{
    using namespace PageAnalysisTest;
    const CPixPtr first = WhitePage(200, 300), second = WhitePage(210, 300), third = WhitePage(220, 300);
    const QString pages = Path(QStringLiteral("three.tif"));
    WriteImageFile(pages, {first.get(), second.get(), third.get()});
    const QString single = Path(QStringLiteral("single.tif"));
    WriteImageFile(single, {third.get(), first.get()});
    const QString notes = Path(QStringLiteral("notes.txt"));
    WriteFile(notes, "notes");
    UseScanner(g_saneDevice);
    WriteProfile(PSRC_Flatbed);
    const auto scan = [this] {
        Scan();
        KeepTestBackendLoaded();
        WaitForTheEnd();
    };
    const auto import = [&] {
        CImageAdder adder(workspace.get(), {}, {}, &m_pages, ImageAdderMode::Append, {});
        adder.AddFiles(CArray<CUnicodeString>{pages}, false);
        adder.ReleaseHeldItems();
    };
    scan();
    import();
    ASSERT_EQ(PageCount(), 4);
    const QMap<QString, QByteArray> before = FileDigests();

    RecordingWarningSink warnings;
    CFileCheckHold hold;
    workspace->Close();
    workspace = std::make_unique<CWorkspace>(&callback);
    workspace->Open();
    ASSERT_TRUE(hold.WaitUntilListed());
    scan();
    import();
    {
        CScriptingEnvironment environment;
        const CPtr<IScript> script = environment.GetSpace(QStringLiteral("Main"))->CreateScript({});
        script->SetLanguage(QStringLiteral("JScript"));
        script->SetText(
            QStringLiteral("var b = Batches.Item(0); var added = AddPages('%1', b, true);"
                           "SetPageImage(added.Item(1), '%2', 1); b.Attachments.AddFromFile('notes', '%3');")
                .arg(pages, single, notes));
        const CPtr<CWorkspaceScriptObject> run = MakeObject<CWorkspaceScriptObject>(
            *workspace, 0, CUnicodeString(), CWorkspaceItemArray(), nullptr, CUnicodeString());
        script->Run(CPtr<IDispatch>(run.Get()), QStringLiteral("Add"));
        EXPECT_TRUE(run->GetResult()->ErrorMessage.isEmpty()) << run->GetResult()->ErrorMessage.toStdString();
    }
    workspace->Save();
    EXPECT_EQ(PageCount(), 11);
    hold.Release();
    ASSERT_TRUE(WaitForFileChecks(*workspace));

    EXPECT_FALSE(QFile::exists(GetApplicationDataPath() + u'/' + KeptFilesFolderName));
    const QMap<QString, QByteArray> after = FileDigests();
    for (auto file = before.begin(); file != before.end(); ++file)
        EXPECT_EQ(after.value(file.key()), file.value()) << file.key().toStdString();
    for (const CPage* page : Pages())
        EXPECT_TRUE(HasPicture(*page)) << int32_t(page->Id);
    int32_t attachment = -1;
    EXPECT_TRUE(workspace->First()->AttachmentIDs->Lookup(QStringLiteral("notes"), attachment));
    EXPECT_EQ(ReadFile(GetAttachmentFilePath(attachment)), "notes");
    EXPECT_TRUE(warnings.warnings.isEmpty()) << warnings.warnings.join(u'\n').toStdString();

    Open();
    EXPECT_EQ(PageCount(), 11);
    for (const CPage* page : Pages())
        EXPECT_TRUE(HasPicture(*page)) << int32_t(page->Id);
    const QMap<QString, QByteArray> restarted = FileDigests();
    for (auto file = after.begin(); file != after.end(); ++file)
        EXPECT_EQ(restarted.value(file.key()), file.value()) << file.key().toStdString();
    EXPECT_TRUE(warnings.warnings.isEmpty()) << warnings.warnings.join(u'\n').toStdString();
}
