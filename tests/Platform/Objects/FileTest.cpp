/*
 * Runs the same file operations against a disk file and a memory file, and pins how opening,
 * truncation, share locks and failures behave. Bytes are read back through a helper that trims its
 * buffer to the count Read returned, so a short read shows as a shorter array. Failures pass
 * through a second helper that turns a thrown exception into a value whose code, path and text can
 * be compared.
 */
#include "Platform/Objects/File.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/MemoryFile.h"
#include "Support/TempHomeTest.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <functional>
#include <memory>

namespace
{
// Here count is an upper limit: the buffer starts with count zero bytes and is cut to what Read
// reports, so asking for 100 bytes of a 4-byte file gives 4.
QByteArray ReadAll(CFile& file, int64_t count)
{
    QByteArray bytes(count, '\0');
    bytes.resize(file.Read(bytes.data(), count));
    return bytes;
}

// Returns a copy of the exception, so the caller can examine it after the handler has ended. If
// nothing is thrown, the test is marked as failed but goes on with an exception of code -1.
// Exceptions of other types pass through.
template <class F>
CFileException CatchFileException(F operation)
{
    try {
        operation();
    } catch (const CFileException& e) {
        return e;
    }
    ADD_FAILURE() << "no CFileException";
    return CFileException(-1, {}, {});
}
} // namespace

class FileTest : public TempHomeTest
{
protected:
    // The same operations must behave alike on disk and in memory.
    std::vector<std::pair<const char*, std::function<std::unique_ptr<CFile>()>>> Kinds()
    {
        // The entries are factories, so a file is created only when its turn comes in the loop.
        // The disk one captures the fixture for Path and must not outlive it.
        return {
            {"disk",
             [this] { return std::make_unique<CFile>(Path("f.bin"), CFile::OpenReadWrite | CFile::OpenCreate); }},
            {"memory", [] { return std::make_unique<CMemoryFile>(); }},
        };
    }
};

TEST_F(FileTest, ReadWriteSeekAndLengthBehaveAlikeOnDiskAndInMemory)
{
    for (auto& [kind, make] : Kinds()) {
        SCOPED_TRACE(kind);
        std::unique_ptr<CFile> file = make();
        file->Write("hello world", 11);
        EXPECT_EQ(file->GetLength(), 11);
        EXPECT_EQ(file->GetPosition(), 11);

        file->SeekToBegin();
        EXPECT_EQ(ReadAll(*file, 5), "hello");
        EXPECT_EQ(file->Seek(-3, CFile::SeekEnd), 8);
        // A read across the end returns what is there: the short count is the report.
        EXPECT_EQ(ReadAll(*file, 10), "rld");
        EXPECT_EQ(ReadAll(*file, 10), "");

        // Writing after a seek past the end leaves zeros in the gap.
        file->Seek(13, CFile::SeekBegin);
        file->Write("!", 1);
        EXPECT_EQ(file->GetLength(), 14);
        file->SeekToBegin();
        // The explicit length is needed because the literal holds zeros: without it the expected
        // array would end after "hello world". Bytes 11 and 12 are the gap and 13 is the mark,
        // which makes 14.
        EXPECT_EQ(ReadAll(*file, 100), QByteArray("hello world\0\0!", 14));

        file->SetLength(4);
        file->SeekToBegin();
        EXPECT_EQ(ReadAll(*file, 100), "hell");

        char c;
        file->SeekToEnd();
        // Unlike Read, ReadExact treats a short count as a failure. Its code 0 sets this apart
        // from failures that carry an errno.
        const CFileException e = CatchFileException([&] { file->ReadExact(&c, 1); });
        EXPECT_EQ(e.ErrorCode(), 0);
        EXPECT_THROW(file->Seek(-1, CFile::SeekBegin), CFileException);
        file->Close();
        EXPECT_FALSE(file->IsOpen());
    }
}

TEST_F(FileTest, OpenFailuresCarryErrnoAndPath)
{
    // The folder has to exist, or the last case would report ENOENT instead of EISDIR.
    ASSERT_TRUE(QDir().mkpath(Path("folder")));
    const struct
    {
        const char* path;
        unsigned flags;
        int error;
    } cases[] = {
        {"missing.bin", CFile::OpenRead, ENOENT},
        {"no/such/folder/new.bin", CFile::OpenWrite | CFile::OpenCreate, ENOENT},
        {"folder", CFile::OpenRead, EISDIR},
    };
    for (const auto& c : cases) {
        const QString path = Path(QString::fromUtf8(c.path));
        const CFileException e = CatchFileException([&] { CFile file(path, c.flags); });
        EXPECT_EQ(e.ErrorCode(), c.error) << c.path;
        EXPECT_EQ(e.Path(), path);
        EXPECT_FALSE(e.Text().isEmpty());
        EXPECT_TRUE(e.GetMessage().contains(path));
    }
}

TEST_F(FileTest, CreateTruncatesUnlessAskedToKeepTheContent)
{
    const QString path = Path("keep.bin");
    {
        CFile file(path, CFile::OpenWrite | CFile::OpenCreate);
        file.Write("abcdef", 6);
        file.Close();
    }
    {
        CFile file(path, CFile::OpenReadWrite | CFile::OpenCreate | CFile::OpenNoTruncate);
        EXPECT_EQ(file.GetLength(), 6);
        file.SeekToEnd();
        // There is no Close in this block: leaving the scope must be enough for the next opening
        // to see the seventh byte.
        file.Write("g", 1);
    }
    {
        CFile file(path, CFile::OpenRead);
        EXPECT_EQ(ReadAll(file, 100), "abcdefg");
    }
    CFile file(path, CFile::OpenWrite | CFile::OpenCreate);
    EXPECT_EQ(file.GetLength(), 0);
}

TEST_F(FileTest, ShareLocksRefuseOtherLockersUntilClosed)
{
    const QString path = Path("locked.bin");
    CFile owner(path, CFile::OpenWrite | CFile::OpenCreate | CFile::ShareExclusive);
    // The exclusive lock refuses both kinds of locker at once with an error; the second opening
    // does not wait for the owner.
    for (unsigned share : {unsigned(CFile::ShareDenyWrite), unsigned(CFile::ShareExclusive)}) {
        const CFileException e = CatchFileException([&] { CFile other(path, CFile::OpenRead | share); });
        EXPECT_EQ(e.ErrorCode(), EWOULDBLOCK);
        EXPECT_EQ(e.Path(), path);
    }
    // Opening without asking for a lock is not refused.
    EXPECT_NO_THROW({ CFile reader(path, CFile::OpenRead); });
    // The owner object is still in scope, so it is Close, not the destructor, that must give up
    // the lock.
    owner.Close();
    EXPECT_NO_THROW({ CFile reader(path, CFile::OpenRead | CFile::ShareDenyWrite); });
}

TEST_F(FileTest, MemoryFileStartsWithItsDataAndKeepsItAfterClose)
{
    CMemoryFile file(QByteArray("abc"), QStringLiteral("memory name"));
    EXPECT_EQ(file.GetPosition(), 0);
    EXPECT_EQ(file.GetPath(), QStringLiteral("memory name"));
    file.Seek(1, CFile::SeekBegin);
    // Writing from position 1 replaces "bc" and grows the data by one byte, from 3 to 4.
    file.Write("XYZ", 3);
    file.Close();
    EXPECT_EQ(file.GetData(), "aXYZ");
}
