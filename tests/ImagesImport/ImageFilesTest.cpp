/*
 * Runs the functions that pick a folder's image files for import against real files in a temporary
 * home: which masks are offered, which files they list, which are then dropped as unreadable or
 * too recently modified, and how the rest are ordered. The fixture gives each test its own source
 * folder, which its helpers fill with genuine images or plain bytes. The functions under test
 * change the caller's array, so the file names left in it, in their order, are the result.
 */
#include "ImagesImport/ImageFiles.h"

#include "Platform/Image/ImageClasses.h"
#include "Workspace/PageAnalysisTestSupport.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace PageAnalysisTest;
using namespace Qt::StringLiterals;

namespace
{
// Drops the folder but keeps order and repeats, so one comparison catches a wrong order or a file
// listed twice.
QStringList Names(const CArray<CUnicodeString>& paths)
{
    QStringList names;
    for (const CUnicodeString& path : paths)
        names << QFileInfo(path).fileName();
    return names;
}

class ImageFilesTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        Image::RegisterImageClasses();
        folder = Path(u"in"_s);
        // Neither QFile nor symlink creates a missing parent folder, so it has to exist before a
        // test writes its files.
        QDir().mkpath(folder);
    }

    QString Image(const QString& name)
    {
        CPixPtr page = WhitePage(100, 100);
        const QString path = folder + u'/' + name;
        WriteImageFile(path, {page.get()});
        return path;
    }
    // The default bytes are no image, so a name such as 2.tif passes a mask while its content
    // cannot be read as one; empty bytes give a file of length zero.
    QString Text(const QString& name, const QByteArray& bytes = "no image")
    {
        const QString path = folder + u'/' + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    QString folder;
};

TEST_F(ImageFilesTest, MasksOfferEveryReadableFormatOnce)
{
    CArray<CUnicodeString> masks;
    GetReadableFileMasks(masks);
    QStringList list(masks.begin(), masks.end());
    for (const QString& mask : {u"*.tif"_s, u"*.tiff"_s, u"*.jpg"_s, u"*.png"_s, u"*.bmp"_s, u"*.pcx"_s})
        EXPECT_TRUE(list.contains(mask)) << mask.toStdString();
    // removeDuplicates returns how many entries it removed, so 0 means that no mask came twice.
    EXPECT_EQ(list.removeDuplicates(), 0);
    EXPECT_FALSE(list.contains(u"*.pdf"_s)) << "written, never read";

    CArray<CUnicodeString> again;
    GetReadableFileMasks(again);
    EXPECT_TRUE(again.IsEqual(masks));
}

TEST_F(ImageFilesTest, ListsMatchingRegularFilesOnceInMaskOrder)
{
    Image(u"b.tif"_s);
    Image(u"A.TIF"_s);
    Image(u"c.jpg"_s);
    Text(u"notes.txt"_s);
    QDir().mkpath(folder + u"/folder.tif"_s);
    ASSERT_EQ(::symlink(QFile::encodeName(folder + u"/b.tif"_s).constData(),
                        QFile::encodeName(folder + u"/link.tif"_s).constData()),
              0);
    // Opening a pipe for reading blocks until something writes to it, so one that got listed could
    // hang the import.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + u"/pipe.tif"_s).constData(), 0600), 0);

    CArray<CUnicodeString> files;
    files.Add(u"left over"_s);
    // The entry left over must go, as the call replaces the array's content. Both TIFF files also
    // match the third mask yet come once, and c.jpg leads because its mask does.
    ListImageFiles(files, folder, {u"*.jpg"_s, u"*.tif"_s, u"*.ti?"_s});

    EXPECT_EQ(Names(files), (QStringList{u"c.jpg"_s, u"A.TIF"_s, u"b.tif"_s}));
    EXPECT_EQ(files[0], folder + u"/c.jpg"_s);

    ListImageFiles(files, Path(u"missing"_s), {u"*.tif"_s});
    EXPECT_TRUE(files.IsEmpty());
    ListImageFiles(files, folder, {});
    EXPECT_TRUE(files.IsEmpty());
}

TEST_F(ImageFilesTest, UnreadableFilesAreDroppedBeforeTheImport)
{
    CArray<CUnicodeString> files;
    files.Add(Image(u"1.tif"_s));
    // The name fits, but the content is no image.
    files.Add(Text(u"2.tif"_s));
    files.Add(Image(u"3.png"_s));
    files.Add(folder + u"/gone.tif"_s);
    files.Add(Text(u"empty.tif"_s, {}));
    files.Add(Image(u"4.tif"_s));
    // The link is dropped although its target, 1.tif, is a readable image that stays.
    const QString link = folder + u"/link.tif"_s;
    ASSERT_EQ(::symlink(QFile::encodeName(files[0]).constData(), QFile::encodeName(link).constData()), 0);
    files.Add(link);

    RemoveUnreadableFiles(files);

    EXPECT_EQ(Names(files), (QStringList{u"1.tif"_s, u"3.png"_s, u"4.tif"_s}));
}

TEST_F(ImageFilesTest, FilesWithoutReadPermissionAreDropped)
{
    // Permission bits do not stop root from reading, so the file would stay in the list.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    CArray<CUnicodeString> files;
    files.Add(Image(u"1.tif"_s));
    ASSERT_TRUE(QFile::setPermissions(files[0], QFileDevice::WriteOwner));
    RemoveUnreadableFiles(files);
    EXPECT_TRUE(files.IsEmpty());
}

TEST_F(ImageFilesTest, FilesModifiedInTheLastMomentsWaitForTheNextPass)
{
    // The time is passed in rather than read from the clock, so the limit can be tested to the
    // millisecond.
    const QDateTime now = QDateTime::fromString(u"2026-03-02T10:00:00.000Z"_s, Qt::ISODateWithMs);
    const struct
    {
        const char* name;
        // Milliseconds between the file's modification and now.
        qint64 age;
        bool taken;
    } cases[] = {
        {"written an hour ago", 3600 * 1000, true},
        {"left alone exactly as long as asked", kHotFolderSettleMilliseconds, true},
        {"a millisecond short of it", kHotFolderSettleMilliseconds - 1, false},
        {"written this moment", 0, false},
        {"stamped in the future", -5000, false},
    };
    CArray<CUnicodeString> files;
    QStringList taken;
    for (const auto& c : cases) {
        const QString path = Image(QString::fromUtf8(c.name) + u".tif"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The time is set after the image is written, as writing would renew it. An age of -5000
        // puts it five seconds after now.
        ASSERT_TRUE(file.setFileTime(now.addMSecs(-c.age), QFileDevice::FileModificationTime)) << c.name;
        files.Add(path);
        if (c.taken)
            taken << QFileInfo(path).fileName();
    }

    RemoveFilesStillBeingWritten(files, now);

    EXPECT_EQ(Names(files), taken);
}

TEST_F(ImageFilesTest, ImportOrderIsTheNaturalOrderOfTheNames)
{
    CArray<CUnicodeString> files;
    for (const QString& name : {u"scan10.tif"_s, u"scan2.tif"_s, u"Scan1.tif"_s, u"scan02b.tif"_s, u"page.tif"_s})
        files.Add(folder + u'/' + name);

    // The files are never created, so the names alone decide. Digits count as numbers: 2 and 02
    // are equal, then the dot sorts before b, and 10 comes last.
    SortImageFiles(files);

    EXPECT_EQ(Names(files),
              (QStringList{u"page.tif"_s, u"Scan1.tif"_s, u"scan2.tif"_s, u"scan02b.tif"_s, u"scan10.tif"_s}));
}
} // namespace
