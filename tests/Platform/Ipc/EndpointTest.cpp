/*
 * Tests where endpoints live on disk and which folders and names are accepted. GetEndpointFolder
 * makes or accepts the private folder and GetEndpointPath adds a name to it, with the TempHomeTest
 * fixture supplying the surrounding folders. A refusal arrives as a check exception, whose
 * identifier CheckIdOf turns into a string to compare. One test changes process-wide environment
 * variables and puts them back before it judges the result.
 */
#include "IpcTestSupport.h"

#include "Platform/Ipc/Endpoint.h"

#include "Platform/Objects/Exceptions.h"
#include "Support/TempHomeTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace TarnNet;

namespace
{
using IpcTest::CheckIdOf;

// lstat judges a symbolic link by itself and not by its target. The mask keeps the setuid, setgid
// and sticky bits, so a folder carrying one of them does not compare equal to 0700. If lstat
// fails, the expectation fails and the zeroed struct yields 0.
mode_t ModeOf(const QString& path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 07777;
}

class EndpointTest : public TempHomeTest
{
protected:
    QString Runtime() const { return Path(QStringLiteral("runtime")); }
    QString Folder() const { return Path(QStringLiteral("runtime/pellary")); }
};
} // namespace

TEST_F(EndpointTest, TheFolderIsMadePrivateUnderTheRuntimeFolder)
{
    EXPECT_EQ(GetEndpointFolder(), Folder());
    EXPECT_EQ(ModeOf(Folder()), mode_t(0700));
    EXPECT_EQ(GetEndpointPath(QStringLiteral("Quorv.PellaryBR.QV2.anna")),
              Folder() + QStringLiteral("/Quorv.PellaryBR.QV2.anna"));
    // A folder of ours that is closed to others is taken as it is.
    ASSERT_TRUE(QFile::setPermissions(Folder(), QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_EQ(GetEndpointFolder(), Folder());
}

TEST_F(EndpointTest, AnUnsafeFolderIsRefused)
{
    const struct
    {
        const char* name;
        std::function<void(const QString& folder)> make;
    } cases[] = {
        {"open to the group",
         [](const QString& f) {
             QDir().mkdir(f);
             ::chmod(QFile::encodeName(f).constData(), 0750);
         }},
        {"open to everybody",
         [](const QString& f) {
             QDir().mkdir(f);
             ::chmod(QFile::encodeName(f).constData(), 0707);
         }},
        {"a link to a private folder",
         [this](const QString& f) {
             // The target is ours with mode 0700, so the link itself is the only reason left to
             // refuse the folder.
             const QString real = Path(QStringLiteral("elsewhere"));
             QDir().mkdir(real);
             ::chmod(QFile::encodeName(real).constData(), 0700);
             QFile::link(real, f);
         }},
        {"a file",
         [](const QString& f) {
             QFile file(f);
             file.open(QIODevice::WriteOnly);
         }},
        {"another user's folder",
         [](const QString& f) {
             QDir().mkdir(f);
             ::chmod(QFile::encodeName(f).constData(), 0700);
             if (::geteuid() == 0) {
                 EXPECT_EQ(::chown(QFile::encodeName(f).constData(), 65534, 65534), 0);
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (QString::fromLatin1(c.name).contains(QLatin1String("another user")) && ::geteuid() != 0)
            continue; // only root can give a folder away
        // Clears what the previous case left, because mkdir and link fail on an existing path.
        // removeRecursively takes away a folder, but a plain file or the link itself is left for
        // QFile::remove.
        QDir(Folder()).removeRecursively();
        QFile::remove(Folder());
        c.make(Folder());
        QStringList parameters;
        EXPECT_EQ(CheckIdOf([] { GetEndpointPath(QStringLiteral("Quorv.PellaryBR.QV2.anna")); }, &parameters),
                  QStringLiteral("ERR_IPC_FOLDER_UNSAFE"));
        EXPECT_EQ(parameters, QStringList{Folder()});
    }
}

TEST_F(EndpointTest, WithoutARuntimeFolderAPrivateFolderOfTheUserIsMadeInTheTemporaryFolder)
{
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    const QString temp = Path(QStringLiteral("tmp"));
    QDir().mkdir(temp);
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    // The effective user id tells users apart in a shared temporary folder: uid 1000 gives
    // tmp/pellary-1000.
    const QString expected = temp + QStringLiteral("/pellary-%1").arg(::geteuid());
    const QString folder = GetEndpointFolder();
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    // A null value means TMPDIR was not set; qputenv would leave it set but empty.
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);

    EXPECT_EQ(folder, expected);
    EXPECT_EQ(ModeOf(expected), mode_t(0700));
}

TEST_F(EndpointTest, NamesThatAreNoPlainFileNameAreRefused)
{
    // A slash or ".." can lead out of the folder or into a subfolder, and the embedded null would
    // end a C string after "a". On Linux sun_path holds 108 bytes, so 120 characters are too many
    // even before the folder is added.
    const QString names[] = {
        QString(),
        QStringLiteral(".hidden"),
        QStringLiteral(".."),
        QStringLiteral("../escape"),
        QStringLiteral("a/b"),
        QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
        QString(120, QLatin1Char('n')), // longer than a socket path may be
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(CheckIdOf([&] { GetEndpointPath(name); }), QStringLiteral("ERR_IPC_ENDPOINT_NAME"));
    }
}
