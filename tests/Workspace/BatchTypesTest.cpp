/*
 * Checks how a list of batch types is loaded, changed and written back, using real files in a
 * temporary home and a fake host that hands out and takes back identifiers. An empty path stands
 * for the application's own file, while a given path means an export or an import. Entry 0 of a
 * list is a special unsorted type that is not part of this file: a list is loaded first, then
 * entry 0 is put in front, and only after that do lookups, additions and saves work on it. Most
 * tests save one list and load the result into a second one to compare them.
 */
#include "Workspace/BatchTypes/BatchTypes.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Services/Server/ServerLogin.h"
#include "Services/Text/XmlSerialize.h"
#include "Support/RecordingWarningSink.h"
#include "Support/TempHomeTest.h"
#include "Support/TestFiles.h"
#include "Workspace/BatchTypeSamples.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/FakeBatchTypesHost.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// Keeps the order of the list and includes entry 0 if it is there, so a test that has put one in
// must skip it, for example with mid(1).
QStringList Names(const CBatchTypes& list)
{
    QStringList names;
    for (const CBatchType* type : list.Types)
        names << type->Name;
    return names;
}

class BatchTypesTest : public TempHomeTest
{
protected:
    // The base set-up runs first, then the path is reset to empty. From there GetBatchTypesPath()
    // names the file that Load({}) and Save({}) work on, whatever an earlier test had set.
    void SetUp() override
    {
        TempHomeTest::SetUp();
        SetBatchTypesPath({});
    }

    // A valid file around the given types, with a scrambled tag.
    QByteArray File(const QString& types, const QString& password = u"pw"_s)
    {
        // The types go in as raw markup, so callers can pass elements. The scrambled password may
        // hold control characters, which XML cannot carry, so these are escaped first and the
        // markup characters after that.
        return (u"<BatchTypes>"_s + types + u"<Tag>"_s +
                EscapeXmlControlChars(ScrambleServerPassword(password, true)).toHtmlEscaped() +
                u"</Tag></BatchTypes>"_s)
            .toUtf8();
    }

    // Entry 0 is put in front after loading, as the workspace does.
    void InsertUnsortedType(CBatchTypes& list) { list.Types.InsertAt(new CBatchType, 0); }

    // Shared by all lists of one test, so its identifier counters and its records of freed
    // identifiers run on from one list to the next.
    CFakeBatchTypesHost host;
};
} // namespace

TEST_F(BatchTypesTest, MissingFileGivesAnEmptyList)
{
    CBatchTypes list(host);
    // A file that does not exist counts as a successful load of nothing, not as a failure, and
    // leaves the default password in place.
    EXPECT_TRUE(list.Load({}));
    EXPECT_TRUE(list.Types.IsEmpty());
    EXPECT_FALSE(list.HasLoadFailed());
    EXPECT_EQ(list.Password, DefaultBatchTypesPassword);
    EXPECT_EQ(DefaultBatchTypesPassword.size(), 20);
    EXPECT_FALSE(list.IsModified());
}

TEST_F(BatchTypesTest, DamagedOrForeignFilesAreRefusedWithoutTouchingAnyFile)
{
    const QString path = GetBatchTypesPath();
    // Faults in the structure, such as a wrong root name, different letter case or an absent or
    // empty Tag, are reported with the path of the file. A value that cannot be converted is
    // reported with its own text, such as "Fax". The last two cases begin with a valid type A,
    // which shows that types read before the fault are dropped as well.
    const struct
    {
        QByteArray content;
        QString messageId;
        QString parameter;
    } cases[] = {
        {"this is not XML", u"ERR_BAD_ARCHIVE"_s, path},
        {"", u"ERR_BAD_ARCHIVE"_s, path},
        {"<BatchTypes><Type><Name>A</Name></Type>", u"ERR_BAD_ARCHIVE"_s, path},
        {File({}).replace("BatchTypes", "Workspace"), u"ERR_BAD_ARCHIVE"_s, path},
        {File({}).replace("BatchTypes", "batchtypes"), u"ERR_BAD_ARCHIVE"_s, path},
        {"<BatchTypes><Type><Name>A</Name></Type></BatchTypes>", u"ERR_BAD_ARCHIVE"_s, path},
        {"<BatchTypes><Type><Name>A</Name></Type><Tag/></BatchTypes>", u"ERR_BAD_ARCHIVE"_s, path},
        {File(u"<Type><Name>A</Name></Type><Type SourceType='Fax'><Name>B</Name></Type>"_s),
         u"ERR_XML_UNCONVERTABLE_VALUE"_s, u"Fax"_s},
        {File(u"<Type><Name>A</Name><PageSizeCheckingOptions><MinWidth>wide</MinWidth>"
              u"</PageSizeCheckingOptions></Type>"_s),
         u"ERR_XML_UNCONVERTABLE_VALUE"_s, u"wide"_s},
    };
    // No type in the lists below refers to this profile, so it would be the first to go if a save
    // after a failed load tidied up the folder.
    WriteFile(GetScanProfilePath(4, 0), "profile");
    for (const auto& c : cases) {
        WriteFile(path, c.content);
        RecordingWarningSink warnings;
        CBatchTypes list(host);
        EXPECT_FALSE(list.Load({})) << c.content.constData();
        EXPECT_TRUE(list.HasLoadFailed());
        EXPECT_TRUE(list.Types.IsEmpty());
        EXPECT_TRUE(list.UIDIndex.IsEmpty());
        // The expected text is built from the same exception class, so the check does not depend
        // on the wording of the message. Comparing with a list of one entry also proves that there
        // is exactly one warning.
        EXPECT_EQ(warnings.warnings, QStringList(CCheckException(c.messageId, {c.parameter}).GetMessage()))
            << c.content.constData();

        // Writing the list back, even by force, leaves the unreadable file and every profile in place.
        InsertUnsortedType(list);
        list.Save({}, nullptr, {}, true);
        EXPECT_EQ(ReadFile(path), c.content);
        EXPECT_TRUE(FileSystem::Exists(GetScanProfilePath(4, 0)));
        EXPECT_TRUE(host.freedScanProfileIds.isEmpty());
    }
}

TEST_F(BatchTypesTest, AnUnreadableFileIsKeptAsideWhenNewTypesReplaceIt)
{
    const QString path = GetBatchTypesPath();
    WriteFile(path, "<BatchTypes>");
    RecordingWarningSink warnings;
    CBatchTypes list(host);
    ASSERT_FALSE(list.Load({}));
    InsertUnsortedType(list);
    // A real type is now at stake, so the save must go through even without force. The old content
    // moves to a file with ".damaged" appended, and the failed state ends with the successful
    // write.
    list.Add(NewType(u"Fresh"_s), false);
    list.Save({}, nullptr, {}, false);

    EXPECT_EQ(ReadFile(path + u".damaged"_s), "<BatchTypes>");
    EXPECT_FALSE(list.HasLoadFailed());
    CBatchTypes reloaded(host);
    ASSERT_TRUE(reloaded.Load({}));
    EXPECT_EQ(Names(reloaded), QStringList(u"Fresh"_s));
}

TEST_F(BatchTypesTest, LoadingDropsNamelessTypesAndIndexesEveryUid)
{
    // Four types with three distinct situations: u2 has no name and is dropped, one has a name but
    // no UID and gets a new one, and u1 occurs twice, where both types stay.
    WriteFile(GetBatchTypesPath(),
              File(u"<Type UID='u1'><Name>First</Name></Type>"
                   u"<Type UID='u2'><Description>no name</Description></Type>"
                   u"<Type><Name>Without UID</Name></Type>"
                   u"<Type UID='u1'><Name>Repeated</Name></Type>"
                   u"<PublicationRecords><Publication Time='Mon'><Path>/p</Path><Operator>o</Operator>"
                   u"<Station>s</Station></Publication></PublicationRecords>"_s,
                   u"Geheim"_s));
    CBatchTypes list(host);
    ASSERT_TRUE(list.Load({}));
    EXPECT_EQ(Names(list), QStringList({u"First"_s, u"Without UID"_s, u"Repeated"_s}));
    EXPECT_EQ(list.Password, u"Geheim"_s);
    ASSERT_EQ(list.PublicationRecords.GetSize(), 1);
    EXPECT_EQ(list.PublicationRecords[0].Time, u"Mon"_s);
    EXPECT_EQ(list.PublicationRecords[0].Station, u"s"_s);
    // Neither the dropped type nor the generated UID counts as a change, so loading alone does not
    // cause a later write.
    EXPECT_FALSE(list.IsModified());

    // Index 1 is "Without UID", because the nameless type before it was dropped. A UUID without
    // braces has 32 hexadecimal digits and 4 hyphens, which makes 36 characters, and it is
    // expected in lower case.
    const QString generated = list.Types[1]->UID;
    EXPECT_EQ(generated.size(), 36);
    EXPECT_FALSE(QUuid::fromString(generated).isNull());
    EXPECT_EQ(generated, generated.toLower());

    // The lookups need entry 0. Putting it in front moves the loaded types up by one, so "First"
    // goes from index 0 to 1.
    InsertUnsortedType(list);
    EXPECT_EQ(list.FindByUID(u"u1"_s)->Name, u"First"_s);
    EXPECT_EQ(list.FindByUID(generated)->Name, u"Without UID"_s);
    // An empty UID stands for the unsorted type, whereas the UID of the dropped type is unknown
    // and gives null.
    EXPECT_EQ(list.FindByUID({}), list.Types[0]);
    EXPECT_EQ(list.FindByUID(u"u2"_s), nullptr);

    // Removing the first of two types with one UID leaves the other one findable.
    list.Remove(list.Types[1]);
    EXPECT_EQ(list.FindByUID(u"u1"_s)->Name, u"Repeated"_s);
    list.Remove(list.FindByUID(u"u1"_s));
    EXPECT_EQ(list.FindByUID(u"u1"_s), nullptr);
    EXPECT_TRUE(list.Modified);
}

TEST_F(BatchTypesTest, SavingWithASelection)
{
    CBatchTypes list(host);
    // Entry 0 comes first, so that A, B and C take the indexes 1 to 3.
    list.Types.Add(new CBatchType);
    for (const QString& name : {u"A"_s, u"B"_s, u"C"_s})
        list.Add(NewType(name), false);
    list.PublicationRecords.Add({u"t1"_s, u"/one"_s, u"op"_s, u"st"_s});
    list.PublicationRecords.Add({u"t2"_s, u"http://server/x"_s, u"op"_s, u"st"_s});

    const QString path = Path(u"export/Selected.xml"_s);
    FileSystem::CreateFolder(Path(u"export"_s));
    // The selection names C before A, yet the file is expected to hold A before C: the order of
    // the list decides, not that of the selection.
    const CArray<CBatchType*> selection = {list.Types[3], list.Types[1]};
    list.Save(path, &selection, u"chosen"_s, false);
    // Writing to another path is an export. The application's own file is still out of date, so
    // the marks must stay.
    EXPECT_TRUE(list.IsModified());

    CBatchTypes read(host);
    ASSERT_TRUE(read.Load(path));
    EXPECT_EQ(Names(read), QStringList({u"A"_s, u"C"_s}));
    EXPECT_EQ(read.Types[0]->UID, list.Types[1]->UID);
    // The selection limits the types only; both publication records go into the file.
    EXPECT_EQ(read.PublicationRecords.GetSize(), 2);
    EXPECT_EQ(read.PublicationRecords[1].Path, u"http://server/x"_s);
    EXPECT_EQ(read.Password, u"chosen"_s);

    // Without a selection, every type from index 1 and the list's own password.
    list.Save(path, nullptr, {}, false);
    CBatchTypes all(host);
    ASSERT_TRUE(all.Load(path));
    EXPECT_EQ(Names(all), QStringList({u"A"_s, u"B"_s, u"C"_s}));
    EXPECT_EQ(all.Password, DefaultBatchTypesPassword);
}

TEST_F(BatchTypesTest, EveryOptionGroupSurvivesTheFile)
{
    CBatchTypes list(host);
    list.Types.Add(new CBatchType);
    // The UID is kept so that the type read back can be compared with a fresh
    // NonDefaultBatchType().
    list.Add(new CBatchType(NonDefaultBatchType()), true);
    list.Save({}, nullptr, {}, false);

    CBatchTypes read(host);
    ASSERT_TRUE(read.Load({}));
    // Entry 0 is not written to this file, so the added type is the only one that comes back, at
    // index 0.
    ASSERT_EQ(read.Types.GetSize(), 1);
    EXPECT_EQ(WrittenText(*read.Types[0]), WrittenText(NonDefaultBatchType()));
}

TEST_F(BatchTypesTest, DefaultFileIsWrittenOnlyWhenNeeded)
{
    const QString path = GetBatchTypesPath();
    CBatchTypes list(host);
    list.Types.Add(new CBatchType);
    list.Add(NewType(u"A"_s), false);
    // Both kinds of entry are marked by hand to show that a save to the default file clears the
    // marks of the list, of the named types and of entry 0 alike.
    list.Types[0]->Modified = true;
    list.Types[1]->Modified = true;
    list.Save({}, nullptr, {}, false);
    EXPECT_TRUE(FileSystem::Exists(path));
    EXPECT_FALSE(list.Modified);
    EXPECT_FALSE(list.Types[0]->Modified);
    EXPECT_FALSE(list.Types[1]->Modified);

    // The marker replaces the content behind the list's back, so any later write shows up as a
    // changed file.
    WriteFile(path, "marker");
    list.Save({}, nullptr, {}, false);
    EXPECT_EQ(ReadFile(path), "marker");

    // Entry 0 is kept by the workspace file; its mark does not make the list write.
    list.Types[0]->Modified = true;
    EXPECT_FALSE(list.IsModified());
    list.Save({}, nullptr, {}, false);
    EXPECT_EQ(ReadFile(path), "marker");

    list.Save({}, nullptr, {}, true);
    EXPECT_NE(ReadFile(path), "marker");

    // A file that is gone is written again although nothing is modified and no force is given.
    FileSystem::RemoveFile(path);
    list.Save({}, nullptr, {}, false);
    EXPECT_TRUE(FileSystem::Exists(path));

    // A write-locked application writes nothing at all.
    FileSystem::RemoveFile(path);
    // The lock outranks both force and an explicit path. The marks stay set, so the change is not
    // taken for saved.
    host.writeLocked = true;
    list.Types[1]->Modified = true;
    list.Save({}, nullptr, {}, true);
    list.Save(Path(u"other.xml"_s), nullptr, {}, true);
    EXPECT_FALSE(FileSystem::Exists(path));
    EXPECT_FALSE(FileSystem::Exists(Path(u"other.xml"_s)));
    EXPECT_TRUE(list.IsModified());
}

TEST_F(BatchTypesTest, FailedWriteKeepsTheModifiedMarks)
{
    CBatchTypes list(host);
    list.Types.Add(new CBatchType);
    list.Add(NewType(u"A"_s), false);
    // The application-data folder is a file: nothing can be written below it.
    const QString dataFolder = FileSystem::GetDrivePath(GetBatchTypesPath());
    FileSystem::CreateFolder(FileSystem::GetDrivePath(dataFolder.chopped(1)));
    WriteFile(dataFolder.chopped(1), "in the way");
    // The failure reaches the caller as an exception, and the marks may be cleared only after a
    // write that succeeded.
    EXPECT_THROW(list.Save({}, nullptr, {}, false), CException);
    EXPECT_TRUE(list.IsModified());
}

TEST_F(BatchTypesTest, FilesOfTypesTravelWithOtherBatchTypesFiles)
{
    CBatchTypes list(host);
    list.Types.Add(new CBatchType);
    CBatchType* scanned = NewType(u"Scanned"_s);
    scanned->ScanSource.ScanID = 4;
    scanned->ScriptToolbar.BitmapID = 2;
    list.Add(scanned, false);
    CBatchType* plain = NewType(u"Plain"_s);
    // Identifier 6 has no files on disk. The type must still be exported and imported without an
    // error, and it gets a new identifier like the other one.
    plain->ScanSource.ScanID = 6;
    list.Add(plain, false);
    WriteFile(GetScanProfilePath(4, 0), "prf 4");
    WriteFile(GetScanPreviewPath(4), "prv 4");
    WriteFile(GetScriptToolbarBitmapPath(2), "tlb 2");

    // Exporting copies the files under the same identifiers into the exported file's profiles folder.
    const QString exported = Path(u"out/Exported.xml"_s);
    FileSystem::CreateFolder(Path(u"out"_s));
    list.Save(exported, nullptr, {}, false);
    const QString exportedFolder = Path(u"out/Exported.spr"_s);
    EXPECT_EQ(FileSystem::ListFiles(exportedFolder, u"*"_s), QStringList({u"2.tlb"_s, u"4.prf"_s, u"4.prv"_s}));

    // Importing gives the types new identifiers and copies their files into the application's folder.
    CBatchTypes imported(host);
    ASSERT_TRUE(imported.Load(exported));
    ASSERT_EQ(imported.Types.GetSize(), 2);
    // The host counts scan profiles from 100 and toolbar bitmaps from 200. Scanned takes 100 and
    // 200, and Plain takes 101.
    EXPECT_EQ(imported.Types[0]->ScanSource.ScanID, 100);
    EXPECT_EQ(imported.Types[0]->ScriptToolbar.BitmapID, 200);
    EXPECT_EQ(imported.Types[1]->ScanSource.ScanID, 101);
    EXPECT_EQ(ReadFile(GetScanProfilePath(100, 0)), "prf 4");
    EXPECT_EQ(ReadFile(GetScanPreviewPath(100)), "prv 4");
    // Only files found beside the exported list are copied, and no profile with the second
    // argument 1 was written there.
    EXPECT_FALSE(FileSystem::Exists(GetScanProfilePath(100, 1)));
    EXPECT_EQ(ReadFile(GetScriptToolbarBitmapPath(200)), "tlb 2");

    // The application's own file keeps every identifier and copies nothing.
    list.Save({}, nullptr, {}, true);
    // Listed after the save and before the load, so that a file copied by the load would make the
    // two lists differ.
    const QStringList before = FileSystem::ListFiles(GetScanProfilesFolder({}), u"*"_s);
    CBatchTypes own(host);
    ASSERT_TRUE(own.Load({}));
    EXPECT_EQ(own.Types[0]->ScanSource.ScanID, 4);
    EXPECT_EQ(own.Types[1]->ScanSource.ScanID, 6);
    EXPECT_EQ(FileSystem::ListFiles(GetScanProfilesFolder({}), u"*"_s), before);
    // The import used up 100 and 101. The value is still 102, so loading the own file asked for no
    // identifier.
    EXPECT_EQ(host.nextScanProfileId, 102);
}

TEST_F(BatchTypesTest, AddingKeepsAUidOnlyWhenAskedAndFree)
{
    CBatchTypes list(host);
    list.Types.Add(new CBatchType);
    list.Add(NewType(u"First"_s, u"taken"_s), true);
    EXPECT_EQ(list.Types[1]->UID, u"taken"_s);
    EXPECT_TRUE(list.Modified);

    // A UID is kept only if that is asked for, the UID is not empty and no type in the list has
    // it. "taken" already belongs to First, so the third type gets a new one, and the empty UID is
    // replaced even though keeping it was requested.
    const struct
    {
        QString uid;
        bool keep;
        bool kept;
    } cases[] = {{u"free"_s, true, true}, {u"other"_s, false, false}, {u"taken"_s, true, false}, {{}, true, false}};
    for (const auto& c : cases) {
        CBatchType* type = NewType(u"T"_s, c.uid);
        list.Add(type, c.keep);
        EXPECT_EQ(type->UID == c.uid, c.kept) << c.uid.toStdString();
        EXPECT_FALSE(type->UID.isEmpty());
        // The index must know the type under the UID it ended up with, not the one it came with.
        EXPECT_EQ(list.FindByUID(type->UID), type);
    }
}

TEST_F(BatchTypesTest, LookupsByName)
{
    CBatchTypes list(host);
    // The name stored in entry 0 plays no part: it is found under the name from
    // GetUnsortedBatchTypeName() and not under its own.
    list.Types.Add(NewType(u"Stored name of entry 0"_s));
    list.Add(NewType(u"Letters"_s), false);
    list.Add(NewType(u"Letters"_s), false);

    const QString unsorted = GetUnsortedBatchTypeName();
    EXPECT_EQ(list.FindByName(unsorted), list.Types[0]);
    // Two types may share a name. The first one wins, and letter case matters.
    EXPECT_EQ(list.FindByName(u"Letters"_s), list.Types[1]);
    EXPECT_EQ(list.FindByName(u"letters"_s), nullptr);
    EXPECT_EQ(list.FindByName(u"Stored name of entry 0"_s), nullptr);
    EXPECT_TRUE(list.NameExists(unsorted));
    EXPECT_TRUE(list.NameExists(u"Letters"_s));
    EXPECT_FALSE(list.NameExists(u"LETTERS"_s));

    // There is no application list until one is set, and asking for it before that is an internal
    // error, not an empty result.
    EXPECT_THROW(GetBatchTypes(), CInternalError);
    SetApplicationBatchTypes(&list);
    EXPECT_EQ(&GetBatchTypes(), &list);
    EXPECT_FALSE(IsBatchTypeNameFree({}));
    EXPECT_FALSE(IsBatchTypeNameFree(unsorted));
    EXPECT_FALSE(IsBatchTypeNameFree(u"Letters"_s));
    EXPECT_TRUE(IsBatchTypeNameFree(u"Forms"_s));
    // The registration holds a pointer to the local list, so it is taken back before the list goes
    // out of scope.
    SetApplicationBatchTypes(nullptr);

    CBatchTypes empty(host);
    // Without entry 0 a lookup cannot work, so it throws; null is kept for a name or UID that is
    // not found.
    EXPECT_THROW(empty.FindByName(u"Letters"_s), CInternalError);
    EXPECT_THROW(empty.FindByUID({}), CInternalError);
}

TEST_F(BatchTypesTest, RemovingGivesBackTheIdentifiersOfTheFiles)
{
    CBatchTypes list(host);
    list.Types.Add(new CBatchType);
    CBatchType* type = NewType(u"A"_s);
    type->ScanSource.ScanID = 8;
    type->ScriptToolbar.BitmapID = 3;
    list.Add(type, false);
    list.Add(NewType(u"B"_s), false);
    // Copied beforehand so that the lookup after the removal does not read from the removed type.
    const QString uid = type->UID;
    // Add has set the mark. It is cleared here so that the check below shows the effect of Remove
    // alone.
    list.Modified = false;

    list.Remove(type);
    EXPECT_EQ(host.freedScanProfileIds, QList<int32_t>({8}));
    EXPECT_EQ(host.freedToolbarBitmapIds, QList<int32_t>({3}));
    EXPECT_EQ(list.FindByUID(uid), nullptr);
    EXPECT_EQ(Names(list).mid(1), QStringList(u"B"_s));
    EXPECT_TRUE(list.Modified);

    // B has moved up to index 1. It has no scan profile of its own, so nothing is given back and
    // the count stays at 1.
    list.Remove(list.Types[1]);
    EXPECT_EQ(host.freedScanProfileIds.size(), 1);

    CBatchType foreign;
    EXPECT_THROW(list.Remove(&foreign), CInternalError);
    CBatchTypes loaded(host);
    loaded.Types.Add(new CBatchType);
    // Loading is meant for an empty list, since entry 0 is put in front only afterwards.
    EXPECT_THROW(loaded.Load({}), CInternalError);
}

TEST_F(BatchTypesTest, PublicationRecordsNameTheOperatorAndTheStation)
{
    CBatchTypes list(host);
    // Only the path is passed in; the time, the operator and the station are filled in by the
    // list.
    list.AddPublicationRecord(u"http://server/types"_s);
    ASSERT_EQ(list.PublicationRecords.GetSize(), 1);
    const CPublicationRecord& record = list.PublicationRecords[0];
    EXPECT_EQ(record.Path, u"http://server/types"_s);
    EXPECT_FALSE(record.Time.isEmpty());
    EXPECT_FALSE(record.Operator.isEmpty());
    EXPECT_FALSE(record.Station.isEmpty());
    EXPECT_TRUE(list.IsModified());
}

TEST_F(BatchTypesTest, AListWithoutAPasswordOfItsOwnLoadsUnprotectedWhateverTheKeysOfTheStation)
{
    // Kept outside the temporary home, so that both files are still there after the second set-up
    // below.
    QTemporaryDir exchange;
    const QString open = exchange.filePath(u"Open.xml"_s);
    const QString locked = exchange.filePath(u"Locked.xml"_s);
    {
        CBatchTypes list(host);
        list.Types.Add(new CBatchType);
        list.Add(NewType(u"Invoices"_s), false);
        list.Save(open, nullptr, {}, false);
        list.Save(locked, nullptr, u"secret"_s, false);
    }
    EXPECT_FALSE(ReadFile(locked).contains("secret"));

    // Another station, whose keys are not made yet.
    TempHomeTest::SetUp();
    // Only the base set-up was called again, so the path has to be reset here as the fixture does
    // it.
    SetBatchTypesPath({});
    RecordingWarningSink warnings;
    CBatchTypes read(host);
    ASSERT_TRUE(read.Load(open));
    EXPECT_EQ(Names(read), QStringList{u"Invoices"_s});
    EXPECT_EQ(read.Password, DefaultBatchTypesPassword);
    EXPECT_TRUE(warnings.warnings.isEmpty()) << warnings.warnings.join(u'\n').toStdString();

    // A list with a password of its own stays locked where its password cannot be read.
    CBatchTypes other(host);
    // An unreadable password does not refuse the file. The load succeeds, but the password is
    // neither the default, which would leave the list open, nor the real one.
    ASSERT_TRUE(other.Load(locked));
    EXPECT_NE(other.Password, DefaultBatchTypesPassword);
    EXPECT_NE(other.Password, u"secret"_s);
}
