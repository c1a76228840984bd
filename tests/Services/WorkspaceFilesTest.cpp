/*
 * Exercises the functions that name, copy, move, remove and order workspace files, and the text
 * form of index sets. The fixture tests work under a temporary home: AppData spells out the
 * expected locations by hand, MakeFile prepares inputs, and Content and Writable inspect what the
 * tested call left on disk. Folder lookups depend on environment variables, which one test changes
 * between calls. The index set and name order tests need no files and use plain tables of cases.
 */
#include "Services/Settings/WorkspaceFiles.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/TempFile.h"
#include "Services/Settings/AppFolders.h"
#include "Support/RecordingWarningSink.h"
#include "Support/TempHomeTest.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>

namespace
{
class WorkspaceFilesTest : public TempHomeTest
{
protected:
    // An empty argument gives the folder itself with a trailing slash, which the temporary file
    // test relies on.
    QString AppData(const QString& relative) const
    {
        return Path(QStringLiteral("data/Quorv/PellaryQV/2.0/") + relative);
    }

    QString MakeFile(const QString& name, const QByteArray& content, bool readOnly = false) const
    {
        const QString path = Path(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // The permission is taken away only after the content is written and the file closed.
        if (readOnly)
            QFile::setPermissions(path, QFile::ReadOwner);
        return path;
    }

    // A file that can't be opened gives "<missing>", so it can't be mistaken for an empty one in a
    // comparison.
    static QByteArray Content(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Looks at the owner's permission bit instead of trying to open the file, so the answer
    // doesn't depend on the rights of the user running the test.
    static bool Writable(const QString& path) { return QFile::permissions(path) & QFile::WriteOwner; }
};
} // namespace

TEST_F(WorkspaceFilesTest, PathsLieInTheApplicationDataFolderByKind)
{
    const struct
    {
        int32_t id;
        TPageFileKind kind;
        const char* relative;
    } cases[] = {
        {7, PageFileImage, "7.tif"},
        {42, PageFileRaw, "Raw/42.pyr"},
        {-3, PageFileProcessed, "Image/-3.pyi"},
        {0, PageFileTinyThumbnail, "Tiny/0.pyt"},
        {9, PageFileSmallThumbnail, "Small/9.pys"},
        {7, PageFileServerThumbnail, "QVThumbnail/7.pyf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetWorkspaceItemFilePath(c.id, c.kind), AppData(QString::fromLatin1(c.relative)));
        // Ties the two functions together: a name built for an id and kind must be recognised for
        // that same kind, negative ids and zero included.
        EXPECT_TRUE(IsWorkspaceItemFileName(FileSystem::GetFileName(GetWorkspaceItemFilePath(c.id, c.kind)), c.kind));
    }
    // Only the exact form that the path function writes is accepted. "07.tif" and "+7.tif" would
    // read as 7 too, but 7 is written "7.tif"; "7.pyr" has the ending of another kind.
    for (const char* name : {"07.tif", "+7.tif", "7.TIF", ".7.tif", "7.tif.x", "7.pyr", "x.tif", "7", ".tif"})
        EXPECT_FALSE(IsWorkspaceItemFileName(QString::fromLatin1(name), PageFileImage)) << name;
    EXPECT_EQ(GetAttachmentFilePath(12), AppData(QStringLiteral("Attachments/12.att")));
    EXPECT_EQ(GetTaskFilePath(5, true), AppData(QStringLiteral("5i.xml")));
    EXPECT_EQ(GetTaskFilePath(5, false), AppData(QStringLiteral("5r.xml")));
    EXPECT_EQ(GetWorkspaceItemSubfolder(PageFileRaw), QStringLiteral("Raw"));

    // A value outside the kinds in the table above; the path, subfolder and extension lookups must
    // each raise instead of returning a default.
    const auto invalid = static_cast<TPageFileKind>(6);
    EXPECT_THROW(GetWorkspaceItemFilePath(1, invalid), CInternalError);
    EXPECT_THROW(GetWorkspaceItemSubfolder(invalid), CInternalError);
    EXPECT_THROW(GetWorkspaceItemFileExtension(invalid), CInternalError);
}

TEST_F(WorkspaceFilesTest, FoldersFollowTheVariablesAtEveryCall)
{
    EXPECT_EQ(GetLogFolderPath(), Path(QStringLiteral("state/Quorv/PellaryQV/2.0")));
    // Changed after a first lookup, so a folder path cached by the earlier call would show up
    // here.
    qputenv("XDG_DATA_HOME", QFile::encodeName(Path(QStringLiteral("other"))));
    EXPECT_EQ(GetApplicationDataPath(), Path(QStringLiteral("other/Quorv/PellaryQV/2.0")));
    // An empty or relative value counts as unset, and the lookup falls back to the folders below
    // the home directory.
    for (const char* value : {"", "relative/path"}) {
        qputenv("XDG_DATA_HOME", value);
        qputenv("XDG_STATE_HOME", value);
        EXPECT_EQ(GetApplicationDataPath(), Path(QStringLiteral("home/.local/share/Quorv/PellaryQV/2.0")));
        EXPECT_EQ(GetLogFolderPath(), Path(QStringLiteral("home/.local/state/Quorv/PellaryQV/2.0")));
    }
}

TEST_F(WorkspaceFilesTest, TemporaryFilesAreMadeInTheApplicationDataFolder)
{
    // Nothing earlier in this test creates the folder, and mkpath makes the missing parents as
    // well.
    QDir().mkpath(AppData(QString()));
    const QString path = NewTempFileInAppData();
    // GetDrivePath keeps the slash at the end, matching the trailing slash of AppData with an
    // empty name.
    EXPECT_EQ(FileSystem::GetDrivePath(path), AppData(QString()));
    EXPECT_TRUE(FileSystem::GetFileName(path).startsWith(QStringLiteral("tmp")));
    EXPECT_EQ(FileSystem::GetExtension(path), QStringLiteral("tmp"));
    EXPECT_TRUE(QFile::exists(path));
    DeleteTempFile(path);
}

TEST(IndexSetTest, TextFormReadsBackAndSkipsWhatIsNotATerminatedNumber)
{
    CHashTable<int32_t> set;
    EXPECT_EQ(IndexSetToString(set), QString());
    for (int32_t id : {3, 12, -7, 2147483647})
        set.Add(id);
    const QString text = IndexSetToString(set);
    // One terminator per number, the last included. The order of the numbers isn't checked, since
    // the set is a hash table.
    EXPECT_EQ(text.count(u';'), 4);
    EXPECT_TRUE(text.endsWith(u';'));
    CHashTable<int32_t> back;
    // Reading must replace the old members: with 99 left in, the count below would be 5 instead of
    // 4.
    back.Add(99);
    IndexSetFromString(text, back);
    EXPECT_EQ(back.GetCount(), 4);
    for (int32_t id : {3, 12, -7, 2147483647})
        EXPECT_TRUE(back.Has(id)) << id;

    // In "1;2" the 2 has no terminator and is skipped. -1 is skipped although -7 reads back above,
    // a leading blank spoils " 5", and 2147483648 is one past the int32_t range.
    const struct
    {
        const char* text;
        QList<int32_t> members;
    } cases[] = {
        {"", {}}, {"1;2", {1}}, {"-1;4;", {4}}, {"x;;9;", {9}}, {"5;;x;7;", {5, 7}}, {" 5;2147483648;", {}},
    };
    for (const auto& c : cases) {
        IndexSetFromString(QString::fromLatin1(c.text), back);
        EXPECT_EQ(back.GetCount(), c.members.size()) << c.text;
        for (int32_t id : c.members)
            EXPECT_TRUE(back.Has(id)) << c.text << " " << id;
    }
}

TEST_F(WorkspaceFilesTest, CopyingAndMovingReplaceReadOnlyDestinationsAndLeaveThemWritable)
{
    RecordingWarningSink warnings;
    const QString source = MakeFile(QStringLiteral("source.tif"), "new", true);
    const QString target = MakeFile(QStringLiteral("target.tif"), "old", true);
    // The destination comes first and the source second, as in MoveFileSafe.
    CopyFileKeepWritable(target, source);
    EXPECT_EQ(Content(target), QByteArray("new"));
    EXPECT_TRUE(Writable(target));
    EXPECT_EQ(Content(source), QByteArray("new"));

    const QString moved = MakeFile(QStringLiteral("moved.tif"), "moved", true);
    // The copy left the target writable, so it is made read-only again to give the move the same
    // obstacle.
    QFile::setPermissions(target, QFile::ReadOwner);
    MoveFileSafe(target, moved);
    EXPECT_EQ(Content(target), QByteArray("moved"));
    EXPECT_TRUE(Writable(target));
    EXPECT_FALSE(QFile::exists(moved));

    // A move that fails keeps the destination it would have replaced.
    EXPECT_THROW(MoveFileSafe(target, Path(QStringLiteral("missing.tif"))), CFileException);
    EXPECT_EQ(Content(target), QByteArray("moved"));
    EXPECT_THROW(CopyFileKeepWritable(target, Path(QStringLiteral("missing.tif"))), CFileException);
    // Even the two failed calls above report through their exception alone and leave no warning.
    EXPECT_TRUE(warnings.warnings.isEmpty()) << qPrintable(warnings.warnings.join(u'\n'));
}

TEST_F(WorkspaceFilesTest, RemovingIgnoresMissingFilesAndReadOnlyState)
{
    RecordingWarningSink warnings;
    const QString file = MakeFile(QStringLiteral("page.tif"), "x", true);
    RemoveFileIgnoreErrors(file);
    EXPECT_FALSE(QFile::exists(file));
    // The file is already gone; neither this nor a path in a folder that doesn't exist may raise
    // or warn.
    RemoveFileIgnoreErrors(file);
    RemoveFileIgnoreErrors(Path(QStringLiteral("no/such/folder/page.tif")));
    EXPECT_TRUE(warnings.warnings.isEmpty());
}

TEST(FileNameOrderTest, DigitRunsCompareByValueAndLettersWithoutCase)
{
    // "Page7.tif" precedes "page07b.tif" because 7 equals 07 and "." sorts before "b". The two
    // long numbers exceed 64 bits, so digit runs can't be compared by converting them. Names equal
    // but for case fall back to code order, which puts "File" before "file".
    const struct
    {
        const char* first;
        const char* second;
        bool before;
    } cases[] = {
        {"scan2", "scan10", true},
        {"scan10", "scan2", false},
        {"B", "a", false},
        {"a", "B", true},
        {"Page7.tif", "page07b.tif", true},
        {"x99999999999999999999", "x100000000000000000000", true},
        {"a", "a1", true},
        {"file", "File", false},
        {"File", "file", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareFileNamesLogical(QString::fromLatin1(c.first), QString::fromLatin1(c.second)), c.before)
            << c.first << " / " << c.second;

    QStringList names = {QStringLiteral("scan10.tif"), QStringLiteral("Scan9.tif"), QStringLiteral("scan1.tif"),
                         QStringLiteral("scan010.tif"), QStringLiteral("a.tif")};
    // std::sort needs a strict order and isn't stable, so the tie between "scan010" and "scan10"
    // must be settled by the comparison itself: the character "0" sorts before "1".
    std::sort(names.begin(), names.end(), CompareFileNamesLogical);
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.tif"), QStringLiteral("scan1.tif"), QStringLiteral("Scan9.tif"),
                                  QStringLiteral("scan010.tif"), QStringLiteral("scan10.tif")}));
}
