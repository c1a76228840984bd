#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/SetupBase.h"
#include "Support/TempHomeTest.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace
{
class CTextSetup : public CSetupBase
{
public:
    using CSetupBase::CSetupBase;
    CUnicodeString GetDefaultString() const override { return QStringLiteral("the default"); }
};

mode_t Mode(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << qPrintable(path);
    return info.st_mode & 0777;
}
} // namespace

class SetupBaseTest : public TempHomeTest
{
protected:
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
    EXPECT_NO_THROW(setup.Remove());
    EXPECT_FALSE(QFile::exists(ExpectedFile()));
}

TEST_F(SetupBaseTest, TextsAndListsRoundTripInTheirSections)
{
    const CTextSetup shell(QStringLiteral("Shell"), QStringLiteral("Value"));
    const CTextSetup frames(QStringLiteral("Shell/Frames"), QStringLiteral("Value"));
    const QString texts[] = {"", "plain", "a,b", "a, b", "@Invalid()", "@x", "back\\slash", "line\nbreak",
                             " spaced ", "\"quoted\"", QString::fromUtf8("Grüße \xF0\x9D\x84\x9E")};
    for (const QString& text : texts) {
        shell.SetString(text);
        frames.SetString(text + u'!');
        EXPECT_TRUE(shell.Exists());
        EXPECT_EQ(shell.GetString(), text);
        EXPECT_EQ(frames.GetString(), text + u'!');
    }

    const CSetupBase list(QStringLiteral("Shell/Projects_List"), QStringLiteral("ProjectStrs"));
    const QStringList lists[] = {{}, {""}, {"x"}, {"", ""}, {"a, b", "@c", "d\\e"}};
    for (const QStringList& value : lists) {
        list.SetStringList(value);
        QStringList read = {"stale"};
        ASSERT_TRUE(list.ReadStringList(read));
        EXPECT_EQ(read, value) << qPrintable(value.join(u'|'));
    }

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
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path("blocked")));
    const CSetupBase setup(QStringLiteral("Shell"), QStringLiteral("Value"));
    EXPECT_THROW(setup.SetString(QStringLiteral("x")), CFileException);
    EXPECT_FALSE(setup.Exists());
}
