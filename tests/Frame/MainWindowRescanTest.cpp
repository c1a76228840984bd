/*
 * Runs the main window's rescan commands against a test capture server and checks the workspace,
 * the settings, the tip panel and the server's own state. The fixture fills the server first and
 * then builds the frame, so each test starts with one task waiting and nothing taken. Tests take
 * the task through the real modal list, which a queued callback answers, and then work on the
 * batch in the frame's rescan workspace. Warnings go to a recording sink, so a test can also
 * require that a step stayed silent.
 */
#include "Frame/MainFrame.h"

#include "WindowTest.h"

#include "Dialogs/RescanTaskDialog.h"
#include "Frame/TipPanel.h"
#include "PageView/PageView.h"
#include "PageView/PageViewFrame.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Image/ImageTestSupport.h"
#include "Services/Server/ServerSession.h"
#include "Services/Settings/Setup.h"
#include "Shell/CommandTable.h"
#include "Support/CaptureServerTest.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

#include <QApplication>
#include <QJsonArray>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// The main window over a workspace, with the capture-server peer as the rescan server. The server holds
// the rescan task 61 for its batch 70, whose documents 5 (pages 8 and 9) and 6 it does not ask for whole.
class MainWindowRescanTest : public CaptureServerFixture<WindowTest>
{
protected:
    // Writes the stored setting rather than a field of m_settings, so it only counts if it runs
    // before the settings are read.
    void BeforeSettingsLoad() override { CSetup<bool>(u"Shell/Frames"_s, u"RunBackgroundTasks"_s, false).Set(false); }

    // The server address and contents must be in place before the frame is made. The final
    // UpdateCommands brings the commands' enabled state up to date with that setup.
    void SetUp() override
    {
        CaptureServerFixture::SetUp();
        m_settings.RescanTaskServer = Server().Root() + u"/Service"_s;
        LoadServer();
        MakeFrame();
        m_frame->UpdateCommands();
    }

    void TearDown() override
    {
        // The frame goes first, while the session and the server it works with still exist; the
        // base class is torn down last.
        m_frame.reset();
        ResetServerSession();
        CaptureServerFixture::TearDown();
    }

    // Makes a real TIFF by writing it to a temporary file and reading it back. Only the width
    // varies, which lets a test tell by its size which image a page holds. The process id in the
    // file name keeps test processes running side by side from overwriting each other's file.
    static QByteArray Tiff(int width)
    {
        const QString path = QDir::temp().filePath(u"rescan-window-%1.tif"_s.arg(QCoreApplication::applicationPid()));
        const CPtr<Image::IImageFileFormat> format =
            Image::CreateImageServices()->GetExtensionsManager()->GetFileFormatByCode(Image::FF_Tiff);
        format->CreatePageWriter(path)->Write(*ImageTest::MakeImage(Image::CT_BlackWhite, width, 40, 300, 300),
                                              *format->CreateSaveParams());
        QFile file(path);
        // A file that cannot be opened gives empty bytes here, not a failure, so the trouble would
        // show only later, when a page is loaded.
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        QFile::remove(path);
        return bytes;
    }

    // Describes one stored image of batch 70 in project 2. The bytes go as Base64 because JSON
    // cannot carry raw binary data.
    static QJsonObject Stream(int objectType, int objectId, const QString& name, const QByteArray& bytes)
    {
        return {{u"objectType"_s, objectType},
                {u"projectId"_s, 2},
                {u"batchId"_s, 70},
                {u"objectId"_s, objectId},
                {u"streamName"_s, name},
                {u"bytes"_s, QString::fromLatin1(bytes.toBase64())}};
    }

    // The ids have to agree across the lists: task 61 leads to batch 70, its document 5 and pages
    // 8 and 9. Each page gets two streams, 12 and 120 pixels wide, so a loaded image's width shows
    // which one was fetched. Document 6 is in the batch but not among the task's documents.
    static void LoadServer()
    {
        const QJsonArray pages{QJsonObject{{u"PageId"_s, 8}, {u"Version"_s, 1}},
                               QJsonObject{{u"PageId"_s, 9}, {u"Version"_s, 1}}};
        Server().Load(
            {{u"tasks"_s, QJsonArray{QJsonObject{{u"Id"_s, 61}, {u"ProjectId"_s, 2}, {u"Status"_s, 4}}}},
             {u"taskDocuments"_s,
              QJsonObject{
                  {u"61"_s, QJsonArray{QJsonObject{{u"BatchId"_s, 70}, {u"DocumentId"_s, 5}, {u"Pages"_s, pages}}}}}},
             {u"batches"_s, QJsonArray{QJsonObject{{u"Id"_s, 70}, {u"Name"_s, u"Returned"_s}}}},
             {u"documents"_s,
              QJsonArray{QJsonObject{{u"BatchId"_s, 70},
                                     {u"Id"_s, 5},
                                     {u"Pages"_s, QJsonArray{QJsonObject{{u"Id"_s, 8}}, QJsonObject{{u"Id"_s, 9}}}}},
                         QJsonObject{{u"BatchId"_s, 70}, {u"Id"_s, 6}}}},
             {u"streams"_s, QJsonArray{Stream(5, 8, {}, Tiff(12)), Stream(5, 9, {}, Tiff(12)),
                                       Stream(1, 8, u"BlackWhiteImage"_s, Tiff(120)),
                                       Stream(1, 9, u"BlackWhiteImage"_s, Tiff(120))}}});
    }

    // Runs the command while the rescan-task list answers with the task selected, or is closed.
    bool TakeTask(int32_t taskId)
    {
        // Queued before the command runs, because Run blocks in the dialog's own event loop and
        // the callback fires inside it. The id is captured by value.
        QTimer::singleShot(0, [taskId] {
            auto* dialog = dynamic_cast<CRescanTaskDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no rescan-task list";
                return;
            }
            // A negative id stands for closing the list without choosing.
            if (taskId < 0) {
                dialog->reject();
                return;
            }
            dialog->SelectTasks({taskId});
            dialog->accept();
        });
        // Reports that the command ran, not that a task was taken: closing the list is expected to
        // give true as well.
        return m_frame->GetCommands().Run(Command::RescanTasks);
    }

    // Every test gets a new fixture object, so the recorded warnings start empty each time.
    RecordingWarningSink m_warnings;
};
} // namespace

TEST_F(MainWindowRescanTest, ATakenTaskIsRescannedConfirmedAndSentBack)
{
    // Must be set before the task is taken: the pages then arrive as thumbnails, which the
    // LoadServerImages steps below depend on.
    m_settings.LoadRescanPagesWithSmallThumbnails = true;
    ASSERT_TRUE(Enabled(Command::RescanTasks));
    ASSERT_TRUE(TakeTask(61));
    CWorkspace& workspace = m_frame->GetRescanWorkspace();
    CBatch* batch = workspace.FindBatchByServerTaskID(61);
    ASSERT_TRUE(batch);
    EXPECT_EQ(workspace.GetActiveBatch(), batch);
    EXPECT_EQ(batch->QVBatchID, 70);
    auto* document = static_cast<CDocument*>(batch->First());
    ASSERT_TRUE(document);
    auto* page = static_cast<CPage*>(document->First());
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->HasServerThumbnail);
    // Taking the task does not close it on the server; it stays in this list until the batch is
    // sent back.
    EXPECT_TRUE(Server().State().value(u"postponed"_s).toArray().contains(61));

    // The full images of the selected thumbnail pages.
    workspace.SelectItem(page, false, false);
    // Passing true adds to the selection, so both pages are loaded by one command.
    workspace.SelectItem(page->Next(), true, false);
    ASSERT_TRUE(Enabled(Command::LoadServerImages));
    ASSERT_TRUE(m_frame->GetCommands().Run(Command::LoadServerImages));
    EXPECT_FALSE(page->HasServerThumbnail);
    ASSERT_TRUE(page->GetImage());
    // The wide stream is 120 pixels and the small one 12, so this width proves the full image
    // replaced the thumbnail.
    EXPECT_EQ(page->GetImage()->GetImageInfo().Width, 120);
    // Neither selected page has a thumbnail left to replace, so the command turns itself off.
    EXPECT_FALSE(Enabled(Command::LoadServerImages));

    // The waiting document is walked to and confirmed.
    workspace.ClearSelection();
    // With nothing selected, the document can only become selected through the command itself.
    ASSERT_TRUE(Enabled(Command::NextWaitingDocument));
    ASSERT_TRUE(m_frame->GetCommands().Run(Command::NextWaitingDocument));
    EXPECT_TRUE(document->IsSelected());
    ASSERT_TRUE(Enabled(Command::ConfirmRescan));
    ASSERT_TRUE(m_frame->GetCommands().Run(Command::ConfirmRescan));
    EXPECT_TRUE(document->IsRescanConfirmed());
    // Document 5 was the only one waiting, so confirming it leaves nothing to walk to.
    EXPECT_FALSE(Enabled(Command::NextWaitingDocument));

    // Sent back in place: the task is closed and the batch is done (it goes once it is no longer active).
    workspace.ClearSelection();
    m_frame->ExportRescanTaskBatch(61);
    const CBatch* sent = workspace.FindBatchByServerTaskID(61);
    EXPECT_TRUE(!sent || sent->GetExportStage() == ExportStage::Complete);
    EXPECT_TRUE(Server().State().value(u"postponed"_s).toArray().isEmpty());
    // The tasks were looked for again: none is left.
    EXPECT_TRUE(m_settings.LastRescanTasks.IsEmpty());
    EXPECT_TRUE(m_warnings.warnings.isEmpty()) << m_warnings.warnings.join(u'\n').toStdString();
}

TEST_F(MainWindowRescanTest, ATaskAlreadyHereIsSelectedNotMadeAgain)
{
    ASSERT_TRUE(TakeTask(61));
    CWorkspace& workspace = m_frame->GetRescanWorkspace();
    CBatch* batch = workspace.FindBatchByServerTaskID(61);
    ASSERT_TRUE(batch);
    const int32_t batches = workspace.GetBatchCount();
    // Spoils the stored server batch id and drops the selection, so the checks below can pass only
    // if the second take restores both on the existing batch.
    batch->QVBatchID = -1;
    workspace.ClearSelection();
    ASSERT_TRUE(TakeTask(61));
    EXPECT_EQ(workspace.GetBatchCount(), batches);
    EXPECT_EQ(batch->QVBatchID, 70);
    EXPECT_TRUE(batch->IsSelected());
    // Closing the list takes nothing.
    ASSERT_TRUE(TakeTask(-1));
    EXPECT_EQ(workspace.GetBatchCount(), batches);
}

TEST_F(MainWindowRescanTest, AnEmptyTaskBatchLoadsItsDocumentsFromThePageView)
{
    // A batch of a task that asks for its whole server batch stays empty until the operator asks.
    CWorkspace& workspace = m_frame->GetRescanWorkspace();
    CBatch* batch = workspace.AddBatch(static_cast<CBatch*>(workspace.Last()), workspace.AllocateBatchItemID(), {}, 61,
                                       true, {}, nullptr, u"Returned"_s, {}, nullptr, nullptr, false);
    ASSERT_TRUE(batch);
    batch->QVBatchID = 70;
    // LoadInitialDocuments is a callable member that has to be set, so this is checked before it
    // is called.
    ASSERT_TRUE(m_frame->GetPageViewFrame()->GetPageView()->LoadInitialDocuments);
    m_frame->GetPageViewFrame()->GetPageView()->LoadInitialDocuments(*batch);
    // Pages 8 and 9 of document 5; document 6 is listed without pages and adds none.
    EXPECT_EQ(batch->GetPageCount(), 2);
    EXPECT_TRUE(m_warnings.warnings.isEmpty()) << m_warnings.warnings.join(u'\n').toStdString();
    // A server that fails is told, and the view goes on.
    CBatch* second = workspace.AddBatch(batch, workspace.AllocateBatchItemID(), {}, 62, true, {}, nullptr, u"Other"_s,
                                        {}, nullptr, nullptr, false);
    ASSERT_TRUE(second);
    // Makes the GetTaskInfo request fail from here on; the first batch was loaded before this.
    Server().Fault({{u"match"_s, u"GetTaskInfo"_s}, {u"kind"_s, u"fault"_s}, {u"text"_s, u"gone"_s}});
    m_frame->GetPageViewFrame()->GetPageView()->LoadInitialDocuments(*second);
    EXPECT_EQ(second->GetPageCount(), 0);
    // The list was empty after the first batch, so this one warning belongs to the failed load.
    ASSERT_EQ(m_warnings.warnings.size(), 1);
}

TEST_F(MainWindowRescanTest, NewTasksShowTheTipPanel)
{
    CTipPanel* panel = m_frame->GetTipPanel();
    m_frame->RefreshRescanTasks();
    EXPECT_TRUE(m_settings.TipPanelVisible);
    EXPECT_FALSE(panel->isHidden());
    // Task 61 is the only one the server lists.
    EXPECT_EQ(m_settings.LastRescanTasks.GetSize(), 1);

    // The same tasks again do not bring back a closed panel.
    m_frame->HideTipPanel();
    // The remembered list still holds task 61, so this refresh finds nothing new.
    m_frame->RefreshRescanTasks();
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(m_settings.TipPanelVisible);

    // No server, or an empty list: hidden, and nothing remembered.
    m_frame->ShowTipPanel();
    m_settings.RescanTaskServer.clear();
    m_frame->RefreshRescanTasks();
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(m_settings.LastRescanTasks.IsEmpty());
    EXPECT_FALSE(Enabled(Command::RescanTasks));

    // A server that cannot be reached lists nothing and says nothing.
    m_settings.RescanTaskServer = Server().Root();
    Server().Fault({{u"match"_s, u"GetPostponedTasks"_s}, {u"kind"_s, u"fault"_s}, {u"text"_s, u"down"_s}});
    m_frame->RefreshRescanTasks();
    // The panel was already hidden by the step before, so this checks that the failed refresh does
    // not show it.
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(m_warnings.warnings.isEmpty());
}
