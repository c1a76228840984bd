/*
 * Tests how a workspace replaces its batch types with a set from a local file or a server, and how
 * such a set is downloaded with its companion files. The fixture opens a workspace with the types
 * Old and Kept, and puts an in-memory server and a recording shell in place of the real ones. A
 * typical test stores settings, supplies a set written by the real serializer, calls
 * UpdateBatchTypes and compares type names, warnings and leftover files. Settings, server files
 * and records persist within a test, so a loop over cases has to reset what it depends on.
 */
#include "Platform/Objects/Archive.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/Messages.h"
#include "Services/Log/Log.h"
#include "Services/Server/ServerCustomFiles.h"
#include "Services/Settings/Setup.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/BatchTypeSamples.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/BatchTypes/BatchTypesExchange.h"
#include "Workspace/FakeBatchTypesHost.h"
#include "WorkspaceTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// The server's custom files in memory, by name; records each download as "root name".
class CFakeServer : public IServerCustomFiles
{
public:
    // Installs itself for the whole process and remembers what was there, which the destructor
    // puts back. Fakes that overlap must therefore be destroyed in the reverse order of their
    // creation.
    CFakeServer() { m_previous = SetServerCustomFiles(this); }
    ~CFakeServer() override { SetServerCustomFiles(m_previous); }

    CArray<CUnicodeString> ListCustomFiles(const CUnicodeString& root, const CUnicodeString& prefix) override
    {
        if (unreachable)
            GenerateCheck(u"ERR_PY_NO_SERVER_CLIENT"_s);
        // Recorded before the names are matched, so a test can see what was asked for even when
        // the server holds nothing.
        lists << root + u' ' + prefix;
        CArray<CUnicodeString> names;
        // Matching is by prefix, so a request for BatchTypes.xml also returns
        // BatchTypes.xml_12.prf and BatchTypes.xml.bak; the caller has to pick out the ones it
        // wants. The map's keys come in ascending order.
        for (const QString& name : files.keys()) {
            if (name.startsWith(prefix))
                names.Add(name);
        }
        return names;
    }
    void DownloadCustomFile(const CUnicodeString& root, const CUnicodeString& name,
                            const CUnicodeString& localPath) override
    {
        // Recorded first, so a download that fails below still counts as attempted.
        downloads << root + u' ' + name;
        if (!files.contains(name))
            GenerateCheck(u"ERR_PY_SERVER_FILE_ABSENT"_s, root, name);
        // A server that answers with no bytes writes no file.
        if (files[name].isEmpty())
            return;
        QFile file(localPath);
        // A failed ASSERT leaves just this function, which works because it returns void; the
        // caller carries on without the file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(files[name]);
    }

    QMap<QString, QByteArray> files;
    QStringList lists;
    QStringList downloads;
    bool unreachable = false;

private:
    IServerCustomFiles* m_previous = nullptr;
};

// Keeps the lock state last set and counts the refreshes, which is how the tests see what an
// update told the shell. The other answers are fixed.
class CLockingShell : public IApplicationShell
{
public:
    bool AreBatchTypesWriteLocked() const override { return false; }
    int32_t GetInPlaceExportTaskId(const CBatch&) const override { return -1; }
    void ShowRegParamsPanel(bool) override {}
    void OnBatchTypesChanged() override { ++refreshes; }
    bool AreBatchTypesLocked() const override { return locked; }
    void SetBatchTypesLocked(bool lock) override { locked = lock; }

    bool locked = false;
    int refreshes = 0;
};

// One type to put in a generated set. Names may repeat, as with the two Mail types, because the
// UID is what tells types apart.
struct TypeEntry
{
    QString name;
    QString uid;
};

// A batch-types file of the types, protected by the password when one is given.
QByteArray BatchTypesFile(std::initializer_list<TypeEntry> types, const QString& password = {})
{
    CFakeBatchTypesHost host;
    CBatchTypes list(host);
    // The unnamed type without a UID goes in directly and first, so it sits at index 0 ahead of
    // the listed types.
    list.Types.Add(new CBatchType);
    for (const TypeEntry& entry : types) {
        auto* type = new CBatchType;
        type->Name = entry.name;
        type->UID = entry.uid;
        list.Add(type, true);
    }
    if (!password.isEmpty())
        list.Password = password;
    // The process ID keeps test programs that run side by side apart. Calls within one process
    // share the name, so the file is read and removed before returning.
    const QString path = QDir::temp().filePath(u"pellary-types-%1.xml"_s.arg(QCoreApplication::applicationPid()));
    list.Save(path, nullptr, {}, true);
    QFile file(path);
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.remove();
    return bytes;
}

// The server's pointer to its required set: an archive of the one path.
QByteArray PointerFile(const QString& relativePath)
{
    const QString path = QDir::temp().filePath(u"pellary-pointer-%1"_s.arg(QCoreApplication::applicationPid()));
    {
        // The archive is closed before its file, and both are finished when the scope ends, so the
        // read below sees the complete content.
        CFile file(path, CFile::OpenWrite | CFile::OpenCreate);
        CArchive archive(file, CArchive::Store);
        archive.WriteString(relativePath);
        archive.Close();
    }
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.remove();
    return bytes;
}
} // namespace

class UpdateBatchTypesTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        // The shell is set before the workspace opens, so calls made while opening already reach
        // it.
        SetApplicationShell(&shell);
        CWorkspace& ws = Open();
        ws.BatchTypes.Add(NewTypeNamed(u"Old"_s, u"uid-old"_s), true);
        ws.BatchTypes.Add(NewTypeNamed(u"Kept"_s, u"uid-kept"_s), true);
    }
    void TearDown() override { WorkspaceTest::TearDown(); }

    static CBatchType* NewTypeNamed(const QString& name, const QString& uid)
    {
        auto* type = new CBatchType;
        type->Name = name;
        type->UID = uid;
        return type;
    }

    // Makes a batch that carries the UID without looking the type up, then both appends and
    // registers it. A test can thus hold a batch whose type is about to disappear.
    CBatch* BatchOfType(const QString& uid)
    {
        auto* batch = new CBatch(workspace->AllocateBatchItemID(), uid, uid, {}, 2, -1, false, {});
        workspace->AppendChild(batch);
        workspace->RegisterBatch(batch);
        return batch;
    }

    QStringList TypeNames() const { return OperatorBatchTypeNames(workspace->BatchTypes); }

    // Writes to the same path on each call, so a later set overwrites an earlier one and the
    // setting that names the path stays valid.
    QString LocalFile(const QByteArray& content)
    {
        const QString path = FileSystem::MergePath(QString::fromLocal8Bit(qgetenv("HOME")), u"import/Types.xml"_s);
        WriteFile(path, content);
        return path;
    }

    static void Set(const QString& section, const QString& name, const QString& value)
    {
        CSetup<CUnicodeString>(section, name, {}).Set(value);
    }
    static void SetFollowServer(bool on) { CSetup<bool>(u"Shell/Frames"_s, u"UpdateBatchTypes"_s, false).Set(on); }
    static QString Source() { return CSetup<CUnicodeString>(u"Shell/Frames"_s, u"BatchTypesSource"_s, {}).Get(); }

    CLockingShell shell;
    // Members are built before SetUp and destroyed after TearDown, so the fake is installed for as
    // long as the workspace is open.
    CFakeServer server;
    RecordingWarningSink warnings;
};

// With neither a local path nor a server source to follow, the update asks the server just once,
// for its pointer to a required set. The request goes to the root of the LogServer address: the
// /service part is cut off.
TEST_F(UpdateBatchTypesTest, NothingToFollowChangesNothingAndShowsNothing)
{
    Set(u"Shell"_s, u"LogServer"_s, u"https://capture.example/service"_s);
    // Saving first clears Modified, so the last check sees only what the update itself did.
    workspace->Save();
    workspace->UpdateBatchTypes(false);
    EXPECT_EQ(TypeNames(), (QStringList{u"Old"_s, u"Kept"_s}));
    EXPECT_EQ(server.lists, (QStringList{u"https://capture.example PellaryRequiredBatchTypes.txt"_s}));
    EXPECT_TRUE(server.downloads.isEmpty());
    EXPECT_TRUE(warnings.warnings.isEmpty());
    EXPECT_FALSE(workspace->Modified);
}

// Covers a complete replacement: names made unique, batches matched to the new types by UID, the
// current type kept, the entered password reset and the shell told.
TEST_F(UpdateBatchTypesTest, LocalFileReplacesTheTypesAndBatchesFindTheirTypesByUid)
{
    CBatch* ofKeptType = BatchOfType(u"uid-kept"_s);
    CBatch* ofOldType = BatchOfType(u"uid-old"_s);
    workspace->SelectItem(ofKeptType, false, false);
    workspace->SetActiveBatch(ofKeptType);
    workspace->BatchTypesPassword = u"unlocked-with"_s;
    // Two types share the name Mail but not the UID, so both must survive the import, and only the
    // second gets a number.
    Set(u"Shell"_s, u"BatchTypesAutoImportPath"_s,
        LocalFile(BatchTypesFile({{u"Mail"_s, u"uid-1"_s}, {u"Mail"_s, u"uid-2"_s}, {u"Kept"_s, u"uid-kept"_s}})));

    workspace->UpdateBatchTypes(false);

    EXPECT_TRUE(warnings.warnings.isEmpty()) << warnings.warnings.join(u'\n').toStdString();
    EXPECT_EQ(TypeNames(), (QStringList{u"Mail"_s, u"Mail 1"_s, u"Kept"_s}));
    // The type without a UID still leads the list, though the operator's names leave it out.
    EXPECT_TRUE(workspace->BatchTypes.Types[0]->UID.isEmpty());
    EXPECT_TRUE(workspace->BatchTypes.FindByUID(u"uid-2"_s));
    EXPECT_TRUE(ofKeptType->DoesTypeExist());
    // The new set has no uid-old, so this batch has lost its type. It still keeps the UID, by
    // which a later set could match it again.
    EXPECT_FALSE(ofOldType->DoesTypeExist());
    EXPECT_EQ(ofOldType->GetTypeUID(true), u"uid-old"_s);
    EXPECT_EQ(workspace->GetCurrentBatchTypeUID(), u"uid-kept"_s);
    // The password had been entered for the replaced set, so it must not carry over to the new
    // one.
    EXPECT_EQ(workspace->BatchTypesPassword, DefaultBatchTypesPassword);
    EXPECT_TRUE(workspace->Modified);
    EXPECT_FALSE(shell.locked);
    // Only a lower bound, because the number of refreshes is not part of what is promised.
    EXPECT_GE(shell.refreshes, 1);

    // The options dialog's call leaves the local file alone.
    Set(u"Shell"_s, u"BatchTypesAutoImportPath"_s, LocalFile(BatchTypesFile({{u"Other"_s, u"uid-9"_s}})));
    workspace->UpdateBatchTypes(true);
    EXPECT_EQ(TypeNames(), (QStringList{u"Mail"_s, u"Mail 1"_s, u"Kept"_s}));
}

TEST_F(UpdateBatchTypesTest, CurrentTypeNoLongerInTheSetFallsBackToUnsorted)
{
    // Makes the type that the next set lacks the current one, so the update cannot simply keep it.
    workspace->OnBatchTypeChanged(u"uid-old"_s);
    Set(u"Shell"_s, u"BatchTypesAutoImportPath"_s, LocalFile(BatchTypesFile({{u"New"_s, u"uid-new"_s}})));
    workspace->UpdateBatchTypes(false);
    EXPECT_EQ(TypeNames(), (QStringList{u"New"_s}));
    EXPECT_TRUE(workspace->GetCurrentBatchTypeUID().isEmpty());
}

// The lock follows the imported set in both directions: a set with a password locks the types, and
// a later one without a password unlocks them.
TEST_F(UpdateBatchTypesTest, PasswordOfTheNewSetLocksTheTypes)
{
    Set(u"Shell"_s, u"BatchTypesAutoImportPath"_s, LocalFile(BatchTypesFile({{u"New"_s, u"uid-new"_s}}, u"secret"_s)));
    workspace->UpdateBatchTypes(false);
    EXPECT_EQ(workspace->BatchTypes.Password, u"secret"_s);
    EXPECT_TRUE(shell.locked);

    Set(u"Shell"_s, u"BatchTypesAutoImportPath"_s, LocalFile(BatchTypesFile({{u"Free"_s, u"uid-free"_s}})));
    workspace->UpdateBatchTypes(false);
    EXPECT_FALSE(shell.locked);
}

// A set that cannot be fetched or read leaves the present types as they were, and the operator is told.
TEST_F(UpdateBatchTypesTest, SetThatFailsLeavesThePresentTypes)
{
    // Each case arranges one failing source. An empty expectedText means that the set was obtained
    // but could not be read: the wording of the warning is then not compared, and a log entry is
    // required instead.
    struct
    {
        const char* name;
        std::function<void()> arrange;
        QString expectedText;
    } const cases[] = {
        {"MissingLocalFile", [&] { Set(u"Shell"_s, u"BatchTypesAutoImportPath"_s, u"/nowhere/Types.xml"_s); },
         Messages::Format(u"ERR_FILE_NOT_FOUND"_s, {u"/nowhere/Types.xml"_s})},
        {"DamagedLocalFile",
         [&] { Set(u"Shell"_s, u"BatchTypesAutoImportPath"_s, LocalFile("<BatchTypes><Type")); },
         {}},
        {"ForeignLocalFile", [&] { Set(u"Shell"_s, u"BatchTypesAutoImportPath"_s, LocalFile("<Workspace/>")); }, {}},
        {"NoServerForServerSource",
         [&] {
             // The source is a bare file name and the loop has blanked LogServer, so there is no
             // server to complete the address with.
             SetFollowServer(true);
             CSetup<CUnicodeString>(u"Shell/Frames"_s, u"BatchTypesSource"_s, {}).Set(u"Types.xml"_s);
         },
         Messages::Text(u"MSG_PY_INVALID_SOURCE"_s)},
        {"ServerLacksTheFile",
         [&] {
             // The loop has emptied the fake and set the source to BatchTypes.xml, so the download
             // fails with the root and that name in its message.
             SetFollowServer(true);
             Set(u"Shell"_s, u"LogServer"_s, u"https://capture.example"_s);
         },
         Messages::Format(u"ERR_PY_SERVER_FILE_ABSENT"_s, {u"https://capture.example"_s, u"BatchTypes.xml"_s})},
        {"ServerAnswersNothing",
         [&] {
             SetFollowServer(true);
             Set(u"Shell"_s, u"LogServer"_s, u"https://capture.example"_s);
             // The entry exists but is empty, so the fake passes its check for absent files and
             // returns without writing one.
             server.files.insert(u"BatchTypes.xml"_s, {});
             // What an earlier run left behind must not stand in for the download.
             WriteFile(FileSystem::MergePath(GetApplicationDataPath(), u"TmpBatchTypes.xml"_s),
                       BatchTypesFile({{u"Stale"_s, u"uid-stale"_s}}));
         },
         Messages::Format(u"ERR_FILE_NOT_FOUND"_s, {u"https://capture.example/BatchTypes.xml"_s})},
        {"ServerSendsDamagedFile",
         [&] {
             SetFollowServer(true);
             Set(u"Shell"_s, u"LogServer"_s, u"https://capture.example"_s);
             // The download itself succeeds here, and the failure comes only when the cut-off XML
             // is read.
             server.files.insert(u"BatchTypes.xml"_s, "<BatchTypes");
         },
         {}},
    };
    // The log is not cleared between cases, so the expected count grows: DamagedLocalFile makes it
    // 1, ForeignLocalFile 2 and ServerSendsDamagedFile 3.
    int unreadable = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous case stored, as settings outlast an update. Without this a
        // leftover local path or source could cause the failure instead of the case's own
        // arrangement.
        Set(u"Shell"_s, u"LogServer"_s, {});
        Set(u"Shell"_s, u"BatchTypesAutoImportPath"_s, {});
        SetFollowServer(false);
        CSetup<CUnicodeString>(u"Shell/Frames"_s, u"BatchTypesSource"_s, {}).Set(u"BatchTypes.xml"_s);
        server.files.clear();
        warnings.warnings.clear();
        c.arrange();

        workspace->UpdateBatchTypes(false);

        EXPECT_EQ(TypeNames(), (QStringList{u"Old"_s, u"Kept"_s}));
        ASSERT_EQ(warnings.warnings.size(), 1) << warnings.warnings.join(u'\n').toStdString();
        if (!c.expectedText.isEmpty()) {
            EXPECT_EQ(warnings.warnings[0], Messages::Format(u"MSG_PY_UPDATE_BATCH_TYPES_FAILED"_s, {c.expectedText}));
        }
        // Checked for every case, since the temporary download must be gone whichever step failed,
        // including the stale copy planted above.
        EXPECT_FALSE(FileSystem::Exists(FileSystem::MergePath(GetApplicationDataPath(), u"TmpBatchTypes.xml"_s)));
        // A set that was fetched but could not be read is also written to the log.
        if (c.expectedText.isEmpty()) {
            EXPECT_EQ(LogText().count(u"keeps its present batch types"_s), ++unreadable) << LogText().toStdString();
        }
    }
}

// A pointer file on the server names the set to use. The update stores that choice in the
// settings, so it holds after the pointer has gone, and the configured local file is passed over
// both times.
TEST_F(UpdateBatchTypesTest, RequiredSetOfTheServerIsFollowedForGoodAndWinsOverTheLocalFile)
{
    Set(u"Shell"_s, u"LogServer"_s, u"https://capture.example/qv/service.asmx"_s);
    Set(u"Shell"_s, u"BatchTypesAutoImportPath"_s, LocalFile(BatchTypesFile({{u"Local"_s, u"uid-local"_s}})));
    server.files.insert(u"PellaryRequiredBatchTypes.txt"_s, PointerFile(u"sets/Required.xml"_s));
    server.files.insert(u"sets/Required.xml"_s, BatchTypesFile({{u"Required"_s, u"uid-req"_s}}));

    workspace->UpdateBatchTypes(false);

    EXPECT_TRUE(warnings.warnings.isEmpty()) << warnings.warnings.join(u'\n').toStdString();
    EXPECT_EQ(TypeNames(), (QStringList{u"Required"_s}));
    // These two stored settings are what makes the second update below follow the server without a
    // pointer.
    EXPECT_TRUE(CSetup<bool>(u"Shell/Frames"_s, u"UpdateBatchTypes"_s, false).Get());
    EXPECT_EQ(Source(), u"https://capture.example/sets/Required.xml"_s);
    EXPECT_TRUE(server.downloads.contains(u"https://capture.example sets/Required.xml"_s));
    for (const QString& name : {u"PellaryRequiredBatchTypes.txt"_s, u"TmpBatchTypes.xml"_s})
        EXPECT_FALSE(FileSystem::Exists(FileSystem::MergePath(GetApplicationDataPath(), name))) << name.toStdString();

    // The pointer gone, the next start still follows the server source.
    server.files.remove(u"PellaryRequiredBatchTypes.txt"_s);
    server.files.insert(u"sets/Required.xml"_s, BatchTypesFile({{u"Required 2"_s, u"uid-req2"_s}}));
    workspace->UpdateBatchTypes(false);
    EXPECT_EQ(TypeNames(), (QStringList{u"Required 2"_s}));
}

TEST_F(UpdateBatchTypesTest, ServerSourceGivesTheDownloadAddress)
{
    struct
    {
        QString logServer;
        QString source;
        // The server root and the name the file is asked for by.
        QString download;
    } const cases[] = {
        {u"https://log.example/x"_s, u"https://types.example/"_s, u"https://types.example BatchTypes.xml"_s},
        {u"https://log.example/x"_s, u"https://types.example"_s, u"https://types.example BatchTypes.xml"_s},
        {u"https://log.example/x"_s, u"https://types.example/set/A.xml"_s, u"https://types.example set/A.xml"_s},
        {u"https://log.example/x"_s, u"set/B.xml"_s, u"https://log.example set/B.xml"_s},
        {u"https://log.example/x"_s, {}, u"https://log.example BatchTypes.xml"_s},
        {{}, u"http://types.example/C.xml"_s, u"http://types.example C.xml"_s},
    };
    for (const auto& c : cases) {
        Set(u"Shell"_s, u"LogServer"_s, c.logServer);
        SetFollowServer(true);
        CSetup<CUnicodeString>(u"Shell/Frames"_s, u"BatchTypesSource"_s, {}).Set(c.source);
        server.lists.clear();
        workspace->UpdateBatchTypes(false);
        // A search for the pointer file may be listed earlier, so the last request is the one for
        // the set. The fake holds no files, but it records requests anyway. If nothing was listed,
        // value() returns an empty string and the comparison fails without reading out of range.
        EXPECT_EQ(server.lists.value(server.lists.size() - 1), c.download) << c.source.toStdString();
    }
}

// A companion is named after the set plus an underscore, and the rest is its file name in the
// profiles folder: BatchTypes.xml_12.prf is stored as 12.prf. Names whose rest would lead out of
// that folder are left out, as is BatchTypes.xml.bak, which has no underscore.
TEST_F(UpdateBatchTypesTest, CompanionFilesStayInsideTheProfilesFolder)
{
    server.files.insert(u"BatchTypes.xml"_s, "types");
    server.files.insert(u"BatchTypes.xml_12.prf"_s, "profile");
    server.files.insert(u"BatchTypes.xml_../../escaped"_s, "evil");
    server.files.insert(u"BatchTypes.xml_.."_s, "evil");
    server.files.insert(u"BatchTypes.xml.bak"_s, "other");
    const QString local = FileSystem::MergePath(GetApplicationDataPath(), u"Down/Types.xml"_s);
    // The fake opens the local path for writing, which does not create missing folders.
    FileSystem::CreateFolder(FileSystem::GetDrivePath(local));

    DownloadBatchTypesFile(u"https://capture.example/BatchTypes.xml"_s, local);

    EXPECT_EQ(ReadFile(local), "types");
    const QString folder = GetScanProfilesFolder(local);
    EXPECT_EQ(ReadFile(FileSystem::MergePath(folder, u"12.prf"_s)), "profile");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{u"12.prf"_s});
    EXPECT_FALSE(server.downloads.join(u'\n').contains(u"escaped"_s));
    EXPECT_FALSE(server.downloads.join(u'\n').contains(u".bak"_s));
}

// The imported set and the types it replaces come from the same file and refer to the same profile
// files. Dropping the old types must not take away the files that the new ones need.
TEST_F(UpdateBatchTypesTest, SetReadFromTheApplicationsOwnFileKeepsItsProfileFiles)
{
    CBatchType* type = workspace->BatchTypes.FindByName(u"Kept"_s);
    type->ScanSource.ScanID = workspace->AllocateScanProfileID();
    WriteFile(GetScanProfilePath(type->ScanSource.ScanID, 0), "profile");
    // Saved after the ScanID is assigned, so that the file imported below refers to the profile.
    workspace->BatchTypes.Save({}, nullptr, {}, true);
    Set(u"Shell"_s, u"BatchTypesAutoImportPath"_s, GetBatchTypesPath());

    workspace->UpdateBatchTypes(false);

    EXPECT_TRUE(warnings.warnings.isEmpty()) << warnings.warnings.join(u'\n').toStdString();
    EXPECT_EQ(TypeNames(), (QStringList{u"Old"_s, u"Kept"_s}));
    // Looked up again because the update replaced the list that the earlier pointer came from. The
    // ScanID is read afresh too, so the test does not depend on its staying the same.
    const CBatchType* kept = workspace->BatchTypes.FindByName(u"Kept"_s);
    ASSERT_NE(kept->ScanSource.ScanID, -1);
    EXPECT_EQ(ReadFile(GetScanProfilePath(kept->ScanSource.ScanID, 0)), "profile");
}
