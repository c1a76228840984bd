#include "Platform/Objects/SafeFileWrite.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/FileSystem.h"
#include "Support/SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace
{
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void Write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

QByteArray Pattern(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i % 61);
    return bytes;
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

mode_t Mode(const QString& path)
{
    struct stat info
    {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}
} // namespace

// On a nearly full disk the new content does not fit: the old file stays as it was, byte for byte, the
// error is the system's reason for the target, and nothing is left beside it.
TEST(SafeFileWriteTest, FullDiskKeepsTheOldFile)
{
    const struct
    {
        const char* label;
        qsizetype oldSize;
        qsizetype newSize;
        int64_t freeBytes;
        bool viaCopy;      // through FileSystem::CopyFile rather than a writer
        bool sourceBeside; // the source on the same file system: the kernel copies it itself
    } cases[] = {
        {"small file, disk full", 300, 800, 0, false, false},
        {"large file, some room", 8000, 400000, 16384, false, false},
        {"empty old file", 0, 100000, 4096, false, false},
        {"copy of a large file", 5000, 300000, 8192, true, false},
        {"copy of a large file on the same file system", 5000, 300000, 8192, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CSmallFileSystem fs(1 << 20);
        SKIP_WITHOUT_SMALL_FILE_SYSTEM(fs);
        const QString target = fs.Path(QStringLiteral("workspace.xml"));
        const QByteArray old = Pattern(c.oldSize, 'a');
        Write(target, old);
        ::chmod(QFile::encodeName(target).constData(), 0640);
        const QByteArray fresh = Pattern(c.newSize, 'B');
        QTemporaryDir elsewhere;
        const QString source =
            c.sourceBeside ? fs.Path(QStringLiteral("source")) : elsewhere.filePath(QStringLiteral("source"));
        Write(source, fresh);
        fs.FillLeaving(c.freeBytes);
        const QStringList before = Entries(fs.Root());

        try {
            if (c.viaCopy)
                FileSystem::CopyFile(target, source);
            else
                FileSystem::WriteFileSafely(target, fresh);
            ADD_FAILURE() << "the write succeeded on a full disk";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.ErrorCode(), ENOSPC);
            EXPECT_EQ(e.Path(), target);
            EXPECT_EQ(e.Text(), QStringLiteral("No space left on device"));
        }
        EXPECT_EQ(ReadAll(target), old);
        EXPECT_EQ(Mode(target), 0640u);
        EXPECT_EQ(Entries(fs.Root()), before);

        // With room again the same write replaces the file and keeps its permissions.
        fs.Free();
        if (c.viaCopy)
            FileSystem::CopyFile(target, source);
        else
            FileSystem::WriteFileSafely(target, fresh);
        EXPECT_EQ(ReadAll(target), fresh);
        EXPECT_EQ(Mode(target), c.viaCopy ? Mode(source) : 0640u);
    }
}

TEST(SafeFileWriteTest, WriterFailureKeepsTheOldFile)
{
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("types.xml"));
    Write(target, "old content");
    // A writer that fails half way (here: with its own file error) leaves no trace.
    EXPECT_THROW(FileSystem::WriteFileSafely(target,
                                             [](CFile& file) {
                                                 file.Write("partial", 7);
                                                 ThrowFileException(EIO, QStringLiteral("/elsewhere"),
                                                                    QStringLiteral("Input/output error"));
                                             }),
                 CFileException);
    EXPECT_EQ(ReadAll(target), QByteArray("old content"));
    EXPECT_EQ(Entries(folder.path()), QStringList{QStringLiteral("types.xml")});
}

TEST(SafeFileWriteTest, NewFilesGetTheUsualPermissions)
{
    QTemporaryDir folder;
    const mode_t mask = ::umask(022);
    const QString target = folder.filePath(QStringLiteral("new.xml"));
    FileSystem::WriteFileSafely(target, QByteArray("x"));
    ::umask(mask);
    EXPECT_EQ(ReadAll(target), QByteArray("x"));
    EXPECT_EQ(Mode(target), 0644u);

    // A target in a missing folder fails with the reason and creates nothing.
    try {
        FileSystem::WriteFileSafely(folder.filePath(QStringLiteral("missing/new.xml")), QByteArray("x"));
        ADD_FAILURE();
    } catch (const CFileException& e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
        EXPECT_EQ(e.Text(), QStringLiteral("No such file or directory"));
    }
}

// The files noted are synced several at once: files removed meanwhile are passed over, a path that cannot
// be opened fails the call once the others are done with the system's reason for that path, and every
// path stays noted for the next attempt until one succeeds.
TEST(SafeFileWriteTest, WrittenFilesAreSyncedTogetherAndKeptAfterAFailure)
{
    QTemporaryDir folder;
    for (int i = 0; i < 100; ++i) {
        const QString path = folder.filePath(QStringLiteral("page%1.tif").arg(i));
        Write(path, Pattern(4096, char(i)));
        FileSystem::NoteWrittenFile(path);
        if (i % 10 == 0)
            QFile::remove(path);
    }
    const QString blocker = folder.filePath(QStringLiteral("plain"));
    Write(blocker, "a file where a folder is named");
    const QString blocked = blocker + QStringLiteral("/inner.tif");
    FileSystem::NoteWrittenFile(blocked);

    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            FileSystem::SyncWrittenFiles();
            ADD_FAILURE() << "the blocked path was synced";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.ErrorCode(), ENOTDIR);
            EXPECT_EQ(e.Path(), blocked);
        }
    }
    ASSERT_TRUE(QFile::remove(blocker));
    ASSERT_TRUE(QDir().mkpath(blocker));
    Write(blocked, "now in its folder");
    EXPECT_NO_THROW(FileSystem::SyncWrittenFiles());
    EXPECT_NO_THROW(FileSystem::SyncWrittenFiles());
}

// The name of a new file beside a target tells the target, and no name of another shape does: what a write
// cut short left is known by its name alone.
TEST(SafeFileWriteTest, NewFilesBesideAreKnownByTheirNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& target : {u"48.tif"_s, u"settings.ini"_s, u"a.b.c"_s, u"Grüße"_s, u"plain"_s}) {
        const QString made = FileSystem::NewFileBeside(dir.path() + u'/' + target);
        EXPECT_EQ(FileSystem::GetDrivePath(made), dir.path() + u'/');
        EXPECT_EQ(FileSystem::TargetOfFileBeside(FileSystem::GetFileName(made)), target) << made.toStdString();
    }
    EXPECT_EQ(FileSystem::TargetOfFileBeside(u".48.tif.1ieb6g6qy9e4d"_s), u"48.tif"_s);
    EXPECT_EQ(FileSystem::TargetOfFileBeside(u".48.tif.3w5e11264sgsf"_s), u"48.tif"_s);
    for (const char* name : {"48.tif.abc", ".48.tif.", ".48.tif.ABC", ".48.tif.0abc", ".48.tif.a-b", ".48.tif.+1",
                             ".48.tif.3w5e11264sgsg", "..abc", ".abc", ".", ""})
        EXPECT_EQ(FileSystem::TargetOfFileBeside(QString::fromLatin1(name)), QString()) << name;
}
