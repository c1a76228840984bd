/*
 * Redirects HOME and the XDG folders through environment variables, once for the process or afresh
 * for each test. Each route goes through PointXdgAt, which makes the folders, sets the variables
 * and then drops the cached settings, so that later reads come from the new home. TearDown deletes
 * the test's folder but leaves the variables as they are until the next redirect.
 */
#include "Support/TempHomeTest.h"

#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/SetupBase.h"
#include "Services/Settings/SharedDefs.h"

#include <QDir>
#include <QFile>

namespace
{
void PointXdgAt(const QString& root)
{
    const struct
    {
        const char* variable;
        const char* folder;
    } folders[] = {{"HOME", "home"},
                   {"XDG_CONFIG_HOME", "config"},
                   {"XDG_CONFIG_DIRS", "config-system"},
                   {"XDG_DATA_HOME", "data"},
                   {"XDG_STATE_HOME", "state"},
                   {"XDG_CACHE_HOME", "cache"},
                   {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto& f : folders) {
        const QString path = root + QLatin1Char('/') + QLatin1String(f.folder);
        QDir().mkpath(path);
        // The XDG specification demands owner-only access for XDG_RUNTIME_DIR; the other folders
        // simply get the same.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(f.variable, QFile::encodeName(path));
    }
    // What the process's cached settings hold came from the home before.
    ForgetCachedSettings();
}
} // namespace

void SetUpProcessTempHome()
{
    // Static, so that the folder lasts until the process exits and not just until this call
    // returns.
    static QTemporaryDir processHome;
    PointXdgAt(processHome.path());
    // As the program entry does, so that settings and application folders lie where the program puts them.
    FileSystem::SetRelativeApplicationPath(RelativeApplicationPath);
}

void PointProcessHomeAt(const QString& root)
{
    PointXdgAt(root);
}

void TempHomeTest::SetUp()
{
    m_home = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_home->isValid());
    PointXdgAt(m_home->path());
}

void TempHomeTest::TearDown()
{
    m_home.reset();
}

QString TempHomeTest::Root() const
{
    return m_home->path();
}

QString TempHomeTest::Path(const QString& relative) const
{
    return m_home->filePath(relative);
}
