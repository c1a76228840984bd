#include "Frame/MainFrame.h"

#include "WindowTest.h"

#include "BackgroundClient/BackgroundTestSupport.h"
#include "BackgroundClient/PellaryBRClient.h"
#include "Dialogs/BatchRegParamsDlg.h"
#include "Dialogs/RegistrationParamsFillCtrl.h"
#include "Export/ExportTaskFiles.h"
#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Process/RegisteredMessages.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Shell/CommandTable.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QImage>

#include "Services/Server/ServerSession.h"
#include "Support/CaptureServerTest.h"
#include "Support/RegistrationParamMaker.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;
using BackgroundTest::SpinUntil;

namespace
{
// The main window whose exports go to the workstation's own background helper.
class MainWindowExportTest : public WindowTest
{
protected:
    void BeforeSettingsLoad() override
    {
        RegisterExportTaskFiles();
        CSetup<bool>(u"Shell/Frames"_s, u"RunBackgroundTasks"_s, false).Set(true);
    }

    void SetUp() override
    {
        WindowTest::SetUp();
        MakeFrame();
        m_client = MakeObject<CPellaryBRClient>(QStringLiteral(PELLARY_BR_PATH));
        m_client->SetMainWindow(m_frame.get());
        m_frame->SetBackgroundClient(m_client.Get());
        m_exportFolder = Path(u"out"_s);
        QDir().mkpath(m_exportFolder);
    }

    void TearDown() override
    {
        if (const int64_t pid = m_client->GetServerProcessId(); pid > 0)
            m_helper = pid;
        m_client->Disconnect();
        m_frame->SetBackgroundClient(nullptr);
        m_frame.reset();
        m_client.Release();
        if (m_helper > 0)
            ::kill(pid_t(m_helper), SIGKILL);
        UnregisterExportTaskFiles();
        WindowTest::TearDown();
    }

    // A new batch made by the operator's command, with one page dropped on the window.
    CBatch* BatchWithPage()
    {
        m_frame->UpdateCommands();
        EXPECT_TRUE(m_frame->GetCommands().Run(Command::NewBatch));
        CBatch* batch = m_frame->GetWorkspace()->GetActiveBatch();
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        const QString file = Path(u"page%1.png"_s.arg(batch->GetId()));
        EXPECT_TRUE(image.save(file, "PNG"));
        EXPECT_TRUE(m_frame->AddDroppedFiles({file}));
        EXPECT_EQ(batch->GetPageCount(), 1);
        return batch;
    }

    int32_t Export(CBatch* batch)
    {
        CExportOptions options;
        options.ToFolder.Path = m_exportFolder;
        m_frame->GetExportEngine()->RunExportTask(batch, ExportDestination::Folder, options, -1);
        m_helper = m_client->GetServerProcessId();
        EXPECT_EQ(batch->GetExportTasks().GetSize(), 1);
        return batch->GetExportTasks().IsEmpty() ? -1 : batch->GetExportTasks()[0];
    }

    CPtr<CPellaryBRClient> m_client;
    QString m_exportFolder;
    int64_t m_helper = 0;
};
} // namespace

// The helper's result reaches the window over the helper's connection and completes the batch; a batch
// the settings want deleted but that is active then goes once another batch is the active one.
TEST_F(MainWindowExportTest, ResultsOfTheHelperChangeTheBatch)
{
    CSetup<bool>(u"Shell/Batch"_s, u"DeleteBatchAfterExport"_s, false).Set(true);
    CBatch* batch = BatchWithPage();
    const int32_t batchId = batch->GetId();
    const int32_t taskId = Export(batch);
    ASSERT_GT(taskId, 0);
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Process);

    ASSERT_TRUE(SpinUntil([&] { return batch->GetExportStage() != ExportStage::Process; }));
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Complete);
    EXPECT_TRUE(batch->GetExportTasks().IsEmpty());
    EXPECT_FALSE(batch->ExportResult->isEmpty());
    EXPECT_FALSE(FileSystem::Exists(GetTaskFilePath(taskId, false)));
    // Still the active batch: it stays for now.
    EXPECT_EQ(m_frame->GetWorkspace()->FindBatchByID(batchId), batch);

    m_frame->UpdateCommands();
    ASSERT_TRUE(m_frame->GetCommands().Run(Command::NewBatch));
    ASSERT_TRUE(SpinUntil([&] { return m_frame->GetWorkspace()->FindBatchByID(batchId) == nullptr; }));
}

// A rescan task's batch goes back to the data-capture server through the helper; its end refreshes the
// rescan tasks.
TEST_F(MainWindowExportTest, ARescanTaskBatchGoesBackThroughTheHelper)
{
    CCaptureServerProcess server;
    ASSERT_TRUE(server.Start());
    server.Load(RescanTaskData({ServerDocument(70, 5)}));
    m_settings.RescanTaskServer = server.Root();
    CBatch* batch = BatchWithPage();
    batch->QVTaskID = 61;
    batch->QVBatchID = 70;
    m_settings.LastRescanTasks = {61};
    m_frame->ExportRescanTaskBatch(61);
    m_helper = m_client->GetServerProcessId();
    ASSERT_TRUE(SpinUntil([&] { return batch->GetExportStage() != ExportStage::Process; }));
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Complete);
    EXPECT_TRUE(batch->ExportResult->startsWith(u"QV: "_s)) << batch->ExportResult->toStdString();
    EXPECT_TRUE(server.State().value(u"openTasks"_s).toArray().isEmpty());
    EXPECT_TRUE(m_settings.LastRescanTasks.IsEmpty());
    ResetServerSession();
}

// A result file of a task that no batch waits for is removed; the batches stay as they were.
TEST_F(MainWindowExportTest, ResultOfAnUnknownTaskIsRemoved)
{
    CBatch* batch = BatchWithPage();
    const QString orphan = GetTaskFilePath(987654, false);
    QDir().mkpath(QFileInfo(orphan).path());
    QFile file(orphan);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<ExportTaskProcessed Success=\"true\" Type=\"Folder\"/>");
    file.close();
    PostRegisteredMessage(m_frame.get(), WM_QUORV_PELLARY_EXPORT_BATCH_PROCESSED, 987654);
    ASSERT_TRUE(SpinUntil([&] { return !QFile::exists(orphan); }));
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Before);
}

// The folder command hands the selected batch to the helper, which exports it: the batch is being exported
// until the helper's result completes it, and the pages are in the export folder.
TEST_F(MainWindowExportTest, FolderCommandExportsThroughTheHelper)
{
    CBatch* batch = BatchWithPage();
    CBatchType* unsorted = m_frame->GetWorkspace()->BatchTypes.FindByUID({});
    unsorted->ExportOptions.ToFolder.Path = m_exportFolder;
    unsorted->ExportOptions.ToFolder.ShowBeforeExport = false;
    m_frame->GetWorkspace()->SelectItem(batch, false, false);
    m_frame->UpdateCommands();
    ASSERT_TRUE(m_frame->GetCommands().Run(Command::ExportToFolder));
    m_helper = m_client->GetServerProcessId();
    ASSERT_EQ(batch->GetExportTasks().GetSize(), 1);
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Process);
    m_frame->UpdateCommands();
    m_frame->GetWorkspace()->SelectItem(batch, false, false);
    m_frame->UpdateCommands();
    EXPECT_FALSE(m_frame->GetCommands().Action(Command::ExportToFolder)->isEnabled()) << "being exported";

    ASSERT_TRUE(SpinUntil([&] { return batch->GetExportStage() != ExportStage::Process; }));
    EXPECT_EQ(batch->GetExportStage(), ExportStage::Complete);
    int pages = 0;
    for (QDirIterator it(m_exportFolder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        pages += it.next().endsWith(u".xml"_s) ? 0 : 1;
    EXPECT_EQ(pages, 1);
}

// The server command sends an ordinary batch through the helper once the operator accepted the option
// sheet (which shows the batch's name and its values for the server batch type), or, without the sheet,
// filled the value of the server batch type that the batch lacks.
TEST_F(MainWindowExportTest, ServerCommandExportsAnOrdinaryBatchThroughTheHelper)
{
    CCaptureServerProcess server;
    ASSERT_TRUE(server.Start());
    const QJsonArray definitions{QJsonObject{{u"Id"_s, 1}, {u"Name"_s, u"Region"_s}, {u"IsRequired"_s, true}}};
    server.Load({{u"projects"_s, QJsonArray{QJsonObject{{u"Id"_s, 2}, {u"Name"_s, u"Sales"_s}, {u"Guid"_s, u"g-2"_s}}}},
                 {u"batchTypes"_s, QJsonArray{QJsonObject{
                                       {u"Id"_s, 9}, {u"Name"_s, u"Invoices"_s}, {u"PropertyDefs"_s, definitions}}}}});
    CQVExportOptions& record = m_frame->GetWorkspace()->BatchTypes.FindByUID({})->ExportOptions.ToQantivo;
    record.LocalProjectPath = server.Root() + u"/g-2/Sales"_s;
    record.BatchTypeID = 9;
    QStringList titles;
    m_frame->SetDialogRunner([&](QDialog& dialog) {
        titles << dialog.windowTitle();
        if (auto* values = dynamic_cast<CBatchRegParamsDlg*>(&dialog)) {
            values->GetList()->BeginEdit(0);
            values->GetList()->GetInPlaceEdit()->setText(u"South"_s);
            values->GetList()->EndEdit(false);
        }
        dialog.accept();
        return dialog.result();
    });
    const struct
    {
        const char* name;
        bool sheet;
        bool withRegion;
        QString title;
        QString region;
    } cases[] = {
        {"option sheet", true, true, Messages::Text(u"MSG_PY_EXPORT_QV_OPTIONS"_s) + u" - %1"_s, u"North"_s},
        {"values dialog", false, false, Messages::Text(u"MSH_PY_EXPORT_QV_REG_PARAMS_TITLE"_s), u"South"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record.ShowBeforeExport = c.sheet;
        titles.clear();
        CBatch* batch = BatchWithPage();
        batch->RegistrationParameters = {MakeRegParam("Customer", false, false, "42")};
        if (c.withRegion)
            batch->RegistrationParameters.Change(
                [&](auto& v) { v.InsertAt(MakeRegParam("Region", false, false, "North"), 0); });

        m_frame->GetWorkspace()->SelectItem(batch, false, false);
        m_frame->UpdateCommands();
        ASSERT_TRUE(m_frame->GetCommands().Run(Command::ExportToServer));
        m_helper = m_client->GetServerProcessId();
        EXPECT_EQ(titles, QStringList{c.sheet ? c.title.arg(batch->GetName()) : c.title});
        ASSERT_EQ(batch->GetExportTasks().GetSize(), 1);
        ASSERT_TRUE(SpinUntil([&] { return batch->GetExportStage() != ExportStage::Process; }));
        EXPECT_EQ(batch->GetExportStage(), ExportStage::Complete);
        EXPECT_TRUE(batch->ExportResult->startsWith(u"QV: "_s)) << batch->ExportResult->toStdString();

        QStringList values;
        for (const QJsonValue sent : server.State().value(u"batches"_s).toArray()) {
            if (sent[u"Name"_s].toString() != batch->GetName())
                continue;
            values << u"type %1"_s.arg(sent[u"BatchTypeId"_s].toInt());
            for (const QJsonValue property : sent[u"Properties"_s].toArray())
                values << property[u"Name"_s].toString() + u'=' + property[u"Value"_s].toString();
        }
        EXPECT_EQ(values, (QStringList{u"type 9"_s, u"Region="_s + c.region, u"Customer=42"_s}));
        // The record of the unsorted type gives the batch's values back, keeping only their names.
        ASSERT_EQ(record.RegistrationValues.GetSize(), 1);
        EXPECT_TRUE(record.RegistrationValues[0].Value.isEmpty());
    }
    ResetServerSession();
}
