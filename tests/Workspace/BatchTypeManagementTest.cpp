/*
 * Exercises the operations on a workspace's list of batch types: copying, naming, creating,
 * exporting, importing, unlocking and resetting. The fixture opens a workspace whose list holds
 * the unsorted type at entry 0 and appends Invoices and Letters, so a test starts with these as
 * Types[1] and Types[2]. The application shell and the server's custom files are replaced by
 * in-memory fakes installed through setters, and warnings land in a recording sink. A test drives
 * a function such as ImportBatchTypes or ResetBatchTypes and reads the outcome from the list, the
 * shell's lock flag, the batches and the recorded warnings.
 */
#include "Platform/Objects/Archive.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/Messages.h"
#include "Services/Server/ServerCustomFiles.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/BatchTypeSamples.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/BatchTypes/BatchTypesExchange.h"
#include "WorkspaceTestSupport.h"

#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// Remembers the lock flag and gives fixed answers to everything else, so a test can read from
// locked what an import, an unlock or a reset told the shell.
class CLockShell : public IApplicationShell
{
public:
    bool AreBatchTypesWriteLocked() const override { return false; }
    int32_t GetInPlaceExportTaskId(const CBatch&) const override { return -1; }
    void ShowRegParamsPanel(bool) override {}
    bool AreBatchTypesLocked() const override { return locked; }
    void SetBatchTypesLocked(bool lock) override { locked = lock; }

    bool locked = false;
};

// The server's custom files in memory, by name.
class CServerFiles : public IServerCustomFiles
{
public:
    // The object is the installed service for as long as it lives. It keeps the service that the
    // setter returns and the destructor puts it back, so nested instances must end in reverse
    // order.
    CServerFiles() { m_previous = SetServerCustomFiles(this); }
    ~CServerFiles() override { SetServerCustomFiles(m_previous); }

    // The root is ignored, so the same files answer for whatever server address a test passes.
    // Names come in ascending order, as QMap sorts its keys.
    CArray<CUnicodeString> ListCustomFiles(const CUnicodeString&, const CUnicodeString& prefix) override
    {
        CArray<CUnicodeString> names;
        for (const QString& name : files.keys()) {
            if (name.startsWith(prefix))
                names.Add(name);
        }
        return names;
    }
    void DownloadCustomFile(const CUnicodeString& root, const CUnicodeString& name, const CUnicodeString& path) override
    {
        // An absent name has to stop here: files[name] below would insert an empty entry into the
        // map and write an empty file.
        if (!files.contains(name))
            GenerateCheck(u"ERR_PY_SERVER_FILE_ABSENT"_s, root, name);
        QFile file(path);
        // ASSERT_TRUE leaves this function alone. The caller carries on after a failed open, with
        // the failure recorded.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(files[name]);
    }

    QMap<QString, QByteArray> files;

private:
    IServerCustomFiles* m_previous = nullptr;
};

// A file that cannot be opened gives an empty array, the same as an empty file, so compare the
// result with content that is not empty or check existence separately.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class BatchTypeManagementTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        // The fake shell goes in before the workspace opens, so that a lock call made during
        // opening would reach it as well.
        SetApplicationShell(&shell);
        Open();
        Add(u"Invoices"_s, u"uid-invoices"_s);
        Add(u"Letters"_s, u"uid-letters"_s);
    }

    // Appends a type with a fixed UID that a test can later hand to BatchOfType. The list takes
    // over the allocated type, so the caller must not delete the returned pointer.
    CBatchType* Add(const QString& name, const QString& uid)
    {
        auto* type = new CBatchType;
        type->Name = name;
        type->UID = uid;
        workspace->BatchTypes.Add(type, true);
        return type;
    }

    // Makes a batch that refers to a type by UID. It is attached and registered first and looks up
    // its type last, when it already belongs to the workspace. Tests use it to see GetTypeUID turn
    // empty once the type has left the list.
    CBatch* BatchOfType(const QString& uid)
    {
        auto* batch = new CBatch(workspace->AllocateBatchItemID(), uid, uid, {}, 2, -1, false, {});
        workspace->AppendChild(batch);
        workspace->RegisterBatch(batch);
        batch->UpdateTypeExists();
        return batch;
    }

    // Entry 0 is left out, so an empty result means that no operator type remains, not that the
    // list itself is empty.
    QStringList TypeNames() const { return OperatorBatchTypeNames(workspace->BatchTypes); }

    CLockShell shell;
    // Warnings pile up over a whole test, so a count that should cover a single step needs a clear
    // before that step.
    RecordingWarningSink warnings;
};

TEST_F(BatchTypeManagementTest, CopiesGetFreeNamesAndNewUids)
{
    CBatchTypes& list = workspace->BatchTypes;
    // The references stay valid while the list grows, because the list stores pointers and not the
    // types themselves. The second copy finds "Invoices 1" taken and becomes "Invoices 2"; a copy
    // of "Invoices 1" appends to the full name and gives "Invoices 1 1" instead of counting on to
    // 3.
    const CBatchType& first = CopyBatchType(list, *list.Types[1]);
    const CBatchType& second = CopyBatchType(list, *list.Types[1]);
    const CBatchType& ofCopy = CopyBatchType(list, first);
    EXPECT_EQ(TypeNames(),
              (QStringList{u"Invoices"_s, u"Letters"_s, u"Invoices 1"_s, u"Invoices 2"_s, u"Invoices 1 1"_s}));
    EXPECT_NE(first.UID, u"uid-invoices"_s);
    EXPECT_NE(first.UID, second.UID);
    EXPECT_NE(ofCopy.UID, first.UID);
    // A type without a name takes the first free numbered name.
    const QString numbered = Messages::Format(u"MSG_PY_BATCH_TYPE_NAME"_s, {u"1"_s});
    EXPECT_EQ(MakeUniqueBatchTypeName(list, QString()), numbered);
    // With number 1 now taken, the search has to move on to 2.
    Add(numbered, u"uid-numbered"_s);
    EXPECT_EQ(MakeUniqueBatchTypeName(list, QString()), Messages::Format(u"MSG_PY_BATCH_TYPE_NAME"_s, {u"2"_s}));
    // The unsorted type's display name is taken as well.
    EXPECT_EQ(MakeUniqueBatchTypeName(list, GetUnsortedBatchTypeName()), GetUnsortedBatchTypeName() + u" 1"_s);
}

TEST_F(BatchTypeManagementTest, NewTypesCopyTheUnsortedTypeWithFilesOfTheirOwn)
{
    CBatchTypes& list = workspace->BatchTypes;
    // The unsorted type at entry 0 is the template for new types. It gets a profile file here so
    // that there is something to copy.
    list.Types[0]->ScanSource.ScanID = workspace->AllocateScanProfileID();
    WriteFile(GetScanProfilePath(list.Types[0]->ScanSource.ScanID, 0), "profile");
    // The new type is held by the unique_ptr while its profile file is already on disk. Giving the
    // type up therefore goes through DiscardNewBatchType, which deletes that file and leaves the
    // template's in place.
    std::unique_ptr<CBatchType> type = MakeNewBatchType(list);
    // Kept in a local because the type is moved away below, while its file path is still needed
    // afterwards.
    const int32_t id = type->ScanSource.ScanID;
    EXPECT_NE(id, list.Types[0]->ScanSource.ScanID);
    EXPECT_EQ(ReadAll(GetScanProfilePath(id, 0)), QByteArray("profile"));
    DiscardNewBatchType(list, std::move(type));
    EXPECT_FALSE(QFile::exists(GetScanProfilePath(id, 0)));
    EXPECT_TRUE(QFile::exists(GetScanProfilePath(list.Types[0]->ScanSource.ScanID, 0)));

    const QString scans = Messages::Format(u"MSG_PY_DEFAULT_SCAN_PROFILE_NAME"_s, {u"Scanner"_s});
    Add(scans, u"uid-scans"_s);
    // A virtual scan without a folder falls back to the numbered type name. With "/in" it uses the
    // virtual-scan pattern, and a Twain source uses the scanner pattern. "Scanner" gives the name
    // just added to the list, so it receives " 1".
    const struct
    {
        int32_t type;
        QString name;
        QString suggested;
    } cases[] = {
        {ScanSourceType::VirtualScan, QString(), Messages::Format(u"MSG_PY_BATCH_TYPE_NAME"_s, {u"1"_s})},
        {ScanSourceType::VirtualScan, u"/in"_s,
         Messages::Format(u"MSG_PY_DEFAULT_VIRTUAL_SCAN_PROFILE_NAME"_s, {u"/in"_s})},
        {ScanSourceType::Twain, u"Other"_s, Messages::Format(u"MSG_PY_DEFAULT_SCAN_PROFILE_NAME"_s, {u"Other"_s})},
        {ScanSourceType::Twain, u"Scanner"_s, scans + u" 1"_s},
    };
    for (const auto& c : cases) {
        CScanSourceOptions source;
        source.SourceType = c.type;
        source.SourceName = c.name;
        EXPECT_EQ(SuggestBatchTypeName(list, source), c.suggested) << c.name.toStdString();
    }
}

TEST_F(BatchTypeManagementTest, LocationsOfTheStorageDialog)
{
    // A relative source is placed at the root of the log server's host, so the "/service" part is
    // dropped. A full address wins over the log server, and a relative source without a server
    // gives an empty location.
    const struct
    {
        QString source;
        QString logServer;
        QString initial;
    } initial[] = {
        {u"BatchTypes.xml"_s, u"https://capture.example/service"_s, u"https://capture.example/BatchTypes.xml"_s},
        {u"https://other.example/Types/Main.xml"_s, u"https://capture.example"_s,
         u"https://other.example/Types/Main.xml"_s},
        {u"BatchTypes.xml"_s, QString(), QString()},
    };
    for (const auto& c : initial)
        EXPECT_EQ(GetInitialBatchTypesLocation(c.source, c.logServer), c.initial) << c.source.toStdString();
    // The default file name is added when the address has no path. A closing slash or backslash
    // counts as no path and is not doubled; an address with a file and a local path stay as typed.
    const struct
    {
        QString typed;
        QString completed;
    } completed[] = {
        {u"https://capture.example"_s, u"https://capture.example/BatchTypes.xml"_s},
        {u"https://capture.example/"_s, u"https://capture.example/BatchTypes.xml"_s},
        {u"https://capture.example\\"_s, u"https://capture.example/BatchTypes.xml"_s},
        {u"https://capture.example/Types/Main.xml"_s, u"https://capture.example/Types/Main.xml"_s},
        {u"/home/ann/types.xml"_s, u"/home/ann/types.xml"_s},
    };
    for (const auto& c : completed)
        EXPECT_EQ(CompleteBatchTypesLocation(c.typed), c.completed) << c.typed.toStdString();

    WriteFile(Path(u"types.xml"_s));
    // An import needs an existing file. An export accepts a new or an existing file but needs its
    // folder, so "no/such.xml" is refused because "no" was not created. The last two rows give no
    // file name.
    const struct
    {
        QString path;
        bool import;
        bool usable;
    } files[] = {
        {Path(u"types.xml"_s), true, true},
        {Path(u"none.xml"_s), true, false},
        {Path(u"none.xml"_s), false, true},
        {Path(u"types.xml"_s), false, true},
        {Path(u"no/such.xml"_s), false, false},
        {Path(QString()), false, false},
        {QString(), true, false},
    };
    for (const auto& c : files)
        EXPECT_EQ(IsUsableBatchTypesFile(c.path, c.import), c.usable) << c.path.toStdString() << c.import;
}

TEST_F(BatchTypeManagementTest, ExportedTypesImportWithTheirPassword)
{
    const QString path = Path(u"out/types.xml"_s);
    FileSystem::CreateFolder(Path(u"out"_s));
    CBatchTypes& list = workspace->BatchTypes;
    CArray<CBatchType*> selection;
    // Entry 2 is Letters, so Invoices is missing from the exported file and must vanish from the
    // list on import.
    selection.Add(list.Types[2]);
    ExportBatchTypes(*workspace, path, &selection, u"secret"_s, false);
    EXPECT_EQ(list.PublicationRecords.GetSize(), 1);
    EXPECT_EQ(list.PublicationRecords[0].Path, path);
    // The export's record reached the application's file too.
    EXPECT_TRUE(ReadAll(GetApplicationDataPath() + u"/BatchTypes.xml"_s).contains(path.toUtf8()));

    // The batch is made before the import, while its type still exists. The import replaces the
    // list, which leaves the batch without a type.
    CBatch* ofInvoices = BatchOfType(u"uid-invoices"_s);
    ASSERT_TRUE(ImportBatchTypes(*workspace, path));
    EXPECT_EQ(TypeNames(), QStringList{u"Letters"_s});
    EXPECT_EQ(list.Types[1]->UID, u"uid-letters"_s);
    EXPECT_EQ(list.Password, u"secret"_s);
    // The file carries a password, and importing it locks the types in the shell.
    EXPECT_TRUE(shell.locked);
    EXPECT_EQ(ofInvoices->GetTypeUID(false), QString());
    EXPECT_TRUE(warnings.warnings.isEmpty());

    // The right password unlocks and the workspace keeps it.
    UnlockBatchTypes(*workspace);
    EXPECT_FALSE(shell.locked);
    EXPECT_EQ(workspace->BatchTypesPassword, u"secret"_s);
    // Taking over the password does not count as a change to the workspace.
    EXPECT_FALSE(workspace->Modified);

    // A file that cannot be read changes nothing.
    WriteFile(Path(u"out/bad.xml"_s), "not a batch-types file");
    // Cleared so that the count below covers the failed import alone.
    warnings.warnings.clear();
    EXPECT_FALSE(ImportBatchTypes(*workspace, Path(u"out/bad.xml"_s)));
    EXPECT_EQ(TypeNames(), QStringList{u"Letters"_s});
    EXPECT_EQ(warnings.warnings.size(), 1);
}

TEST_F(BatchTypeManagementTest, ResetLeavesTheServersRequiredSetOrNothing)
{
    // The server's set: one type, written by an export to a file.
    const QString setPath = Path(u"set.xml"_s);
    CArray<CBatchType*> letters;
    letters.Add(workspace->BatchTypes.Types[2]);
    workspace->BatchTypes.Save(setPath, &letters, u"serverpw"_s, false);
    // The server names its required set indirectly: the file under RequiredBatchTypesFileName
    // holds an archived string, here "Types/Main.xml", and that is the name of the file with the
    // types. A reset thus needs two downloads.
    const QString pointerPath = Path(u"pointer"_s);
    {
        CFile file(pointerPath, CFile::OpenWrite | CFile::OpenCreate);
        CArchive archive(file, CArchive::Store);
        archive.WriteString(u"Types/Main.xml"_s);
        // Closing the archive writes out what it has buffered, and the end of the block closes the
        // file, before ReadAll reads it.
        archive.Close();
    }
    CServerFiles server;
    server.files[u"Types/Main.xml"_s] = ReadAll(setPath);
    server.files[RequiredBatchTypesFileName] = ReadAll(pointerPath);

    const struct
    {
        const char* name;
        QString logServerRoot;
        QStringList names;
        QString password;
        bool locked;
    } cases[] = {
        {"without a log server", QString(), {}, DefaultBatchTypesPassword, false},
        {"the server's required set", u"https://capture.example"_s, {u"Letters"_s}, u"serverpw"_s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with another password, a locked shell, an extra type and an active
        // batch of that type. Otherwise a reset that did nothing could pass on what the case
        // before had left.
        workspace->BatchTypes.Password = u"old"_s;
        shell.locked = true;
        Add(u"Receipts"_s, u"uid-receipts"_s);
        CBatch* active = BatchOfType(u"uid-receipts"_s);
        workspace->SetActiveBatch(active);
        ResetBatchTypes(*workspace, c.logServerRoot);
        EXPECT_EQ(TypeNames(), c.names);
        EXPECT_EQ(workspace->BatchTypes.Password, c.password);
        EXPECT_EQ(shell.locked, c.locked);
        EXPECT_EQ(active->GetTypeUID(false), QString());
        EXPECT_EQ(workspace->GetCurrentBatchTypeUID(), QString());
        EXPECT_TRUE(warnings.warnings.isEmpty());
    }
    // A set that cannot be fetched is reported; the types are gone all the same.
    server.files.remove(u"Types/Main.xml"_s);
    ResetBatchTypes(*workspace, u"https://capture.example"_s);
    EXPECT_TRUE(TypeNames().isEmpty());
    ASSERT_EQ(warnings.warnings.size(), 1);
    // Formatting with an empty parameter gives the start of the message, which works as a prefix
    // as long as the parameter stands at the end of the text.
    EXPECT_TRUE(warnings.warnings[0].startsWith(Messages::Format(u"MSG_PY_UPDATE_BATCH_TYPES_FAILED"_s, {QString()})));
}
