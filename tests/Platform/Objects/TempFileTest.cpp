/*
 * Checks temporary files that a registry creates, tracks and removes. A file leaves the registry
 * by being deleted or by being made permanent under another name; what remains goes when the
 * registry is destroyed. The last test takes the same path through the free functions, which share
 * one registry for the process.
 */
#include "Platform/Objects/TempFile.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Support/TempHomeTest.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <sys/stat.h>

using TempFileTest = TempHomeTest;

TEST_F(TempFileTest, NewFilesAreEmptyUniquePrivateAndNamedAsAsked)
{
    CTempFileRegistry registry;
    QSet<QString> paths;
    for (int i = 0; i < 50; ++i) {
        const QString path = registry.NewFile(Root(), QStringLiteral("tmp"), QStringLiteral("tmp"));
        paths.insert(path);
        EXPECT_EQ(FileSystem::GetDrivePath(path), Root() + u'/');
        EXPECT_TRUE(FileSystem::GetFileName(path).startsWith(QStringLiteral("tmp")));
        EXPECT_EQ(FileSystem::GetExtension(path), QStringLiteral("tmp"));
        // QFile gives size 0 for a missing file too; the stat below proves that the file exists.
        EXPECT_EQ(QFile(path).size(), 0);
        EXPECT_TRUE(registry.IsTempFile(path));
        struct stat info
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    // The set drops duplicates, so 50 entries mean 50 different names.
    EXPECT_EQ(paths.size(), 50);
}

TEST_F(TempFileTest, RegistryRemovesWhatIsLeftWhenDestroyedButNotWhatWasKept)
{
    QString left, deleted, kept;
    const QString permanent = Path("kept.tif");
    {
        // The inner scope ends the registry's life before the final checks, which look at what its
        // destructor left.
        CTempFileRegistry registry;
        left = registry.NewFile(Root(), QStringLiteral("a"), QStringLiteral("tmp"));
        deleted = registry.NewFile(Root(), QStringLiteral("b"), QStringLiteral("tmp"));
        kept = registry.NewFile(Root(), QStringLiteral("c"), QStringLiteral("tmp"));

        registry.Delete(deleted);
        EXPECT_FALSE(FileSystem::Exists(deleted));
        EXPECT_FALSE(registry.IsTempFile(deleted));
        // Deleting again (the file is gone) is fine.
        EXPECT_NO_THROW(registry.Delete(deleted));

        // The destination comes first, the temporary file second. From here on the registry must
        // leave the content alone.
        registry.MakePermanent(permanent, kept);
        EXPECT_FALSE(registry.IsTempFile(kept));
        EXPECT_TRUE(FileSystem::Exists(left));
    }
    EXPECT_FALSE(FileSystem::Exists(left));
    EXPECT_FALSE(FileSystem::Exists(kept));
    EXPECT_TRUE(FileSystem::Exists(permanent));
}

TEST_F(TempFileTest, ProcessRegistryAndFailures)
{
    const QString path = NewTempFile(Root(), QStringLiteral("tmp"), QStringLiteral("tmp"));
    EXPECT_TRUE(TempFiles().IsTempFile(path));
    DeleteTempFile(path);
    EXPECT_FALSE(FileSystem::Exists(path));
    EXPECT_FALSE(TempFiles().IsTempFile(path));

    try {
        NewTempFile(Path("missing"), QStringLiteral("tmp"), QStringLiteral("tmp"));
        ADD_FAILURE() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
        // Only the start is compared, since the generated file name is not known here.
        EXPECT_TRUE(e.Path().startsWith(Path("missing")));
    }
}
