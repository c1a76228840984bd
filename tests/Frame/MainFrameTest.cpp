#include "Frame/MainFrame.h"
#include "Frame/BatchTreeFrame.h"
#include "Frame/BatchTreeView.h"
#include "PageView/PageView.h"
#include "PageView/PageViewFrame.h"

#include "Automation/AutomationServer.h"
#include "Automation/PellaryAutoObj.h"
#include "Support/PrivateSessionBus.h"

#include "Dialogs/ScanDialog.h"
#include "Dialogs/SelectScanSourceDlg.h"
#include "Shell/CommandTable.h"

#include "WindowScanning.h"
#include "WindowTest.h"

#include "Platform/Objects/Messages.h"
#include "Platform/Scanner/ScannerClasses.h"
#include "ScanSupport/ScanSupport.h"
#include "Support/RecordingWarningSink.h"
#include "Support/SaneTestDevice.h"
#include "Support/SavedWorkspace.h"
#include "Support/SmallScanSettings.h"
#include "Support/TestFiles.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/ScanSourceOptions.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <QApplication>
#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

#include <optional>

#include <gtest/gtest.h>

// The test backend loses its picture buffer when a page is stopped halfway; the leak checker passes over it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libsane-test\n";
}

namespace
{
// The window's automation service on a session bus of the test's own, and another program's connection to it.
class CAutomationBus
{
public:
    explicit CAutomationBus(CMainFrame& frame) : m_frame(frame) {}
    ~CAutomationBus()
    {
        m_server.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("frame-server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("frame-client"));
    }

    // False, with the reason, when the bus or the service did not come up.
    bool Start(CUnicodeString& reason)
    {
        const QString address = m_bus.Start();
        if (address.isEmpty()) {
            reason = QStringLiteral("no session bus");
            return false;
        }
        m_server.emplace(m_frame);
        m_client = QDBusConnection::connectToBus(address, QStringLiteral("frame-client"));
        return m_server->Register(QDBusConnection::connectToBus(address, QStringLiteral("frame-server")), reason);
    }

    // The answer to the request to scan with the scanner, as its caller gets it.
    QDBusMessage ScanWithScanner(const QString& scanner)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(AutomationServer::ServiceName, AutomationServer::ObjectPath,
                                           AutomationServer::InterfaceName, QStringLiteral("ScanWithScanner"));
        call << scanner;
        return m_client.call(call, QDBus::BlockWithGui, 60000);
    }

private:
    CMainFrame& m_frame;
    CPrivateSessionBus m_bus;
    std::optional<CAutomationServer> m_server;
    QDBusConnection m_client{QString()};
};

// The main window with its workspace and the scanning service, as the start-up leaves them.
class MainFrameTest : public WindowTest
{
protected:
    void BeforeSettingsLoad() override { CWindowScanning::Prepare(); }

    void SetUp() override
    {
        WindowTest::SetUp();
        m_frame = std::make_unique<CMainFrame>();
        m_frame->OpenWorkspace();
        m_scanSupport = m_scanning.Start(*m_frame);
    }

    void TearDown() override
    {
        m_scanning.Stop();
        WindowTest::TearDown();
    }

    int32_t PageCount() const { return CWindowScanning::PageCount(*m_frame->GetWorkspace()); }

    static int SavedPageCount() { return int(SavedWorkspaceText().count(u"Type=\"Page\"")); }

    // The window with a new active batch of one page, selected, whose batch type scans with the test
    // device; null when it could not be made.
    CBatch* MakeActiveBatchWithSelectedPage()
    {
        m_frame->Create();
        CWorkspace& workspace = *m_frame->GetWorkspace();
        CBatchType* batchType = workspace.BatchTypes.FindByUID(workspace.GetCurrentBatchTypeUID());
        if (!batchType)
            return nullptr;
        batchType->ScanSource.SourceType = ScanSourceType::Twain;
        batchType->ScanSource.SourceName = SaneTestDevice::DeviceName;
        m_frame->UpdateCommands();
        if (!m_frame->GetCommands().Run(Command::NewBatch) || !workspace.GetActiveBatch())
            return nullptr;
        CBatch* batch = workspace.GetActiveBatch();
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        if (!image.save(Path(QStringLiteral("p.png")), "PNG") ||
            !m_frame->AddDroppedFiles({Path(QStringLiteral("p.png"))}))
            return nullptr;
        workspace.SelectItem(batch->First(), false, false);
        return batch;
    }

    CWindowScanning m_scanning;
    CScanSupport* m_scanSupport = nullptr;
};
} // namespace

// The scan entry scans with the named device into the current batch, named as the lists show it or by
// its device name, and the workspace is saved once the scan has ended. The scan starts after the entry has
// answered; a further request while it runs scans nothing more.
TEST_F(MainFrameTest, ScanEntryScansIntoTheWorkspace)
{
    for (const QString& name : {SaneTestDevice::DeviceName, QStringLiteral("test:0")}) {
        SCOPED_TRACE(qPrintable(name));
        RecordingWarningSink warnings;
        const int32_t before = PageCount();
        ASSERT_TRUE(m_frame->ScanWithScanner(name)) << qPrintable(warnings.warnings.join(u'\n'));
        EXPECT_FALSE(m_scanSupport->IsScanning()) << "the scan waits until the caller was answered";
        // Posted after the entry's own continuation, so it runs right after the scan has started.
        std::optional<bool> runningAtSecond;
        QTimer::singleShot(0, m_frame.get(), [&] {
            runningAtSecond = m_scanSupport->IsScanning() || m_scanSupport->HasPendingImages();
            EXPECT_TRUE(m_frame->ScanWithScanner(name));
        });
        SaneTestDevice::WaitUntil([&] { return runningAtSecond.has_value(); });
        EXPECT_EQ(runningAtSecond, true);
        SaneTestDevice::KeepTestBackendLoaded();
        SaneTestDevice::WaitUntil([&] { return SavedPageCount() == before + 1; });
        SaneTestDevice::WaitUntil([&] { return !m_scanSupport->IsScanning() && !m_scanSupport->HasPendingImages(); });
        EXPECT_EQ(PageCount(), before + 1);
        EXPECT_EQ(SavedPageCount(), before + 1);
        EXPECT_TRUE(warnings.warnings.isEmpty()) << qPrintable(warnings.warnings.join(u'\n'));
    }
}

// The entry never waits for the operator. An unknown scanner opens the source dialog with that name asked
// for, once the entry has answered; with a modal dialog open the entry answers at once and scans nothing
// (the caller brings the dialog forward).
TEST_F(MainFrameTest, ScanEntryAnswersWithoutWaitingForTheOperator)
{
    RecordingWarningSink warnings;
    QStringList asked;
    m_frame->SetDialogRunner([&](QDialog& dialog) {
        auto* sources = dynamic_cast<CSelectScanSourceDlg*>(&dialog);
        asked.append(sources ? sources->SourceList()->currentText() : dialog.metaObject()->className());
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(m_frame->ScanWithScanner(QStringLiteral("No such scanner")));
    EXPECT_TRUE(asked.isEmpty()) << "no dialog before the answer";
    SaneTestDevice::WaitUntil([&] { return !asked.isEmpty(); });
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(warnings.warnings.isEmpty()) << qPrintable(warnings.warnings.join(u'\n'));
    EXPECT_FALSE(m_scanSupport->IsScanning());

    m_frame->show();
    QDialog dialog(m_frame.get());
    dialog.setModal(true);
    dialog.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    EXPECT_TRUE(m_frame->ScanWithScanner(SaneTestDevice::DeviceName));
    dialog.hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_scanSupport->IsScanning());
    EXPECT_FALSE(m_scanSupport->HasPendingImages());
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(warnings.warnings.isEmpty());
    EXPECT_EQ(PageCount(), 0);
}

// A batch type that shows the settings before scanning opens the workstation's scan dialog; its Scan
// brings the page into the workspace, and closing it ends the scan.
TEST_F(MainFrameTest, ScanDialogScansIntoTheWorkspace)
{
    RecordingWarningSink warnings;
    CBatchType* batchType =
        m_frame->GetWorkspace()->BatchTypes.FindByUID(m_frame->GetWorkspace()->GetCurrentBatchTypeUID());
    ASSERT_TRUE(batchType);
    batchType->ScanSource.ShowOptionsBeforeScanning = true;
    batchType->ScanSource.ScanUIType = ScanUI::Qantivo;
    ASSERT_TRUE(m_frame->ScanWithScanner(SaneTestDevice::DeviceName)) << qPrintable(warnings.warnings.join(u'\n'));
    SaneTestDevice::KeepTestBackendLoaded();
    SaneTestDevice::WaitUntil([&] { return m_frame->findChild<CScanDialog*>() != nullptr; });
    CScanDialog* dialog = m_frame->findChild<CScanDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->IsSettingsOnly());
    EXPECT_EQ(PageCount(), 0);

    dialog->ScanButton()->click();
    SaneTestDevice::WaitUntil([&] { return PageCount() == 1 && dialog->isVisible(); });
    EXPECT_EQ(PageCount(), 1);
    EXPECT_EQ(dialog->ScanButton()->text(), Messages::Text(QStringLiteral("MSG_PY_SCAN_DIALOG_RESUME")));
    EXPECT_TRUE(m_scanSupport->IsScanning()) << "the session lasts while the dialog is open";

    dialog->CloseButton()->click();
    SaneTestDevice::WaitUntil([&] { return !m_scanSupport->IsScanning() && SavedPageCount() == 1; });
    EXPECT_FALSE(m_scanSupport->IsScanning());
    EXPECT_EQ(SavedPageCount(), 1);
    EXPECT_TRUE(warnings.warnings.isEmpty()) << qPrintable(warnings.warnings.join(u'\n'));
}

// The scan command asks for a source when the batch type has none and scans with the one chosen; the
// command with source selection always asks, and its Cancel scans nothing.
TEST_F(MainFrameTest, ScanCommandsAskForTheSource)
{
    RecordingWarningSink warnings;
    m_frame->Create();
    CBatchType* batchType =
        m_frame->GetWorkspace()->BatchTypes.FindByUID(m_frame->GetWorkspace()->GetCurrentBatchTypeUID());
    ASSERT_TRUE(batchType);
    ASSERT_TRUE(batchType->ScanSource.SourceName.isEmpty());
    int asked = 0;
    bool accept = false;
    m_frame->SetDialogRunner([&](QDialog& dialog) {
        auto* sources = dynamic_cast<CSelectScanSourceDlg*>(&dialog);
        if (!sources)
            return int(QDialog::Rejected);
        ++asked;
        if (!accept)
            return int(QDialog::Rejected);
        const int row = sources->SourceList()->findText(SaneTestDevice::DeviceName, Qt::MatchStartsWith);
        sources->SourceList()->setCurrentIndex(row);
        sources->ShowOptionsBox()->setChecked(false);
        sources->accept();
        return sources->result();
    });
    CCommandRegistry& commands = m_frame->GetCommands();

    m_frame->UpdateCommands();
    ASSERT_TRUE(commands.Run(Command::ScanWithSource));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(m_scanSupport->IsScanning());
    EXPECT_TRUE(batchType->ScanSource.SourceName.isEmpty());

    accept = true;
    m_frame->UpdateCommands();
    ASSERT_TRUE(commands.Run(Command::Scan)) << qPrintable(warnings.warnings.join(u'\n'));
    SaneTestDevice::KeepTestBackendLoaded();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(batchType->ScanSource.SourceName, SaneTestDevice::DeviceName);
    SaneTestDevice::WaitUntil([&] { return !m_scanSupport->IsScanning() && SavedPageCount() == 1; });
    EXPECT_EQ(PageCount(), 1) << qPrintable(warnings.warnings.join(u'\n'));
    EXPECT_TRUE(warnings.warnings.isEmpty()) << qPrintable(warnings.warnings.join(u'\n'));

    // Now that the type has its source, the scan command does not ask again.
    m_frame->UpdateCommands();
    ASSERT_TRUE(commands.Run(Command::Scan));
    EXPECT_EQ(asked, 2);
    SaneTestDevice::WaitUntil([&] { return !m_scanSupport->IsScanning() && SavedPageCount() == 2; });
    EXPECT_EQ(PageCount(), 2);
}

// A batch type with another scanner: the request opens the source dialog with the named scanner
// preselected, and scans once it is accepted; while the batch types are locked nothing is asked or scanned.
TEST_F(MainFrameTest, ScanEntryOffersTheNamedScannerInsteadOfAnother)
{
    RecordingWarningSink warnings;
    CBatchType* batchType =
        m_frame->GetWorkspace()->BatchTypes.FindByUID(m_frame->GetWorkspace()->GetCurrentBatchTypeUID());
    ASSERT_TRUE(batchType);
    batchType->ScanSource.SourceType = ScanSourceType::Twain;
    batchType->ScanSource.SourceName = QStringLiteral("Other scanner");
    QString preselected;
    int asked = 0;
    m_frame->SetDialogRunner([&](QDialog& dialog) {
        auto* sources = dynamic_cast<CSelectScanSourceDlg*>(&dialog);
        if (!sources)
            return int(QDialog::Rejected);
        ++asked;
        preselected = sources->SourceList()->currentText();
        sources->ShowOptionsBox()->setChecked(false);
        sources->accept();
        return sources->result();
    });

    m_shell.batchTypesLocked = true;
    EXPECT_TRUE(m_frame->ScanWithScanner(SaneTestDevice::DeviceName));
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 0);
    m_shell.batchTypesLocked = false;

    ASSERT_TRUE(m_frame->ScanWithScanner(SaneTestDevice::DeviceName)) << qPrintable(warnings.warnings.join(u'\n'));
    SaneTestDevice::KeepTestBackendLoaded();
    SaneTestDevice::WaitUntil([&] { return asked == 1; });
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(preselected.startsWith(SaneTestDevice::DeviceName)) << qPrintable(preselected);
    EXPECT_EQ(batchType->ScanSource.SourceName, SaneTestDevice::DeviceName);
    SaneTestDevice::WaitUntil([&] { return !m_scanSupport->IsScanning() && SavedPageCount() == 1; });
    EXPECT_EQ(PageCount(), 1);
}

// While the active batch is being exported, a scan into it is refused; a scan that starts a batch of its
// own goes on.
TEST_F(MainFrameTest, ScansIntoABatchBeingExportedAreRefused)
{
    RecordingWarningSink warnings;
    CBatch* batch = MakeActiveBatchWithSelectedPage();
    ASSERT_TRUE(batch);
    CWorkspace& workspace = *m_frame->GetWorkspace();
    CBatchType* batchType = workspace.BatchTypes.FindByUID(workspace.GetCurrentBatchTypeUID());
    CCommandRegistry& commands = m_frame->GetCommands();
    batch->SetExportStage(ExportStage::Process);
    const QString refused = Messages::Text(QStringLiteral("ERR_PY_MODIFY_EXPORTING_BATCH"));

    // The entry of other programs raises the refusal for its caller to answer with; nothing is shown.
    batchType->Separation.BatchSeparationType = BatchSeparation::Never;
    EXPECT_EQ(SaneTestDevice::MessageIdOf([&] { m_frame->ScanWithScanner(SaneTestDevice::DeviceName); }),
              QStringLiteral("ERR_PY_MODIFY_EXPORTING_BATCH"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_scanSupport->IsScanning());
    EXPECT_TRUE(warnings.warnings.isEmpty());

    const struct
    {
        const char* what;
        int32_t command;
        int32_t separation;
        bool scans;
    } cases[] = {
        {"insert before the selected page", Command::ScanInsert, BatchSeparation::ScanningIsInitiated, false},
        {"scan into the active batch", Command::Scan, BatchSeparation::Never, false},
        {"scan into a batch of its own", Command::Scan, BatchSeparation::ScanningIsInitiated, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        warnings.warnings.clear();
        batchType->Separation.BatchSeparationType = c.separation;
        m_frame->UpdateCommands();
        ASSERT_TRUE(commands.Run(c.command));
        EXPECT_EQ(m_scanSupport->IsScanning() || m_scanSupport->HasPendingImages(), c.scans);
        EXPECT_EQ(warnings.warnings, c.scans ? QStringList() : QStringList{refused});
    }
    SaneTestDevice::KeepTestBackendLoaded();
    SaneTestDevice::WaitUntil([&] { return !m_scanSupport->IsScanning() && SavedPageCount() == 2; });
    EXPECT_EQ(batch->GetPageCount(), 1);
    EXPECT_EQ(workspace.GetBatchCount(), 2);
}

// Scan requests of other programs that fail are answered to their caller with the reason, and the window
// tells the operator the same once the caller has its answer.
TEST_F(MainFrameTest, FailedScanRequestsOverTheBusAreShownToTheOperator)
{
    RecordingWarningSink warnings;
    CBatch* batch = MakeActiveBatchWithSelectedPage();
    ASSERT_TRUE(batch);
    CWorkspace& workspace = *m_frame->GetWorkspace();
    workspace.BatchTypes.FindByUID(workspace.GetCurrentBatchTypeUID())->Separation.BatchSeparationType =
        BatchSeparation::Never;

    CAutomationBus bus(*m_frame);
    CUnicodeString reason;
    ASSERT_TRUE(bus.Start(reason)) << qPrintable(reason);
    const struct
    {
        const char* what;
        std::function<void()> arrange;
        QString name;
        QString text;
    } cases[] = {
        {"the active batch is being exported", [&] { batch->SetExportStage(ExportStage::Process); },
         SaneTestDevice::DeviceName, Messages::Text(QStringLiteral("ERR_PY_MODIFY_EXPORTING_BATCH"))},
        {"the name is too long", [&] { batch->SetExportStage(ExportStage::Before); },
         QString(CPellaryAutoObj::MaxScannerNameLength + 1, u'x'),
         Messages::Format(QStringLiteral("ERR_PY_AUTOMATION_NAME_TOO_LONG"),
                          {QString::number(CPellaryAutoObj::MaxScannerNameLength)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        warnings.warnings.clear();
        const QDBusMessage reply = bus.ScanWithScanner(c.name);
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorMessage(), c.text);
        SaneTestDevice::WaitUntil([&] { return !warnings.warnings.isEmpty(); });
        EXPECT_EQ(warnings.warnings, QStringList{c.text});
        EXPECT_FALSE(m_scanSupport->IsScanning());
    }
}

// A pass over a folder that another program asks for over the bus takes the road of every scan: the source
// dialog, then the folder, whose files are moved in. A damaged image there is put to the operator once; later
// requests over the unchanged folder leave it without asking anyone, the status bar tells it as left once,
// and it is asked again once it changed. It never leaves the folder.
TEST_F(MainFrameTest, DamagedImageOfAFolderScannedOverTheBusIsAskedOnce)
{
    RecordingWarningSink warnings;
    m_frame->Create();
    CWorkspace& workspace = *m_frame->GetWorkspace();
    CBatchType* batchType = workspace.BatchTypes.FindByUID(workspace.GetCurrentBatchTypeUID());
    ASSERT_TRUE(batchType);
    const QString folder = Path(QStringLiteral("hot"));
    QDir().mkpath(folder);
    batchType->ScanSource.SourceType = ScanSourceType::VirtualScan;
    batchType->ScanSource.SourceName = folder;
    batchType->ScanSource.RemoveLoadedFiles = true;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = QDir(folder).filePath(name);
        WriteFile(path, bytes);
        // Left alone long enough to be taken from a hot folder.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite) &&
                    file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60), QFileDevice::FileModificationTime));
        return path;
    };
    QImage image(200, 150, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&encoded, "PNG"));
    const QString good = write(QStringLiteral("a.png"), encoded.data());
    const QByteArray cut = encoded.data().left(encoded.data().size() / 2);
    const QString damaged = write(QStringLiteral("b.png"), cut);

    int sourceDialogs = 0;
    QStringList questions;
    m_frame->SetDialogRunner([&](QDialog& dialog) {
        if (auto* sources = dynamic_cast<CSelectScanSourceDlg*>(&dialog)) {
            ++sourceDialogs;
            sources->accept();
            return sources->result();
        }
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            questions << box->text();
            return int(QMessageBox::Ignore);
        }
        return int(QDialog::Rejected);
    });

    CAutomationBus bus(*m_frame);
    CUnicodeString reason;
    ASSERT_TRUE(bus.Start(reason)) << qPrintable(reason);
    const auto pass = [&] {
        const int before = sourceDialogs;
        const QDBusMessage reply = bus.ScanWithScanner(QStringLiteral("Folder"));
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
        SaneTestDevice::WaitUntil([&] { return sourceDialogs > before && !m_scanSupport->IsScanning(); });
        ASSERT_EQ(sourceDialogs, before + 1);
    };
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        pass();
        ASSERT_EQ(questions.size(), 1);
        EXPECT_TRUE(questions[0].contains(damaged)) << qPrintable(questions[0]);
        EXPECT_EQ(PageCount(), 1);
        // Told once, by the pass that left it.
        EXPECT_EQ(m_frame->statusBar()->currentMessage(),
                  i == 1 ? Messages::Format(QStringLiteral("MSG_PY_FOLDER_FILE_LEFT"), {questions[0]}) : QString());
    }
    EXPECT_FALSE(QFile::exists(good));
    EXPECT_EQ(ReadFile(damaged), cut);

    write(QStringLiteral("b.png"), cut.left(cut.size() / 2));
    pass();
    EXPECT_EQ(questions.size(), 2);
    EXPECT_TRUE(QFile::exists(damaged));
    EXPECT_TRUE(warnings.warnings.isEmpty()) << qPrintable(warnings.warnings.join(u'\n'));
}

// The views repaint whole at once when asked, nothing marked for painting: what the workspace changed without
// telling them (the marks of export tasks a dialog removes) shows before the caller goes on.
TEST_F(MainFrameTest, UpdateViewsRepaintsBothViewsAtOnce)
{
    ASSERT_TRUE(MakeActiveBatchWithSelectedPage());
    m_frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    QCoreApplication::processEvents();
    struct CPaintCount : QObject
    {
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Paint;
            return false;
        }
        int count = 0;
    } pageView, tree;
    m_frame->GetPageViewFrame()->GetPageView()->viewport()->installEventFilter(&pageView);
    m_frame->GetBatchTreeFrame()->GetTreeView().viewport()->installEventFilter(&tree);
    static_cast<IWorkspaceCallback&>(*m_frame).UpdateViews();
    EXPECT_GE(pageView.count, 1);
    EXPECT_GE(tree.count, 1);
}
