#include "Platform/Ipc/SingleInstance.h"

#include "Support/TempHomeTest.h"
#include "Support/TestChildren.h"
#include "Support/WithoutPermissionOverride.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
const QString Endpoint = QStringLiteral("Test.Instance");

class SingleInstanceTest : public TempHomeTest
{
protected:
    // Starts a start of the program with the arguments, holding the folder when one is given, in the runtime
    // folder given (empty: this process's); when it becomes the instance, it serves that many later starts before
    // it ends. A start that is held waits for Go; the others go at once.
    static void StartLater(QProcess& process, int timeoutMs, const QStringList& arguments, const QString& folder = {},
                           const QString& runtime = {}, int toServe = 0, bool held = false)
    {
        process.setProgram(QStringLiteral(PELLARY_INSTANCE_TEST_PEER));
        process.setArguments(QStringList{Endpoint, QString::number(timeoutMs), folder, QString::number(toServe)} +
                             arguments);
        if (!runtime.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
            process.setProcessEnvironment(environment);
        }
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        EndWithTheTest(process);
        process.start();
        ASSERT_TRUE(process.waitForStarted());
        if (!held)
            process.closeWriteChannel();
    }

    // Lets held starts go at one moment, once each is waiting for it.
    static void Go(const std::vector<std::unique_ptr<QProcess>>& starts)
    {
        for (const auto& start : starts) {
            while (!start->canReadLine() && start->state() == QProcess::Running)
                start->waitForReadyRead(60000);
        }
        for (const auto& start : starts)
            start->write("\n");
    }

    // A runtime folder of the test's own, as a start by the session bus may be given.
    QString RuntimeFolder(const QString& name) const
    {
        const QString folder = Path(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return folder;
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

// An instance that does not answer (busy, stopped, or still starting) is left alone: the later start gives up,
// whether it found the instance at its endpoint or, from another runtime folder, through the folder's note.
TEST_F(SingleInstanceTest, BusyInstanceIsNotReached)
{
    const QString folder = Path(QStringLiteral("data"));
    CSingleInstance instance(Endpoint);
    bool activated = false;
    ASSERT_TRUE(instance.Acquire([&](const QStringList&) { activated = true; }, folder, 60000));
    for (const QString& runtime : {QString(), RuntimeFolder(QStringLiteral("elsewhere"))}) {
        QProcess later;
        StartLater(later, 300, {QStringLiteral("x")}, folder, runtime);
        // No event loop runs here, as in an instance that is busy.
        ASSERT_TRUE(later.waitForFinished(60000));
        EXPECT_EQ(later.exitCode(), 1);
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(activated);
}

// A later start whose runtime folder is another (as a start by the session bus may be) does not find the running
// instance's endpoint, but finds the instance through the folder they share: it hands its arguments over and
// ends. Once the instance is gone, such a start is the instance itself.
TEST_F(SingleInstanceTest, ALaterStartFromAnotherRuntimeFolderFindsTheInstanceThroughTheFolder)
{
    const QString folder = Path(QStringLiteral("data"));
    const QString elsewhere = RuntimeFolder(QStringLiteral("elsewhere"));
    {
        CSingleInstance instance(Endpoint);
        QList<QStringList> received;
        ASSERT_TRUE(instance.Acquire([&](const QStringList& arguments) { received.append(arguments); }, folder, 60000));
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

namespace
{
enum class TNoteKind
{
    Missing,
    Garbage,
    LinkToAFileOutside,
    DanglingLink,
    Folder,
    FilledFolder,
    Pipe,
};

// Lays the kind at the name; the links point into the folder outside.
void LayNote(TNoteKind kind, const QString& note, const QString& outside)
{
    QFile::remove(note);
    QDir(note).removeRecursively();
    switch (kind) {
    case TNoteKind::Missing:
        break;
    case TNoteKind::Garbage: {
        QFile file(note);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArrayLiteral("\xff\x00 no path\n/tmp/gone/Test.Instance"));
        break;
    }
    case TNoteKind::LinkToAFileOutside:
        ASSERT_TRUE(QFile::link(QDir(outside).filePath(QStringLiteral("target")), note));
        break;
    case TNoteKind::DanglingLink:
        ASSERT_TRUE(QFile::link(QDir(outside).filePath(QStringLiteral("missing")), note));
        break;
    case TNoteKind::Folder:
        ASSERT_TRUE(QDir().mkpath(note));
        break;
    case TNoteKind::FilledFolder: {
        ASSERT_TRUE(QDir().mkpath(note));
        QFile file(QDir(note).filePath(QStringLiteral("kept")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        break;
    }
    case TNoteKind::Pipe:
        ASSERT_EQ(::mkfifo(QFile::encodeName(note).constData(), 0600), 0);
        break;
    }
}

// The instance's folder, and a folder outside it with the file that the links point to.
void MakeFolders(const QString& folder, const QString& outside)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(outside));
    QFile target(QDir(outside).filePath(QStringLiteral("target")));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("kept");
}

// Every entry of the folder, hidden ones too, with the contents of its files.
std::map<std::string, std::string> Contents(const QString& folder)
{
    std::map<std::string, std::string> contents;
    for (const QFileInfo& entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        QFile file(entry.filePath());
        contents[entry.fileName().toStdString()] = file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "";
    }
    return contents;
}
} // namespace

// Whatever lies at the name of the folder's note (a stale or foreign file, a link to a file outside the folder,
// a link to nothing, a folder, a pipe) or at the name of its draft, before the instance starts or put there while
// it runs: a second start from another runtime folder never runs beside the instance, nothing outside the folder
// changes, and the second start hands over whenever the instance could note where it serves. A draft is cleared
// whatever it is but a folder that holds something; a folder in the way is found at once, without waiting for a
// note. Once the instance is gone, a start takes the folder over, whatever lies there.
TEST_F(SingleInstanceTest, WhateverLiesAtTheNoteNoSecondInstanceRunsAndNothingOutsideChanges)
{
    const struct
    {
        const char* name;
        TNoteKind kind;
        // Laid at the draft's name, not at the note's.
        bool atDraft;
        // Whether the instance can note where it serves over the kind.
        bool noted;
        // Whether a start still reaches the instance when the kind is put there while the instance runs.
        bool reachedMeanwhile;
    } cases[] = {
        {"missing", TNoteKind::Missing, false, true, false},
        {"garbage", TNoteKind::Garbage, false, true, false},
        {"link to a file outside", TNoteKind::LinkToAFileOutside, false, true, false},
        {"dangling link", TNoteKind::DanglingLink, false, true, false},
        {"folder", TNoteKind::Folder, false, false, false},
        {"pipe", TNoteKind::Pipe, false, true, false},
        {"garbage draft", TNoteKind::Garbage, true, true, true},
        {"draft linked to a file outside", TNoteKind::LinkToAFileOutside, true, true, true},
        {"pipe as draft", TNoteKind::Pipe, true, true, true},
        {"folder as draft", TNoteKind::Folder, true, true, true},
        {"filled folder as draft", TNoteKind::FilledFolder, true, false, false},
    };
    const QString elsewhere = RuntimeFolder(QStringLiteral("elsewhere"));
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = Path(QStringLiteral("data-%1").arg(index));
        const QString outside = Path(QStringLiteral("outside-%1").arg(index++));
        ASSERT_NO_FATAL_FAILURE(MakeFolders(folder, outside));
        const std::map<std::string, std::string> outsideBefore = Contents(outside);
        const QString note = CSingleInstance::GetNotePath(folder);
        const QString laidAt = c.atDraft ? note + QStringLiteral(".new") : note;
        LayNote(c.kind, laidAt, outside);
        {
            CSingleInstance instance(Endpoint);
            QList<QStringList> received;
            ASSERT_TRUE(
                instance.Acquire([&](const QStringList& arguments) { received.append(arguments); }, folder, 60000));
            if (c.atDraft) {
                EXPECT_EQ(QFileInfo::exists(laidAt), c.kind == TNoteKind::FilledFolder);
            }
            QProcess later;
            StartLater(later, 60000, {QStringLiteral("x")}, folder, elsewhere);
            RunUntilFinished(later);
            EXPECT_EQ(later.exitCode(), c.noted ? 0 : 2);
            EXPECT_EQ(received, c.noted ? QList<QStringList>{{QStringLiteral("x")}} : QList<QStringList>());

            // Put at the note's name while the instance runs, the kind tells a later start nothing; it waits for a
            // note in vain. A draft put there meanwhile leaves the note as it is.
            LayNote(c.kind, laidAt, outside);
            QProcess meanwhile;
            StartLater(meanwhile, c.reachedMeanwhile ? 60000 : 300, {QStringLiteral("y")}, folder, elsewhere);
            RunUntilFinished(meanwhile);
            EXPECT_EQ(meanwhile.exitCode(), c.reachedMeanwhile ? 0 : 2);
            EXPECT_EQ(received.size(), (c.noted ? 1 : 0) + (c.reachedMeanwhile ? 1 : 0));
        }
        QProcess alone;
        StartLater(alone, 60000, {}, folder, elsewhere);
        RunUntilFinished(alone);
        EXPECT_EQ(alone.exitCode(), 10);
        EXPECT_EQ(Contents(outside), outsideBefore);
    }
}

// Whatever other than a file of its own lies at the name of the folder's lock file (a link to a file outside the
// folder, a link to nothing, a folder, a pipe), or a lock file that cannot be opened for writing: no start runs
// unguarded over the folder, each names the lock file and why it was not taken, at once, and nothing outside the
// folder changes. Once the lock file is a file of its own again, a start holds the folder.
TEST_F(SingleInstanceTest, WhateverLiesAtTheLockFileNoStartRunsUnguarded)
{
    const struct
    {
        const char* name;
        TNoteKind kind;
        // The lock file is a file that this user may not write.
        bool unwritable;
    } cases[] = {
        {"link to a file outside", TNoteKind::LinkToAFileOutside, false},
        {"dangling link", TNoteKind::DanglingLink, false},
        {"folder", TNoteKind::Folder, false},
        {"filled folder", TNoteKind::FilledFolder, false},
        {"pipe", TNoteKind::Pipe, false},
        {"file that cannot be written", TNoteKind::Garbage, true},
    };
    const QString elsewhere = RuntimeFolder(QStringLiteral("elsewhere"));
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = Path(QStringLiteral("data-%1").arg(index));
        const QString outside = Path(QStringLiteral("outside-%1").arg(index++));
        ASSERT_NO_FATAL_FAILURE(MakeFolders(folder, outside));
        const std::map<std::string, std::string> outsideBefore = Contents(outside);
        const QString lock = CSingleInstance::GetLockPath(folder);
        LayNote(c.kind, lock, outside);
        if (c.unwritable) {
            ASSERT_TRUE(QFile::setPermissions(lock, QFile::ReadOwner));
        }
        {
            CWithoutPermissionOverride asAnyUser;
            CSingleInstance instance(Endpoint);
            EXPECT_FALSE(instance.Acquire({}, folder, 60000));
            ASSERT_TRUE(instance.GetLockFailure());
            EXPECT_EQ(instance.GetLockFailure()->path, lock);
            EXPECT_EQ(instance.GetLockFailure()->notAFile, !c.unwritable);
            if (c.unwritable) {
                EXPECT_EQ(instance.GetLockFailure()->error, EACCES);
            }
            EXPECT_TRUE(instance.GetRunningInstancePath().isEmpty());
        }
        // A start from another runtime folder, too; the superuser's program would write the file all the same.
        if (!c.unwritable) {
            QProcess later;
            StartLater(later, 60000, {}, folder, elsewhere);
            RunUntilFinished(later);
            EXPECT_EQ(later.exitCode(), 3);
        }
        EXPECT_EQ(Contents(outside), outsideBefore);

        QFile::remove(lock);
        QDir(lock).removeRecursively();
        CSingleInstance instance(Endpoint);
        EXPECT_TRUE(instance.Acquire({}, folder, 60000));
    }
}

// A folder that can be written but not read is held all the same: a second start finds the holder through its
// note and never runs beside it.
TEST_F(SingleInstanceTest, AFolderThatCannotBeReadIsHeld)
{
    const QString folder = Path(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::WriteOwner | QFile::ExeOwner | QFile::WriteGroup |
                                                  QFile::ExeGroup | QFile::WriteOther | QFile::ExeOther));
    const auto readable = qScopeGuard(
        [&folder] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    CWithoutPermissionOverride asAnyUser;
    const int listing = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing >= 0)
        ::close(listing);
    ASSERT_LT(listing, 0) << "this process reads the folder all the same";
    CSingleInstance holder(Endpoint);
    ASSERT_TRUE(holder.Acquire({}, folder, 60000));
    CSingleInstance second(QStringLiteral("Test.Second"));
    EXPECT_FALSE(second.Acquire({}, folder, 60000));
    EXPECT_FALSE(second.GetLockFailure());
    EXPECT_EQ(second.GetRunningInstancePath(), holder.GetRunningInstancePath());
}

// Two starts at one moment from runtime folders of their own, over one folder, again and again: one becomes the
// instance and the other always hands over to it, though the note of the pair before (whose instance is gone)
// still lies in the folder.
TEST_F(SingleInstanceTest, OfTwoStartsAtOneMomentTheOtherAlwaysHandsOver)
{
    // Pairs over folders of their own run side by side.
    constexpr int Lanes = 4;
    constexpr int Rounds = 75;
    QStringList failures;
    for (int round = 0; round < Rounds; ++round) {
        std::vector<std::unique_ptr<QProcess>> starts;
        for (int lane = 0; lane < Lanes; ++lane) {
            const QString folder = Path(QStringLiteral("data-%1").arg(lane));
            for (const char* side : {"a", "b"}) {
                auto& start = starts.emplace_back(std::make_unique<QProcess>());
                StartLater(*start, 60000, {QStringLiteral("x")}, folder,
                           RuntimeFolder(QStringLiteral("run-%1-%2").arg(lane).arg(QLatin1String(side))), 1, true);
            }
        }
        Go(starts);
        // A start that ended neither handing over nor served leaves its partner waiting in vain to be handed to.
        const QDeadlineTimer bound(std::chrono::minutes(2));
        const auto code = [](const QProcess& start) {
            return start.exitStatus() == QProcess::NormalExit ? start.exitCode() : -1;
        };
        for (bool running = true; running && !bound.hasExpired();) {
            running = false;
            for (size_t i = 0; i < starts.size(); ++i) {
                const bool ended = starts[i]->state() == QProcess::NotRunning;
                if (ended && code(*starts[i]) != 0 && code(*starts[i]) != 10)
                    starts[i ^ 1]->kill();
                running = running || !ended;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        for (const auto& start : starts)
            ASSERT_EQ(start->state(), QProcess::NotRunning);
        for (int lane = 0; lane < Lanes; ++lane) {
            const int first = code(*starts[2 * lane]);
            const int second = code(*starts[2 * lane + 1]);
            if (std::min(first, second) != 0 || std::max(first, second) != 10)
                failures << QStringLiteral("round %1, lane %2: %3 and %4").arg(round).arg(lane).arg(first).arg(second);
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " pairs of " << Lanes * Rounds << " failed, as "
                                    << qPrintable(failures.mid(0, 10).join(u"; "));
}
