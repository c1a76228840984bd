#pragma once

#include "BackgroundClient/PellaryBRClient.h"
#include "Export/ExportEngine.h"
#include "Export/ExportTaskFiles.h"
#include "Export/ExportTestSupport.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Process/RegisteredMessages.h"
#include "Services/Settings/Setup.h"
#include "Support/RecordingWarningSink.h"
#include "Support/SpinUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <functional>

namespace BackgroundTest
{
using ::SpinUntil;

inline void SpinFor(int milliseconds)
{
    SpinUntil([] { return false; }, milliseconds);
}

// Whether the process runs; one that has ended but is not yet reaped counts as ended.
inline bool IsProcessRunning(int64_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readLine(512);
    const qsizetype end = line.lastIndexOf(')');
    return end > 0 && end + 2 < line.size() && line.at(end + 2) != 'Z' && line.at(end + 2) != 'X';
}

// The main window as the client and the helper reach it: records the export messages and applies them to
// the export engine as the main window's handlers do.
class CMainWindowProbe : public QObject
{
public:
    struct CMessage
    {
        QEvent::Type type;
        int32_t wParam;
        int64_t lParam;
    };

    bool event(QEvent* event) override
    {
        if (event->type() != WM_QUORV_PELLARY_EXPORT_BATCH_PROCESSED &&
            event->type() != WM_QUORV_PELLARY_EXPORT_ITEM_PROCESSED)
            return QObject::event(event);
        const auto* message = static_cast<CRegisteredMessageEvent*>(event);
        const CMessage recorded{event->type(), int32_t(message->WParam()), int64_t(message->LParam())};
        messages.append(recorded);
        if (engine)
            Apply(recorded);
        return true;
    }

    // The tasks reported finished, in order; 0 for a lost helper.
    QList<int32_t> Processed() const
    {
        QList<int32_t> tasks;
        for (const CMessage& message : messages) {
            if (message.type == WM_QUORV_PELLARY_EXPORT_BATCH_PROCESSED)
                tasks << message.wParam;
        }
        return tasks;
    }
    // The items reported exported for the task, in order.
    QList<int32_t> Items(int32_t taskId) const
    {
        QList<int32_t> items;
        for (const CMessage& message : messages) {
            if (message.type == WM_QUORV_PELLARY_EXPORT_ITEM_PROCESSED && message.wParam == taskId &&
                message.lParam > 0xFFFF)
                items << int32_t(message.lParam & 0xFFFF);
        }
        return items;
    }
    bool WaitProcessed(int32_t taskId)
    {
        return SpinUntil([&] { return Processed().contains(taskId); });
    }

    QList<CMessage> messages;
    CExportEngine* engine = nullptr;

private:
    void Apply(const CMessage& message)
    {
        try {
            if (message.type == WM_QUORV_PELLARY_EXPORT_ITEM_PROCESSED)
                engine->MarkItemExported(message.wParam, int32_t(message.lParam & 0xFFFF), message.lParam > 0xFFFF);
            else if (message.wParam == 0)
                engine->DropBackgroundTasks();
            else
                engine->ApplyExportTaskResult(message.wParam);
        } catch (const CException& e) {
            ADD_FAILURE() << e.GetMessage().toStdString();
        }
    }
};

// The main window's side of the export engine: tasks go to the background client.
class CBackgroundEngineHost : public IExportEngineHost
{
public:
    bool CanRemoveExportedBatch(CBatch&) override { return true; }
    void AddBackgroundTask(int32_t taskId) override { client->AddTask(taskId); }
    void PostResumeRequest(int32_t) override {}
    bool ShowExportOptionsDialog(int32_t, CExportOptions&, CBatch&) override { return true; }
    void DeselectBatch(CBatch&) override {}
    bool AskOkCancel(const CUnicodeString&) override { return true; }
    bool EditServerRegistrationValues(CRegistrationParams&) override { return true; }
    void PumpMessages() override {}

    CPellaryBRClient* client = nullptr;
};

// A workspace whose exports go to the real helper, started from the tree's build. Each test has its own
// runtime folder and so its own helper; every helper a test met is killed at its end.
class BackgroundClientTest : public ExportTest
{
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        CSetup<bool>(QStringLiteral("Shell/Frames"), QStringLiteral("RunBackgroundTasks"), false).Set(true);
        options.ToFolder.Path = exportFolder;
        client = NewClient(QStringLiteral(PELLARY_BR_PATH), &mainWindow);
        host.client = client.Get();
        engine = std::make_unique<CExportEngine>(*workspace, &exportCallback, host, nullptr);
        mainWindow.engine = engine.get();
    }

    void TearDown() override
    {
        for (const CPtr<CPellaryBRClient>& each : clients) {
            RememberHelper(*each);
            each->Disconnect();
        }
        clients.clear();
        client.Release();
        for (const int64_t pid : helpers)
            ::kill(pid_t(pid), SIGKILL);
        mainWindow.engine = nullptr;
        engine.reset();
        qunsetenv(StepDelayVariable);
        ExportTest::TearDown();
    }

    CPtr<CPellaryBRClient> NewClient(const CUnicodeString& helperPath, QObject* window)
    {
        CPtr<CPellaryBRClient> made = MakeObject<CPellaryBRClient>(helperPath);
        made->SetMainWindow(window);
        clients.append(made);
        return made;
    }

    void RememberHelper(const CPellaryBRClient& of)
    {
        if (const int64_t pid = of.GetServerProcessId(); pid > 0 && !helpers.contains(pid))
            helpers.append(pid);
    }

    // Helpers started from now on pause after every step of an export.
    static void SlowHelpers(int milliseconds) { qputenv(StepDelayVariable, QByteArray::number(milliseconds)); }

    CBatch* PagesBatch(const CUnicodeString& name, int pages)
    {
        CBatch* batch = NewBatch(name);
        for (int i = 0; i < pages; ++i)
            NewImagePage(batch);
        return batch;
    }

    // Hands a new export task of the batch to the engine; its identifier.
    int32_t Export(CBatch* batch)
    {
        const int32_t before = workspace->GetCurrentTaskID();
        engine->RunExportTask(batch, ExportDestination::Folder, options, -1);
        RememberHelper(*client);
        EXPECT_NE(workspace->GetCurrentTaskID(), before);
        return batch->GetExportTasks().IsEmpty() ? -1 : batch->GetExportTasks()[batch->GetExportTasks().GetSize() - 1];
    }

    // Every page is still in the batch and its image file where the workstation keeps it.
    static void ExpectPagesKept(const CBatch& batch, int pages)
    {
        EXPECT_EQ(batch.GetPageCount(), pages) << batch.GetName().toStdString();
        for (CPage* page = batch.GetFirstPage(); page; page = batch.GetNextPage(page))
            EXPECT_TRUE(FileSystem::Exists(GetWorkspaceItemFilePath(page->Id, PageFileImage)));
    }

    static int ExportedFiles(const QString& folder)
    {
        return int(ListTree(folder).filter(QStringLiteral(".tif")).size());
    }

    static constexpr const char* StepDelayVariable = "PELLARY_BR_STEP_DELAY_MS";

    CMainWindowProbe mainWindow;
    CBackgroundEngineHost host;
    std::unique_ptr<CExportEngine> engine;
    CPtr<CPellaryBRClient> client;
    QList<CPtr<CPellaryBRClient>> clients;
    QList<int64_t> helpers;
    CExportOptions options;
    RecordingWarningSink warnings;
};
} // namespace BackgroundTest
