#pragma once

#include "Platform/Objects/FileSystem.h"
#include "Services/Log/Log.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SharedDefs.h"
#include "Support/SavedWorkspace.h"
#include "Support/TempHomeTest.h"
#include "Support/TestFiles.h"
#include "Workspace/ExportTasks/ExportResultReader.h"
#include "Workspace/ExportTasks/ExportTaskWriter.h"
#include "Workspace/FakeApplicationShell.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Selection/BatchTreeModel.h"
#include "Workspace/Storage/StartupFileCheck.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceCallback.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QStringDecoder>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{' << texts.join(u", ").toStdString() << '}';
}

// What the application log holds; empty when there is none.
inline QString LogText()
{
    QFile file(GetLogFolderFilePath(QStringLiteral("log.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QStringDecoder(QStringDecoder::Utf16LE).decode(file.readAll());
}

// The contents of the files kept at start, and the folder of the start that kept them.
inline QStringList KeptFileContents(QString& runFolder)
{
    const QString kept = GetApplicationDataPath() + u'/' + KeptFilesFolderName;
    QStringList contents;
    for (QDirIterator it(kept, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        QFile file(path);
        contents << (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
        runFolder = kept + u'/' + path.mid(kept.size() + 1).section(u'/', 0, 0);
    }
    return contents;
}

// Lets the event loop run until the look at the workspace's files that Open started has come in; false
// when it did not within a generous time.
inline bool WaitForFileChecks(const CWorkspace& workspace)
{
    const QDeadlineTimer deadline(60000);
    while (workspace.AreFileChecksPending() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return !workspace.AreFileChecksPending();
}

// Holds each start's look at the files on its thread once it has listed the folders, until Release or the
// end of the hold: what the test does meanwhile happens between the listing and the weighing of what the
// look found.
class CFileCheckHold
{
public:
    CFileCheckHold()
    {
        CStartupFileCheck::SetAfterListing([state = m_state] { state->Hold(); });
    }
    ~CFileCheckHold()
    {
        CStartupFileCheck::SetAfterListing({});
        Release();
    }
    CFileCheckHold(const CFileCheckHold&) = delete;
    CFileCheckHold& operator=(const CFileCheckHold&) = delete;

    // Waits until a look has listed the folders; false when none did within a generous time.
    bool WaitUntilListed()
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, std::chrono::minutes(1), [this] { return m_state->listed; });
    }
    void Release()
    {
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->released = true;
        }
        m_state->changed.notify_all();
    }

private:
    // Shared with the looks that call it, which may outlive the hold.
    struct CState
    {
        void Hold()
        {
            std::unique_lock lock(mutex);
            listed = true;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
        }
        std::mutex mutex;
        std::condition_variable changed;
        bool listed = false;
        bool released = false;
    };
    std::shared_ptr<CState> m_state = std::make_shared<CState>();
};

// Records what the workspace tells the main window, as "Operation:item names" lines; with a batch tree, also
// tells it to its entries, as the window does.
class CFakeWorkspaceCallback : public IWorkspaceCallback
{
public:
    void OnItemsRemoving(const CWorkspaceItemArray& items) override
    {
        Record(u"Removing", items);
        if (tree)
            tree->OnItemsRemoved(items);
    }
    void OnItemsAdded(const CWorkspaceItemArray& items) override
    {
        Record(u"Added", items);
        if (tree)
            tree->OnItemsAdded(items, false);
    }
    void OnItemsChanged(const CWorkspaceItemArray& items) override
    {
        Record(u"Changed", items);
        if (tree)
            tree->OnItemsChanged(items);
    }
    void OnSelectionChanged(const CWorkspaceItemArray& items, bool updateDetails) override
    {
        Record(updateDetails ? u"Selection!" : u"Selection", items);
    }
    void ShowPage(CPage*) override {}
    void OnActiveBatchChanged() override { calls << QStringLiteral("ActiveBatch"); }
    bool IsItemExpanded(CWorkspaceItem* item) override { return !collapsed.contains(item); }
    bool IsBatchTypeFilterOn() override { return typeFilterOn; }
    bool IsRescanTaskTabActive() override { return rescanTabActive; }
    void ShowProgress(int32_t done, int32_t left, bool) override
    {
        progress << QStringLiteral("%1/%2").arg(done).arg(left);
    }
    void ShowProgressText(const CUnicodeString&) override {}
    void HideProgress() override {}
    // The questions are recorded and answered from the lists (Abort and No when they run out); an action
    // may change things while the question is open, as the operator may.
    int32_t AskOnError(CUnicodeString text, bool) override
    {
        questions << text;
        if (onQuestion)
            onQuestion();
        return answers.isEmpty() ? AbortRetryIgnore::Abort : answers.takeFirst();
    }
    bool AskYesNo(const CUnicodeString& text) override
    {
        questions << text;
        return !yesNoAnswers.isEmpty() && yesNoAnswers.takeFirst();
    }
    void OnItemExportStateChanged(int32_t, int32_t, bool) override {}
    void UpdateViews() override {}
    bool IsBusy() override { return busy; }
    bool busy = false;
    void CancelScanning() override {}
    void OnBatchCountChanged() override { calls << QStringLiteral("BatchCount"); }
    // The drain before each image file stops an import at the file number in stopBeforeFile.
    bool DrainBeforeNextImageFile() override { return ++drains == stopBeforeFile; }

    void Record(QStringView operation, const CWorkspaceItemArray& items)
    {
        QStringList names;
        for (const CWorkspaceItem* item : items)
            names << item->GetName();
        calls << operation.toString() + u':' + names.join(u',');
    }

    QStringList calls;
    QStringList questions;
    QList<int32_t> answers;
    QList<bool> yesNoAnswers;
    std::function<void()> onQuestion;
    QStringList progress;
    int drains = 0;
    int stopBeforeFile = -1;
    QList<CWorkspaceItem*> collapsed;
    bool typeFilterOn = false;
    bool rescanTabActive = false;
    CBatchTreeModel* tree = nullptr;
};

// The batch tree as its entries show it, as text: "Mail[A[a1 a2] l1]", with each entry's text.
inline QString ShownTree(const CBatchTreeModel& model, const QModelIndex& parent = {})
{
    QStringList parts;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        EXPECT_EQ(model.parent(index), parent);
        const QString text = model.data(index, Qt::DisplayRole).toString();
        parts << (model.rowCount(index) ? text + u'[' + ShownTree(model, index) + u']' : text);
    }
    return parts.join(u' ');
}

// The export task files of a background export process that never answers: no task has a result yet, and
// the task files the workspace rewrites go nowhere.
class CSilentExportTaskFiles : public IExportTaskWriter, public IExportResultReader
{
public:
    void WriteExportTaskFile(int32_t, int32_t, const CBatch&, const CExportOptions&, const CUnicodeString&,
                             const CUnicodeString&, const CHashTable<int32_t>&) override
    {
    }
    bool LoadExportTaskResult(int32_t, const CBatch&, CExportTaskResult&) override { return false; }
};

// A workspace opened in an empty application-data folder, and helpers that put items into its tree the
// way reading the file does.
class WorkspaceTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        FileSystem::CreateFolder(GetApplicationDataPath());
        SetApplicationShell(&applicationShell);
        SetExportTaskWriter(&exportTaskFiles);
        SetExportResultReader(&exportTaskFiles);
    }
    void TearDown() override
    {
        workspace.reset();
        SetExportResultReader(nullptr);
        SetExportTaskWriter(nullptr);
        SetApplicationShell(nullptr);
        TempHomeTest::TearDown();
    }

    // Opens the workspace as a start does; the look at its files, which a start leaves running behind the
    // window, is finished before the test goes on.
    CWorkspace& Open()
    {
        // A workspace open before is closed first, as the window closes it at its end.
        if (workspace)
            workspace->Close();
        workspace = std::make_unique<CWorkspace>(&callback);
        workspace->Open();
        workspace->FinishFileChecks();
        return *workspace;
    }

    // Closes the workspace as the window does at its end, and releases it.
    void CloseWorkspace()
    {
        workspace->Close();
        workspace.reset();
    }

    CBatch* NewBatch(const CUnicodeString& name, CWorkspaceItem* after = nullptr)
    {
        CWorkspace& ws = *workspace;
        auto* batch = new CBatch(ws.AllocateBatchItemID(), {}, name, {}, 2, -1, false, {});
        if (after)
            ws.InsertChildAfter(batch, after);
        else
            ws.AppendChild(batch);
        ws.RegisterBatch(batch);
        return batch;
    }

    CDocument* NewDocument(CBatch* batch, const CUnicodeString& name)
    {
        auto* document = new CDocument(workspace->AllocateDocumentItemID(), name, {}, 2, {}, nullptr, -1, {}, {});
        batch->AppendChild(document);
        batch->RegisterItem(document);
        batch->UpdateDocumentIndices();
        return document;
    }

    // A page with a fresh page identifier, at the end of the batch or document.
    CPage* NewPage(CWorkspaceItem* parent)
    {
        auto* page = new CPage(workspace->AllocatePageItemID(), -1, 0, workspace->AllocatePageID(), 0,
                               CPageSourceInfo(), -1, -1);
        parent->AppendChild(page);
        page->GetBatch()->RegisterItem(page);
        page->GetBatch()->UpdatePageIndices(true);
        return page;
    }

    QString WorkspaceFile() const
    {
        return FileSystem::MergePath(GetApplicationDataPath(), QStringLiteral("workspace.xml"));
    }

    // What the next start reads: the workspace file with the journal of the saves after it.
    QString SavedWorkspace() const { return SavedWorkspaceText(); }

    // Registration values of one parameter, "Box".
    static CRegistrationParams Values(const QString& value)
    {
        CRegistrationParam param;
        param.Name = QStringLiteral("Box");
        param.Value = value;
        return {param};
    }

    // What a whole write of the open workspace would put in its file now.
    QString WholeWorkspace() const
    {
        const CXmlDocumentPtr document = CreateXmlDocument();
        workspace->Serialize(GetDocumentElement(document, false, QStringLiteral("Workspace")), false, false);
        return QString::fromUtf8(XmlDocumentBytes(document));
    }

    // The workspace that a second start reads, as a whole write would put it.
    static QString ReadBySecondStart()
    {
        CFakeWorkspaceCallback otherCallback;
        CWorkspace copy(&otherCallback);
        copy.Open();
        const CXmlDocumentPtr document = CreateXmlDocument();
        copy.Serialize(GetDocumentElement(document, false, QStringLiteral("Workspace")), false, false);
        return QString::fromUtf8(XmlDocumentBytes(document));
    }

    CFakeApplicationShell applicationShell;
    CSilentExportTaskFiles exportTaskFiles;
    CFakeWorkspaceCallback callback;
    std::unique_ptr<CWorkspace> workspace;
};
