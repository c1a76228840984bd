/*
 * Exercises settings stored as text and lists in an INI file below the configuration folder. A
 * setup object holds just a section and an entry name, and reads and writes go through to the
 * file, so two objects or a changed XDG_CONFIG_HOME show their effect at once. The tests go from
 * absent values through round trips and file permissions to failed writes, after which the earlier
 * content must still be there.
 */
#include "Platform/Objects/SetupBase.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Support/SmallFileSystem.h"
#include "Support/TempHomeTest.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace
{
// Supplies a recognisable default, so that a test can tell GetString falling back to it from
// ReadString, which reports false and leaves its argument alone.
class CTextSetup : public CSetupBase
{
public:
    using CSetupBase::CSetupBase;
    CUnicodeString GetDefaultString() const override { return QStringLiteral("the default"); }
};

mode_t Mode(const QString& path)
{
    struct stat info
    {
    };
    // A failed stat is reported with the path, and the zeroed info then gives mode 0, which
    // matches none of the expected modes.
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << qPrintable(path);
    return info.st_mode & 0777;
}
} // namespace

class SetupBaseTest : public TempHomeTest
{
protected:
    // The tests that call this rely on the fixture pointing the configuration folder at "config"
    // below its temporary root.
    QString ExpectedFile() const { return Path("config/Quorv/PellaryQV/2.0/settings.ini"); }
};

TEST_F(SetupBaseTest, AbsentValuesGiveTheDefaultAndCreateNothing)
{
    const CTextSetup setup(QStringLiteral("Shell"), QStringLiteral("LogServer"));
    CUnicodeString text = QStringLiteral("untouched");
    EXPECT_FALSE(setup.ReadString(text));
    EXPECT_EQ(text, QStringLiteral("untouched"));
    EXPECT_EQ(setup.GetString(), QStringLiteral("the default"));
    EXPECT_FALSE(setup.Exists());
    QStringList list = {"untouched"};
    EXPECT_FALSE(setup.ReadStringList(list));
    EXPECT_EQ(list, QStringList{"untouched"});
    // Removing an entry that was never written is no error, and like the reads above it must not
    // bring the settings file into being.
    EXPECT_NO_THROW(setup.Remove());
    EXPECT_FALSE(QFile::exists(ExpectedFile()));
}

TEST_F(SetupBaseTest, TextsAndListsRoundTripInTheirSections)
{
    const CTextSetup shell(QStringLiteral("Shell"), QStringLiteral("Value"));
    const CTextSetup frames(QStringLiteral("Shell/Frames"), QStringLiteral("Value"));
    // Apart from the empty and the plain one, these hold characters that an INI reader or writer
    // could take for syntax: commas, a leading @, backslashes, line breaks, outer spaces and
    // quotes. The last adds non-ASCII letters and a character that takes two UTF-16 units.
    const QString texts[] = {"",
                             "plain",
                             "a,b",
                             "a, b",
                             "@Invalid()",
                             "@x",
                             "back\\slash",
                             "line\nbreak",
                             " spaced ",
                             "\"quoted\"",
                             QString::fromUtf8("Grüße \xF0\x9D\x84\x9E")};
    for (const QString& text : texts) {
        shell.SetString(text);
        // The same entry name in a nested section gets a different text, so a mix-up of "Shell"
        // and "Shell/Frames" would show in the reads below.
        frames.SetString(text + u'!');
        EXPECT_TRUE(shell.Exists());
        EXPECT_EQ(shell.GetString(), text);
        EXPECT_EQ(frames.GetString(), text + u'!');
    }

    const CSetupBase list(QStringLiteral("Shell/Projects_List"), QStringLiteral("ProjectStrs"));
    // An empty list, a list of one empty text and a list of two must stay distinct, and a comma
    // inside an item must not split it.
    const QStringList lists[] = {{}, {""}, {"x"}, {"", ""}, {"a, b", "@c", "d\\e"}};
    for (const QStringList& value : lists) {
        list.SetStringList(value);
        // The old item must be replaced, not appended to; it also shows that reading an empty list
        // really clears the target.
        QStringList read = {"stale"};
        ASSERT_TRUE(list.ReadStringList(read));
        EXPECT_EQ(read, value) << qPrintable(value.join(u'|'));
    }

    // Removal takes the one entry: the nested section "Shell/Frames" keeps its own value of the
    // same name.
    shell.Remove();
    EXPECT_FALSE(shell.Exists());
    EXPECT_EQ(shell.GetString(), QStringLiteral("the default"));
    EXPECT_TRUE(frames.Exists());
}

TEST_F(SetupBaseTest, SettingsFileIsPrivateAndFollowsTheConfigurationFolder)
{
    const CSetupBase setup(QStringLiteral("Shell"), QStringLiteral("ServersAuth"));
    setup.SetString(QStringLiteral("secret"));
    EXPECT_EQ(CSetupBase::GetSettingsFilePath(), ExpectedFile());
    ASSERT_TRUE(QFile::exists(ExpectedFile()));
    EXPECT_EQ(Mode(ExpectedFile()), 0600u);
    EXPECT_EQ(Mode(Path("config/Quorv/PellaryQV/2.0")), 0700u);
    // A second write keeps the mode.
    setup.SetString(QStringLiteral("other"));
    EXPECT_EQ(Mode(ExpectedFile()), 0600u);

    // The variable is read at every access.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path("elsewhere")));
    // The same object now looks in a folder that has no settings file yet, so the value written
    // before is not found.
    EXPECT_FALSE(setup.Exists());
    setup.SetString(QStringLiteral("elsewhere"));
    EXPECT_TRUE(QFile::exists(Path("elsewhere/Quorv/PellaryQV/2.0/settings.ini")));

    // Unset (or relative), it falls back to ~/.config.
    for (const char* value : {"", "relative/config"}) {
        qputenv("XDG_CONFIG_HOME", value);
        EXPECT_EQ(CSetupBase::GetSettingsFilePath(), Path("home/.config/Quorv/PellaryQV/2.0/settings.ini")) << value;
    }
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(CSetupBase::GetSettingsFilePath(), Path("home/.config/Quorv/PellaryQV/2.0/settings.ini"));
}

TEST_F(SetupBaseTest, AWriteThatCannotReachTheFileThrows)
{
    // A file where the configuration folder should be.
    QFile blocker(Path("blocked"));
    // Opening for writing creates the empty file, below which no folder can then be made.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path("blocked")));
    const CSetupBase setup(QStringLiteral("Shell"), QStringLiteral("Value"));
    EXPECT_THROW(setup.SetString(QStringLiteral("x")), CFileException);
    // Asking for a value in the unreachable location answers false and does not throw.
    EXPECT_FALSE(setup.Exists());
}

// A change on a nearly full disk fails with the reason and leaves the settings file as it was.
TEST_F(SetupBaseTest, AFullDiskLeavesTheSettingsAsTheyWere)
{
    const struct
    {
        const char* label;
        qsizetype valueSize;
        int64_t freeBytes;
    } cases[] = {
        {"small value, disk full", 10, 0},
        {"large value, some room", 200000, 8192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The small file system, 1 MiB in size, is placed at the configuration folder so that the
        // settings file lands on it. Each row gets a new one.
        CSmallFileSystem fs(1 << 20, Path("config"));
        SKIP_WITHOUT_SMALL_FILE_SYSTEM(fs);
        const CTextSetup kept(QStringLiteral("Shell"), QStringLiteral("Kept"));
        // Written while there is still room, so that the folder and a settings file exist before
        // the disk fills up.
        kept.SetString(QStringLiteral("operator's value"));
        QFile file(ExpectedFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        const QString folder = FileSystem::GetDrivePath(ExpectedFile());
        // Hidden entries are listed too, so a temporary file left beside the settings by the
        // failed write would show in the comparison below.
        const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        fs.FillLeaving(c.freeBytes);
        const CTextSetup changed(QStringLiteral("Shell"), QStringLiteral("Changed"));
        try {
            // Setting one entry fails as a whole: 200000 characters cannot fit into 8192 free
            // bytes, and with 0 bytes free even 10 are too many.
            changed.SetString(QString(c.valueSize, u'v'));
            ADD_FAILURE() << "the change was written on a full disk";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.ErrorCode(), ENOSPC);
            // The error must name the settings file itself, not some helper file used on the way.
            EXPECT_EQ(e.Path(), ExpectedFile());
            EXPECT_EQ(e.Text(), QStringLiteral("No space left on device"));
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
        file.close();
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
        EXPECT_EQ(Mode(ExpectedFile()), 0600u);

        fs.Free();
        // The object whose write failed can be used again once there is room, and the value
        // written before the failure is still beside the new one.
        changed.SetString(QStringLiteral("now"));
        EXPECT_EQ(changed.GetString(), QStringLiteral("now"));
        EXPECT_EQ(kept.GetString(), QStringLiteral("operator's value"));
    }
}
