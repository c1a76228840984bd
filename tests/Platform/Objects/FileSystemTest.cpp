/*
 * Exercises the FileSystem functions against real files: path handling, listing, copying, moving,
 * folders and the errors they raise. Tests that touch files use the TempHomeTest fixture and build
 * their paths with Path and Root. Copy, move and rename take the destination first and the source
 * second, which matters when reading the cases. Some tests need a second file system and use
 * /dev/shm for it; where that is absent or the same device, the part is left out.
 */
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Exceptions.h"
#include "Support/TempHomeTest.h"
#include "Support/TestFiles.h"

#include <QDir>
#include <QFile>

#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using FileSystemTest = TempHomeTest;

// The path tests handle strings alone and need no temporary home. They have a suite name of their
// own because GoogleTest does not let TEST and TEST_F share one.
TEST(FileSystemPathTest, MergesAndSplitsPaths)
{
    // A slash or a dot is added only where it is missing, and an empty extension adds no dot.
    const struct
    {
        const char *folder, *name, *extension, *merged;
    } merges[] = {
        {"/a/b", "c", "tif", "/a/b/c.tif"},  {"/a/b/", "c", "tif", "/a/b/c.tif"}, {"/a/b", "c", "", "/a/b/c"},
        {"/a/b", "c", ".tif", "/a/b/c.tif"}, {"", "c", "tif", "c.tif"},           {"/a/b", "", "", "/a/b"},
    };
    for (const auto& m : merges)
        EXPECT_EQ(FileSystem::MergePath(m.folder, m.name, m.extension), QString::fromUtf8(m.merged)) << m.merged;

    // The extension starts at the last dot of the file name, so a dot in a folder name does not
    // count, and neither does the leading dot of ".profile". Drive path and name joined give the
    // path again.
    const struct
    {
        const char *path, *drive, *name, *title, *extension;
    } parts[] = {
        {"/a/b/scan.01.tif", "/a/b/", "scan.01.tif", "scan.01", "tif"},
        {"/a/b/noext", "/a/b/", "noext", "noext", ""},
        {"/a.d/noext", "/a.d/", "noext", "noext", ""},
        {"/a/.profile", "/a/", ".profile", ".profile", ""},
        {"bare.xml", "", "bare.xml", "bare", "xml"},
        {"/a/b/", "/a/b/", "", "", ""},
    };
    for (const auto& p : parts) {
        const QString path = QString::fromUtf8(p.path);
        EXPECT_EQ(FileSystem::GetDrivePath(path), QString::fromUtf8(p.drive)) << p.path;
        EXPECT_EQ(FileSystem::GetFileName(path), QString::fromUtf8(p.name)) << p.path;
        EXPECT_EQ(FileSystem::GetFileTitle(path), QString::fromUtf8(p.title)) << p.path;
        EXPECT_EQ(FileSystem::GetExtension(path), QString::fromUtf8(p.extension)) << p.path;
    }
}

TEST_F(FileSystemTest, FailuresCarryErrnoAndThePathConcerned)
{
    const QString missing = Path("missing.tif");
    const QString existing = Path("existing.tif");
    const QString blocker = Path("blocker");
    WriteFile(existing, "x");
    WriteFile(blocker, "x");
    // The reported path is the one at fault: the source when that is missing, the destination when
    // its folder is missing. For the folder below a plain file it is the file in the way, not the
    // folder asked for.
    const struct
    {
        const char* what;
        std::function<void()> operation;
        int error;
        QString path;
    } cases[] = {
        {"remove", [&] { FileSystem::RemoveFile(missing); }, ENOENT, missing},
        {"copy", [&] { FileSystem::CopyFile(Path("copy.tif"), missing); }, ENOENT, missing},
        {"copy into missing folder", [&] { FileSystem::CopyFile(Path("no/copy.tif"), existing); }, ENOENT,
         Path("no/copy.tif")},
        {"rename", [&] { FileSystem::RenameFile(Path("renamed.tif"), missing); }, ENOENT, missing},
        {"move", [&] { FileSystem::MoveFile(Path("moved.tif"), missing); }, ENOENT, missing},
        {"move into missing folder", [&] { FileSystem::MoveFile(Path("no/moved.tif"), existing); }, ENOENT,
         Path("no/moved.tif")},
        {"create folder", [&] { FileSystem::CreateFolder(blocker + QStringLiteral("/sub")); }, ENOTDIR, blocker},
        {"list", [&] { FileSystem::ListFiles(Path("nofolder"), QStringLiteral("*")); }, ENOENT, Path("nofolder")},
        {"list hidden", [&] { FileSystem::ListHiddenEntries(Path("nofolder")); }, ENOENT, Path("nofolder")},
        {"read-only", [&] { FileSystem::IsReadOnly(missing); }, ENOENT, missing},
        {"free space", [&] { FileSystem::GetFreeDiskSpace(Path("nofolder")); }, ENOENT, Path("nofolder")},
    };
    for (const auto& c : cases) {
        try {
            c.operation();
            // Reached only if the operation returned normally. An exception of another type is not
            // caught here and fails the test.
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.ErrorCode(), c.error) << c.what;
            EXPECT_EQ(e.Path(), c.path) << c.what;
            EXPECT_FALSE(e.Text().isEmpty()) << c.what;
        }
    }
    // Two of the failed operations had this file as their source, and a failed move must not
    // remove it.
    EXPECT_EQ(ReadFile(existing), "x");
}

TEST_F(FileSystemTest, ListsFilesByMaskWithoutRegardToCase)
{
    for (const char* name : {"a.TIF", "b.tif", "c.tiff", "d.png", "scan1.Tif"})
        WriteFile(Path(QString::fromUtf8(name)), "x");
    // A folder whose name fits the mask must still be left out of the list.
    ASSERT_TRUE(QDir().mkpath(Path("folder.tif")));

    // The mask has to cover the whole name, so "c.tiff" does not fit "*.tif". The lists are
    // compared unsorted, which makes the order of the result part of the check.
    const struct
    {
        const char* mask;
        QStringList expected;
    } cases[] = {
        {"*.tif", {"a.TIF", "b.tif", "scan1.Tif"}},
        {"*.TIF", {"a.TIF", "b.tif", "scan1.Tif"}},
        {"?.p*", {"d.png"}},
        {"SCAN?.*", {"scan1.Tif"}},
        {"*.bmp", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileSystem::ListFiles(Root(), QString::fromUtf8(c.mask)), c.expected) << c.mask;
}

// The hidden entries are listed whatever they are; "." and ".." and the other entries are not.
TEST_F(FileSystemTest, ListsHiddenEntriesOfEveryKind)
{
    for (const char* name : {".a.tif.x", ".b", "c.tif", "d."})
        WriteFile(Path(name), "x");
    ASSERT_TRUE(QDir().mkpath(Path(".folder")));
    ASSERT_TRUE(QDir().mkpath(Path("visible")));
    // The target of this link does not exist, so a listing that followed links would miss the
    // entry.
    ASSERT_TRUE(QFile::link(Path("nowhere"), Path(".dangling")));

    QStringList hidden = FileSystem::ListHiddenEntries(Root());
    // Sorted here so that the check does not depend on the order of the listing.
    hidden.sort();
    EXPECT_EQ(hidden, QStringList({".a.tif.x", ".b", ".dangling", ".folder"}));
}

TEST_F(FileSystemTest, CopyReplacesTheDestinationWithContentAndPermissions)
{
    const QString source = Path("source.tif");
    const QString destination = Path("destination.tif");
    WriteFile(source, "new content");
    WriteFile(destination, "old");
    // Makes the permissions of the two files differ, so the check below can tell whether they were
    // copied.
    FileSystem::SetReadOnly(source, true);

    FileSystem::CopyFile(destination, source);
    EXPECT_EQ(ReadFile(destination), "new content");
    EXPECT_TRUE(FileSystem::IsReadOnly(destination));
    EXPECT_EQ(ReadFile(source), "new content");

    // A failed copy leaves the destination as it was and nothing beside it.
    FileSystem::SetReadOnly(destination, false);
    EXPECT_FALSE(FileSystem::IsReadOnly(destination));
    ASSERT_TRUE(QDir().mkpath(Path("afolder")));
    // A folder as the source makes the copy fail while a good destination already exists.
    EXPECT_THROW(FileSystem::CopyFile(destination, Path("afolder")), CFileException);
    EXPECT_EQ(ReadFile(destination), "new content");
    // Hidden files are included so that a leftover temporary file would show; the folder is not
    // listed, as only files are asked for.
    EXPECT_EQ(QDir(Root()).entryList(QDir::Files | QDir::Hidden), QStringList({"destination.tif", "source.tif"}));
}

// A copy is a file of its own, whichever way the file system lets it be made (a clone, a copy inside the
// kernel, a copy through a buffer): the source written over in place afterwards leaves the copy as it was.
// A source the kernel cannot copy by itself (on another file system, a pseudo file that tells no size) is
// copied whole all the same.
TEST_F(FileSystemTest, CopyIsAFileOfItsOwn)
{
    struct stat shm
    {
    }, home{};
    // The device numbers are compared only after both stat calls succeeded, since they mean
    // nothing otherwise.
    const bool otherFileSystem = ::stat("/dev/shm", &shm) == 0 && ::access("/dev/shm", W_OK) == 0 &&
                                 ::stat(QFile::encodeName(Root()).constData(), &home) == 0 && shm.st_dev != home.st_dev;
    QTemporaryDir other(QStringLiteral("/dev/shm/pellary-test-XXXXXX"));
    // The 17 bytes past 3 MiB leave an incomplete last block. The pattern repeats every 251 bytes,
    // so a block put in the wrong place by a power of two would not match.
    QByteArray large(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 % 251);
    const struct
    {
        const char* name;
        QString source;
        // Written into the source first; else the file of the system is read as it is.
        bool written;
        QByteArray content;
    } cases[] = {
        {"empty", Path("empty.tif"), true, {}},
        {"small", Path("small.tif"), true, "a page"},
        {"large", Path("large.tif"), true, large},
        {"on another file system",
         otherFileSystem && other.isValid() ? other.filePath(QStringLiteral("moved.tif")) : QString(), true, large},
        {"a pseudo file", QStringLiteral("/proc/version"), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.source.isEmpty())
            continue;
        if (c.written)
            WriteFile(c.source, c.content);
        // What the pseudo file holds is known only at run time, so the expected content is read
        // from the source.
        const QByteArray before = ReadFile(c.source);
        // Only the empty case may read as empty; otherwise two empty results would compare equal
        // and prove nothing.
        ASSERT_EQ(before.isEmpty(), c.written && c.content.isEmpty());
        // The cases share this name, so each copy after the first also replaces an earlier one.
        const QString copy = Path("copy.tif");

        FileSystem::CopyFile(copy, c.source);

        EXPECT_EQ(ReadFile(copy), before);
        if (!c.written)
            continue;
        // Truncating in place keeps the same file, where replacing it would make a new one. A copy
        // that was merely a second link to the source would change along with it.
        const int fd = ::open(QFile::encodeName(c.source).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, "written over", 12), 12);
        ::close(fd);
        EXPECT_EQ(ReadFile(copy), before);
    }
}

TEST_F(FileSystemTest, MoveReplacesTheDestinationAndRemovesTheSource)
{
    const QString source = Path("source.tif");
    const QString destination = Path("destination.tif");
    WriteFile(source, "moved");
    WriteFile(destination, "old");
    // An existing destination is no obstacle: its old content is replaced.
    FileSystem::MoveFile(destination, source);
    EXPECT_FALSE(FileSystem::Exists(source));
    EXPECT_EQ(ReadFile(destination), "moved");
}

TEST_F(FileSystemTest, MoveAcrossFileSystemsCopiesAndRemoves)
{
    // /dev/shm is a memory file system on Linux; it must differ from the one holding the temporary home.
    struct stat shm
    {
    }, home{};
    // Without a second device the move would be a plain rename, and the test would pass without
    // trying the copy.
    if (::stat("/dev/shm", &shm) != 0 || ::access("/dev/shm", W_OK) != 0 ||
        ::stat(QFile::encodeName(Root()).constData(), &home) != 0 || shm.st_dev == home.st_dev)
        GTEST_SKIP() << "no second writable file system";
    QTemporaryDir other(QStringLiteral("/dev/shm/pellary-test-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    const QString source = other.filePath(QStringLiteral("source.tif"));
    const QString destination = Path("destination.tif");
    WriteFile(source, "across");
    FileSystem::MoveFile(destination, source);
    EXPECT_FALSE(FileSystem::Exists(source));
    EXPECT_EQ(ReadFile(destination), "across");
    // A plain rename refuses to cross.
    WriteFile(source, "again");
    try {
        FileSystem::RenameFile(destination, source);
        ADD_FAILURE() << "rename crossed file systems";
    } catch (const CFileException& e) {
        // EXDEV is what the system reports for a rename between file systems. MoveFile gets over
        // it by copying and removing, while RenameFile passes it on.
        EXPECT_EQ(e.ErrorCode(), EXDEV);
    }
}

TEST_F(FileSystemTest, CreatesFoldersWithParentsAndKnowsWhatExists)
{
    const QString folder = Path("a/b/c");
    FileSystem::CreateFolder(folder);
    // Creating a folder that already exists is not an error.
    FileSystem::CreateFolder(folder);
    EXPECT_TRUE(FileSystem::IsFolder(folder));
    EXPECT_TRUE(FileSystem::Exists(folder));
    const QString file = FileSystem::MergePath(folder, QStringLiteral("f"), QStringLiteral("txt"));
    // Exists must answer false for a missing file, not throw.
    EXPECT_FALSE(FileSystem::Exists(file));
    WriteFile(file, "x");
    EXPECT_TRUE(FileSystem::Exists(file));
    EXPECT_FALSE(FileSystem::IsFolder(file));
    EXPECT_GT(FileSystem::GetFreeDiskSpace(folder), 0);
    FileSystem::RemoveFile(file);
    EXPECT_FALSE(FileSystem::Exists(file));
}

TEST(FileSystemModuleTest, ModuleFileNameIsThisProgram)
{
    const QString path = FileSystem::GetModuleFileName();
    EXPECT_TRUE(path.startsWith(u'/'));
    // Ties the test to the name of its executable, so renaming the build target means changing
    // this string.
    EXPECT_EQ(FileSystem::GetFileName(path), QStringLiteral("test_Platform_Objects"));
    EXPECT_TRUE(FileSystem::Exists(path));
}
