#include "Platform/Ipc/SingleInstance.h"

#include "Support/TempHomeTest.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>

namespace
{
const QString Endpoint = QStringLiteral("Test.Instance");

class SingleInstanceTest : public TempHomeTest
{
protected:
    // Starts a later start of the program with the arguments, holding the folder when one is given, in the
    // runtime folder given (empty: this process's).
    static void StartLater(QProcess& process, int timeoutMs, const QStringList& arguments, const QString& folder = {},
                           const QString& runtime = {})
    {
        process.setProgram(QStringLiteral(PELLARY_INSTANCE_TEST_PEER));
        process.setArguments(QStringList{Endpoint, QString::number(timeoutMs), folder} + arguments);
        if (!runtime.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
            process.setProcessEnvironment(environment);
        }
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start();
        ASSERT_TRUE(process.waitForStarted());
    }

    // Runs the event loop until the later start has ended; the bound only keeps a broken test from hanging.
    static void RunUntilFinished(QProcess& process)
    {
        const QDeadlineTimer bound(std::chrono::minutes(1));
        while (process.state() != QProcess::NotRunning && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_EQ(process.state(), QProcess::NotRunning);
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
    }
};
} // namespace

// A later start hands its arguments, whole, to the running instance and ends.
TEST_F(SingleInstanceTest, LaterStartHandsItsArgumentsOver)
{
    CSingleInstance instance(Endpoint);
    QList<QStringList> received;
    ASSERT_TRUE(instance.Acquire([&](const QStringList& arguments) { received.append(arguments); }));
    const QStringList arguments{QStringLiteral("--BatchTypes"), QStringLiteral("/a b/types.xml"),
                                QStringLiteral("Größe"), QString()};
    for (const QStringList& handed : {arguments, QStringList()}) {
        QProcess later;
        StartLater(later, 60000, handed);
        RunUntilFinished(later);
        EXPECT_EQ(later.exitCode(), 0);
    }
    EXPECT_EQ(received, (QList<QStringList>{arguments, QStringList()}));
}

// With nobody serving, the later start becomes the instance itself; a second guard in one process is
// refused until the first is gone.
TEST_F(SingleInstanceTest, FreeEndpointIsTakenByTheNextStart)
{
    QProcess alone;
    StartLater(alone, 60000, {});
    RunUntilFinished(alone);
    EXPECT_EQ(alone.exitCode(), 10);

    std::optional<CSingleInstance> first(std::in_place, Endpoint);
    ASSERT_TRUE(first->Acquire({}));
    CSingleInstance second(Endpoint);
    EXPECT_FALSE(second.Acquire({}));
    first.reset();
    CSingleInstance third(Endpoint);
    EXPECT_TRUE(third.Acquire({}));
}

// An instance that does not answer (busy, or still starting) is left alone: the later start gives up.
TEST_F(SingleInstanceTest, BusyInstanceIsNotReached)
{
    CSingleInstance instance(Endpoint);
    bool activated = false;
    ASSERT_TRUE(instance.Acquire([&](const QStringList&) { activated = true; }));
    QProcess later;
    StartLater(later, 300, {QStringLiteral("x")});
    // No event loop runs here, as in an instance that is busy.
    ASSERT_TRUE(later.waitForFinished(60000));
    EXPECT_EQ(later.exitCode(), 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(activated);
}

// A later start whose runtime folder is another (as a start by the session bus may be) does not find the running
// instance's endpoint, but finds the instance through the folder they share: it hands its arguments over and
// ends. Once the instance is gone, such a start is the instance itself.
TEST_F(SingleInstanceTest, ALaterStartFromAnotherRuntimeFolderFindsTheInstanceThroughTheFolder)
{
    const QString folder = Path(QStringLiteral("data"));
    const QString elsewhere = Path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        CSingleInstance instance(Endpoint);
        QList<QStringList> received;
        ASSERT_TRUE(instance.Acquire([&](const QStringList& arguments) { received.append(arguments); }, folder));
        QProcess later;
        StartLater(later, 60000, {QStringLiteral("x")}, folder, elsewhere);
        RunUntilFinished(later);
        EXPECT_EQ(later.exitCode(), 0);
        EXPECT_EQ(received, QList<QStringList>{{QStringLiteral("x")}});
    }
    QProcess alone;
    StartLater(alone, 60000, {}, folder, elsewhere);
    RunUntilFinished(alone);
    EXPECT_EQ(alone.exitCode(), 10);
}
