#include "Platform/Objects/Messages.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/BatchTypes/ScriptToolbar.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QMap>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

using namespace Qt::StringLiterals;

namespace
{
// Batch "Mail" with pages 1 (its processed image on disk) and 2 (no file at all), batch "Post" with page 3
// (its plain image on disk); a stray page image 0 that nothing names and an attachment file 5 of no item.
class StartupFileChecksTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        WriteFile(WorkspaceFile(), R"(<Workspace><Items>
<Item Type="Batch"><Name>Mail</Name><Items><Item Type="Page" Id="1"/><Item Type="Page" Id="2"/></Items></Item>
<Item Type="Batch"><Name>Post</Name><Items><Item Type="Page" Id="3"/></Items></Item></Items></Workspace>)");
        WriteFile(GetWorkspaceItemFilePath(1, PageFileProcessed));
        WriteFile(GetWorkspaceItemFilePath(3, PageFileImage));
        WriteFile(Stray(), "stray page");
        WriteFile(GetAttachmentFilePath(5), "stray attachment");
    }

    // Opens as the program does: the look at the files goes on behind it.
    CWorkspace& Start()
    {
        workspace = std::make_unique<CWorkspace>(&callback);
        workspace->Open();
        return *workspace;
    }

    static QString Stray() { return GetWorkspaceItemFilePath(0, PageFileImage); }

    CBatch* Batch(const QString& name) const
    {
        for (CWorkspaceItem* child = workspace->First(); child; child = child->Next()) {
            if (child->GetName() == name)
                return static_cast<CBatch*>(child);
        }
        return nullptr;
    }

    CPage* PageWithId(int32_t id) const
    {
        for (CWorkspaceItem* child = workspace->First(); child; child = child->Next()) {
            auto* batch = static_cast<CBatch*>(child);
            for (CPage* page = batch->GetFirstPage(); page; page = batch->GetNextPage(page)) {
                if (page->Id == id)
                    return page;
            }
        }
        return nullptr;
    }

    static QStringList MissingWarnings(const RecordingWarningSink& warnings)
    {
        const QString start =
            Messages::Format(u"MSG_PY_PAGE_FILES_MISSING"_s, {u"\x01"_s, u"\x02"_s}).section(u'\x01', 0, 0);
        QStringList found;
        for (const QString& warning : warnings.warnings) {
            if (warning.startsWith(start))
                found << warning;
        }
        return found;
    }
};
} // namespace

// The window does not wait for the files: Open comes back before anything is looked at, and what the look
// finds comes in through the event loop as a start reported it before: the page without files is marked
// and named, the views redraw it, the files that nothing names go aside and the operator and the log are
// told where.
TEST_F(StartupFileChecksTest, WhatTheLookBehindTheWindowFindsIsReportedWhenItComesIn)
{
    RecordingWarningSink warnings;
    CWorkspace& ws = Start();
    EXPECT_TRUE(ws.AreFileChecksPending());
    EXPECT_TRUE(warnings.warnings.isEmpty());
    EXPECT_TRUE(QFile::exists(Stray()));
    callback.calls.clear();

    ASSERT_TRUE(WaitForFileChecks(ws));
    EXPECT_FALSE(PageWithId(1)->IsImageMissing);
    EXPECT_TRUE(PageWithId(2)->IsImageMissing);
    EXPECT_FALSE(PageWithId(3)->IsImageMissing);
    const QStringList missing = MissingWarnings(warnings);
    ASSERT_EQ(missing.size(), 1) << warnings.warnings.join(u'\n').toStdString();
    EXPECT_EQ(missing[0], Messages::Format(u"MSG_PY_PAGE_FILES_MISSING"_s, {u"Mail"_s, PageWithId(2)->GetName()}));
    EXPECT_TRUE(callback.calls.contains(u"Changed:"_s + PageWithId(2)->GetName()))
        << callback.calls.join(u'\n').toStdString();

    QString runFolder;
    const QStringList kept = KeptFileContents(runFolder);
    EXPECT_FALSE(QFile::exists(Stray()));
    EXPECT_FALSE(QFile::exists(GetAttachmentFilePath(5)));
    EXPECT_TRUE(kept.contains(u"stray page"_s));
    EXPECT_TRUE(kept.contains(u"stray attachment"_s));
    EXPECT_EQ(warnings.warnings.filter(runFolder).size(), 1) << warnings.warnings.join(u'\n').toStdString();
    EXPECT_TRUE(LogText().contains(runFolder));
    // The files of the pages stay where they are.
    EXPECT_TRUE(QFile::exists(GetWorkspaceItemFilePath(1, PageFileProcessed)));
    EXPECT_TRUE(QFile::exists(GetWorkspaceItemFilePath(3, PageFileImage)));
}

// The workspace changes while the look runs: what it found is weighed against the workspace as it is when
// the finding comes in. Nothing is reported of items that are gone or whose files came back. A new page
// does not wait for the look: it passes over the free identifier of the stray file, which goes aside, and
// its own file stays.
TEST_F(StartupFileChecksTest, ChangesWhileTheLookRunsAreWeighedWhenItComesIn)
{
    QString newPageFile;
    const struct
    {
        const char* what;
        std::function<void()> change;
        bool pageMarked;
        bool missingReported;
    } cases[] = {
        {"nothing changes", [] {}, true, true},
        {"the page's file comes back", [] { WriteFile(GetWorkspaceItemFilePath(2, PageFileImage)); }, false, false},
        {"the batch of the page is deleted", [this] { workspace->DeleteBatch(Batch(u"Mail"_s), false); }, false, false},
        {"a new page takes the first free identifier that names no file",
         [&] {
             CPage* page = NewPage(Batch(u"Post"_s));
             EXPECT_TRUE(workspace->AreFileChecksPending());
             EXPECT_EQ(page->Id, 4);
             newPageFile = GetWorkspaceItemFilePath(page->Id, PageFileImage);
             WriteFile(newPageFile, "new page");
         },
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        newPageFile.clear();
        RecordingWarningSink warnings;
        CWorkspace& ws = Start();
        c.change();

        ASSERT_TRUE(WaitForFileChecks(ws));
        CPage* page = PageWithId(2);
        EXPECT_EQ(page && page->IsImageMissing, c.pageMarked);
        EXPECT_EQ(MissingWarnings(warnings).size(), c.missingReported ? 1 : 0)
            << warnings.warnings.join(u'\n').toStdString();
        // The stray page went aside, and only it: a new page's file stays.
        QString runFolder;
        const QStringList kept = KeptFileContents(runFolder);
        EXPECT_EQ(kept.count(u"stray page"_s), 1);
        EXPECT_FALSE(kept.contains(u"new page"_s));
        EXPECT_FALSE(QFile::exists(Stray()));
        if (!newPageFile.isEmpty()) {
            EXPECT_EQ(ReadFile(newPageFile), "new page");
        }
        EXPECT_TRUE(QFile::exists(GetWorkspaceItemFilePath(3, PageFileImage)));
    }
}

// The look is held after it listed the files. Meanwhile an item of each file space takes an identifier
// without waiting: it passes over the free identifier under which a stray file lies, which goes aside,
// and its own file stays. So does a new page that takes the identifier of a page deleted meanwhile whose
// plain image the look found superseded.
TEST_F(StartupFileChecksTest, ItemsMadeWhileTheLookIsHeldKeepTheirFiles)
{
    const struct
    {
        const char* what;
        std::function<int32_t()> allocate;
        std::function<QString(int32_t)> file;
    } cases[] = {
        {"a page", [this] { return int32_t(NewPage(Batch(u"Post"_s))->Id); },
         [](int32_t id) { return GetWorkspaceItemFilePath(id, PageFileImage); }},
        {"a raw image", [this] { return workspace->AllocateRawImageID(1); },
         [](int32_t id) { return GetWorkspaceItemFilePath(id, PageFileRaw); }},
        {"an attachment", [this] { return workspace->AllocateAttachmentID(); }, GetAttachmentFilePath},
        {"a scan profile", [this] { return workspace->AllocateScanProfileID(); },
         [](int32_t id) { return GetScanProfilePath(id, 0); }},
        {"a toolbar bitmap", [this] { return workspace->AllocateToolbarBitmapID(); },
         [](int32_t id) { return GetScriptToolbarBitmapPath(id); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        WriteFile(c.file(0), "stray");
        CFileCheckHold hold;
        CWorkspace& ws = Start();
        ASSERT_TRUE(hold.WaitUntilListed());
        const int32_t id = c.allocate();
        EXPECT_NE(id, 0);
        WriteFile(c.file(id), "new");
        hold.Release();

        ASSERT_TRUE(WaitForFileChecks(ws));
        QString runFolder;
        EXPECT_TRUE(KeptFileContents(runFolder).contains(u"stray"_s));
        EXPECT_FALSE(QFile::exists(c.file(0)));
        EXPECT_EQ(ReadFile(c.file(id)), "new");
    }

    // Page 1 has a plain image beside its processed one; the batch goes, and a new page takes its identifier.
    TearDown();
    SetUp();
    WriteFile(GetWorkspaceItemFilePath(1, PageFileImage), "superseded");
    CFileCheckHold hold;
    CWorkspace& ws = Start();
    ASSERT_TRUE(hold.WaitUntilListed());
    ws.DeleteBatch(Batch(u"Mail"_s), false);
    ws.UndoStack.Clear();
    EXPECT_FALSE(QFile::exists(GetWorkspaceItemFilePath(1, PageFileImage)));
    ASSERT_EQ(int32_t(NewPage(Batch(u"Post"_s))->Id), 1);
    WriteFile(GetWorkspaceItemFilePath(1, PageFileImage), "new plain");
    WriteFile(GetWorkspaceItemFilePath(1, PageFileProcessed), "new processed");
    hold.Release();

    ASSERT_TRUE(WaitForFileChecks(ws));
    EXPECT_EQ(ReadFile(GetWorkspaceItemFilePath(1, PageFileImage)), "new plain");
    EXPECT_EQ(ReadFile(GetWorkspaceItemFilePath(1, PageFileProcessed)), "new processed");
}

// Pages and raw images are made at random moments around the look, which is not held: before it listed the
// files, while it weighs nothing yet, and after it came in. Every stray file goes aside once, whole, and no
// new item's file moves or changes.
TEST_F(StartupFileChecksTest, ItemsMadeAtRandomMomentsAroundTheLookKeepTheirFiles)
{
    std::mt19937 random(76);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        TearDown();
        SetUp();
        QStringList strays{u"stray page"_s, u"stray attachment"_s};
        for (int32_t id = 4; id < 8; ++id) {
            for (const TPageFileKind kind : {PageFileImage, PageFileRaw}) {
                const QString content = u"stray %1 %2"_s.arg(kind).arg(id);
                WriteFile(GetWorkspaceItemFilePath(id, kind), content.toUtf8());
                strays << content;
            }
        }
        CWorkspace& ws = Start();
        QMap<QString, QByteArray> made;
        while (made.size() < 12) {
            const bool raw = std::bernoulli_distribution(0.3)(random);
            const int32_t id = raw ? ws.AllocateRawImageID(1) : int32_t(NewPage(Batch(u"Post"_s))->Id);
            const QString path = GetWorkspaceItemFilePath(id, raw ? PageFileRaw : PageFileImage);
            ASSERT_FALSE(made.contains(path));
            made.insert(path, u"new %1"_s.arg(path).toUtf8());
            WriteFile(path, made.value(path));
            if (std::bernoulli_distribution(0.5)(random))
                std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution(0, 2000)(random)));
            QCoreApplication::processEvents();
        }

        ASSERT_TRUE(WaitForFileChecks(ws));
        QString runFolder;
        const QStringList kept = KeptFileContents(runFolder);
        for (const QString& stray : strays)
            EXPECT_EQ(kept.count(stray), 1) << stray.toStdString();
        for (auto file = made.begin(); file != made.end(); ++file)
            EXPECT_EQ(ReadFile(file.key()), file.value()) << file.key().toStdString();
        EXPECT_EQ(kept.size(), strays.size()) << kept.join(u", "_s).toStdString();
    }
}

// A workspace closed while the look runs stops it: nothing is reported and no file moves or goes.
TEST_F(StartupFileChecksTest, AWorkspaceClosedWhileTheLookRunsReportsNothingAndMovesNothing)
{
    RecordingWarningSink warnings;
    Start();
    workspace.reset();
    QCoreApplication::processEvents();

    EXPECT_TRUE(MissingWarnings(warnings).isEmpty());
    EXPECT_TRUE(warnings.warnings.filter(KeptFilesFolderName).isEmpty()) << warnings.warnings.join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(GetApplicationDataPath() + u'/' + KeptFilesFolderName));
    for (const QString& path : {Stray(), GetAttachmentFilePath(5), GetWorkspaceItemFilePath(1, PageFileProcessed),
                                GetWorkspaceItemFilePath(3, PageFileImage)})
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();

    // The next start finds the same.
    RecordingWarningSink next;
    ASSERT_TRUE(WaitForFileChecks(Start()));
    EXPECT_EQ(MissingWarnings(next).size(), 1);
    EXPECT_FALSE(QFile::exists(Stray()));
}

// The folders of the files kept aside at earlier starts go after thirty days, each with a line in the log:
// a start's folder by the time in its name, another folder by the time it last changed. Younger folders stay.
TEST_F(StartupFileChecksTest, KeptFilesGoAfterThirtyDays)
{
    const QDateTime now = QDateTime::currentDateTime();
    const auto named = [&now](int days) { return now.addDays(-days).toString(u"yyyy-MM-dd hh.mm.ss"_s); };
    const struct
    {
        QString name;
        int changedDaysAgo;
        bool removed;
    } cases[] = {
        {named(31), 0, true},
        {named(40) + u"-2"_s, 0, true},
        {named(29), 40, false},
        {u"put here by hand"_s, 40, true},
        {u"put here today"_s, 0, false},
    };
    const QString keptFiles = GetApplicationDataPath() + u'/' + KeptFilesFolderName;
    for (const auto& c : cases) {
        const QString folder = keptFiles + u'/' + c.name;
        WriteFile(folder + u"/Image/1.tif"_s, "kept");
        std::filesystem::last_write_time(folder.toStdString(), std::filesystem::file_time_type::clock::now() -
                                                                   std::chrono::hours(24 * c.changedDaysAgo));
    }
    // A file beside the folders is not a start's.
    WriteFile(keptFiles + u"/notes.txt"_s, "notes");

    ASSERT_TRUE(WaitForFileChecks(Start()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString folder = keptFiles + u'/' + c.name;
        EXPECT_EQ(QFile::exists(folder), !c.removed);
        EXPECT_EQ(LogText().contains(folder), c.removed) << LogText().toStdString();
    }
    EXPECT_TRUE(QFile::exists(keptFiles + u"/notes.txt"_s));
    // This start's own folder is there with the stray files.
    QString runFolder;
    EXPECT_TRUE(KeptFileContents(runFolder).contains(u"stray page"_s));
}

// Writes cut short by the end of an earlier run left files under the temporary names of the page files'
// writers: a safe write's new file beside a page file, and a preview written under its temporary name. The
// start removes them, folder by folder, before anything else, with a line in the log; files of any other
// name stay, among them names of those shapes built from what is not a page file of that folder.
TEST_F(StartupFileChecksTest, FilesLeftByWritesCutShortGoAtTheStartAndNoOthers)
{
    const struct
    {
        const char* relative;
        bool removed;
    } cases[] = {
        {"Small/.0.pys.3.part", true}, {"Tiny/.0.pyt.7.part", true},   {".48.tif.1ieb6g6qy9e4d", true},
        {"Raw/.5.pyr.abc123", true},   {"Image/.9.pyi.zz9", true},     {"Small/.12.pys.3w5e11264sgsf", true},
        {"Small/1.pys", false},        {"Small/.0.pyt.3.part", false}, {"Small/.0.pys.x.part", false},
        {"Image/.9.pyi.ZZ9", false},   {"Raw/.5.pyr", false},          {".48.tif", false},
        {".048.tif.abc", false},       {".7i.xml.abc", false},         {"Attachments/.5.att.abc", false},
        {"notes.txt", false},          {".hidden-of-someone", false},  {".instance.lock", false},
    };
    const auto path = [](const char* relative) { return GetApplicationDataPath() + u'/' + QLatin1String(relative); };
    for (const auto& c : cases)
        WriteFile(path(c.relative), c.relative);
    // A folder of such a name is no file a write left.
    FileSystem::CreateFolder(path(".3.tif.abc"));

    CWorkspace& ws = Start();
    for (const auto& c : cases)
        EXPECT_EQ(QFile::exists(path(c.relative)), !c.removed) << c.relative;
    EXPECT_TRUE(FileSystem::IsFolder(path(".3.tif.abc")));
    EXPECT_TRUE(QFile::exists(WorkspaceFile()));
    const QString logged = Messages::Format(u"MSG_PY_LOG_LEFTOVER_FILES_REMOVED"_s, {u"6"_s, GetApplicationDataPath()});
    EXPECT_EQ(LogText().count(logged), 1) << LogText().toStdString();
    ASSERT_TRUE(WaitForFileChecks(ws));
    EXPECT_EQ(ReadFile(path("Small/1.pys")), "Small/1.pys");

    // A start that finds none says nothing.
    ws.Close();
    ASSERT_TRUE(WaitForFileChecks(Start()));
    // The message's text between the number and the folder.
    const QString told = Messages::Format(u"MSG_PY_LOG_LEFTOVER_FILES_REMOVED"_s, {u"\x01"_s, u"\x02"_s})
                             .section(u'\x01', 1)
                             .section(u'\x02', 0, 0);
    EXPECT_EQ(LogText().count(told), 1) << LogText().toStdString();
}

// Files under those names that this run makes after its start, here while the look at the files runs, are
// its own writes at work: they stay, untouched, and nothing counts them among the files that nothing names.
TEST_F(StartupFileChecksTest, TemporaryFilesMadeAfterTheStartStay)
{
    const QStringList made = {
        GetApplicationDataPath() + u"/Small/.1.pys.0.part"_s, GetApplicationDataPath() + u"/Tiny/.1.pyt.1.part"_s,
        GetApplicationDataPath() + u"/.4.tif.1ieb6g6qy9e4d"_s, GetApplicationDataPath() + u"/Image/.4.pyi.abc"_s};
    CFileCheckHold hold;
    CWorkspace& ws = Start();
    ASSERT_TRUE(hold.WaitUntilListed());
    for (const QString& path : made)
        WriteFile(path, path.toUtf8());
    hold.Release();

    ASSERT_TRUE(WaitForFileChecks(ws));
    for (const QString& path : made)
        EXPECT_EQ(ReadFile(path), path.toUtf8()) << path.toStdString();
    QString runFolder;
    const QStringList kept = KeptFileContents(runFolder);
    EXPECT_EQ(kept.size(), 2) << kept.join(u", "_s).toStdString();
}
