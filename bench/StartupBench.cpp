// Times the start of the workstation, from a new process to its painted main window, with an empty
// workspace and with workspaces of 10,000 and 50,000 pages (batches of 100 pages in ten documents, every
// page's image file on disk, a small real G4 TIFF). Each start is a process of its own that runs the
// program's whole start-up (the same steps and services as the workstation, the window on the offscreen
// platform) and tells the parent when the window is painted; the parent times it from the moment it
// starts the process. The sizes take turns, round after round, so that all meet the same load of the
// machine. Prints per size the median and range of the start, of the workspace's Open inside it, and of
// the look at the page files that goes on behind the window, then the ratio of each start to the empty
// one and the goal (50,000 pages at most twice the empty start), and the pages of memory that Open touched
// first.

#include "BenchServices.h"
#include "BenchSupport.h"
#include "BenchWorkspace.h"
#include "SmallG4Page.h"

#include "App/ApplicationServices.h"
#include "App/TarnApp.h"
#include "Frame/MainFrame.h"
#include "Platform/Objects/Warning.h"
#include "Services/Process/HeapReserve.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Workspace/Workspace.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace
{
constexpr int kRounds = 5;
constexpr int kSizes[] = {0, 10000, 50000};
constexpr double kGoal = 2.0;

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Warnings of the start go to the error stream: a benchmark has no one to show them to.
class CPrintingWarningSink : public IWarningSink
{
public:
    void ShowWarning(const CUnicodeString& text) override { std::fprintf(stderr, "warning: %s\n", qPrintable(text)); }
    void ShowInformation(const CUnicodeString&) override {}
};

// The pages of memory that the process has touched for the first time so far: where a fresh page costs
// much (a virtual machine), they are much of the time of a large workspace's Open.
long PageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The child: one start of the workstation, prepared as its main prepares it, in the home the environment
// points at. Prints "shown <open ms>" when the window is painted, then "checked <ms>" when the look at the
// files came in, and ends as the workstation ends.
int RunStart(int argc, char* argv[])
{
    ReserveHugePageHeap();
    QApplication app(argc, argv);
    CPrintingWarningSink warnings;
    CApplicationServices services(warnings);
    FileSystem::SetRelativeApplicationPath(RelativeApplicationPath);
    // The background helper is not this benchmark's.
    CSetup<bool>(u"Shell/Frames"_s, u"RunBackgroundTasks"_s, true).Set(false);

    CStartupEnvironment environment;
    environment.programFolder = QString::fromLocal8Bit(argv[2]);
    environment.useSessionBus = false;
    environment.runDialog = [](QDialog&) { return int(QDialog::Rejected); };
    Clock::time_point openStart;
    double open = 0;
    long openFaults = 0;
    environment.stepObserver = [&](const char* step) {
        if (std::strcmp(step, "Workspace") == 0) {
            openStart = Clock::now();
            openFaults = -PageFaults();
        } else if (std::strcmp(step, "Login") == 0) {
            open = MillisecondsSince(openStart);
            openFaults += PageFaults();
        }
    };
    CTarnApp tarn(services, std::move(environment));
    if (!tarn.InitInstance()) {
        tarn.ExitInstance();
        Fail("the workstation did not start");
    }
    std::printf("shown %.3f %ld\n", open, openFaults);
    std::fflush(stdout);

    const Clock::time_point shown = Clock::now();
    CWorkspace& workspace = *tarn.GetMainFrame()->GetWorkspace();
    const QDeadlineTimer deadline(600000);
    while (workspace.AreFileChecksPending() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("checked %.3f\n", MillisecondsSince(shown));
    std::fflush(stdout);
    tarn.ExitInstance();
    return 0;
}

struct CTimes
{
    std::vector<double> Start;
    std::vector<double> Open;
    std::vector<double> Checked;
    std::vector<double> OpenFaults;
};

// A home for the starts of one size: XDG folders, a runtime folder of its own, a program folder.
class CStartHome
{
public:
    explicit CStartHome(int pages, const QString& sourcePage)
    {
        PointXdgAt(m_dir.path());
        QDir().mkpath(ProgramFolder());
        FileSystem::SetRelativeApplicationPath(RelativeApplicationPath);
        FileSystem::CreateFolder(GetApplicationDataPath());
        BuildBenchWorkspace(pages / kBenchPagesPerBatch, QFile::encodeName(sourcePage).toStdString());
    }

    QString ProgramFolder() const { return m_dir.path() + u"/program/"_s; }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            environment.insert(QString::fromLatin1(variable), m_dir.path() + u'/' + QString::fromLatin1(variable));
        const QString runtime = m_dir.path() + u"/run"_s;
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        environment.insert(u"HOME"_s, m_dir.path());
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        return environment;
    }

private:
    QTemporaryDir m_dir;
};

// One start in a new process: the time to the painted window, and what the child reported.
void TimeStart(const CStartHome& home, CTimes& times)
{
    QProcess child;
    child.setProcessEnvironment(home.Environment());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const Clock::time_point start = Clock::now();
    child.start(QCoreApplication::applicationFilePath(), {u"--start"_s, home.ProgramFolder()});
    double shown = -1;
    while (child.waitForReadyRead(600000) || child.canReadLine()) {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("shown ")) {
                shown = MillisecondsSince(start);
                times.Start.push_back(shown);
                const QList<QByteArray> fields = line.mid(6).split(' ');
                times.Open.push_back(fields.value(0).toDouble());
                times.OpenFaults.push_back(fields.value(1).toDouble());
            } else if (line.startsWith("checked ")) {
                times.Checked.push_back(line.mid(8).toDouble());
            }
        }
        if (times.Checked.size() == times.Start.size() && shown >= 0)
            break;
    }
    if (!child.waitForFinished(600000) || child.exitCode() != 0 || shown < 0)
        Fail("a start failed");
}

struct CSummary
{
    double Median;
    double Low;
    double High;
};

CSummary Summarize(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc >= 3 && std::strcmp(argv[1], "--start") == 0)
        return RunStart(argc, argv);

    QCoreApplication app(argc, argv);
    const CBenchServices programServices;
    QTemporaryDir sourceFolder;
    const QString sourcePage = sourceFolder.filePath(u"page.tif"_s);
    WriteSmallG4Page(sourcePage);
    std::map<int, std::unique_ptr<CStartHome>> homes;
    for (const int pages : kSizes)
        homes[pages] = std::make_unique<CStartHome>(pages, sourcePage);

    std::map<int, CTimes> times;
    // The first start of each home is not counted: it finds the workspace as the builder left it.
    for (const int pages : kSizes) {
        CTimes ignored;
        TimeStart(*homes[pages], ignored);
    }
    for (int round = 0; round < kRounds; ++round) {
        // The sizes take turns, and each comes first in some round.
        for (size_t i = 0; i < std::size(kSizes); ++i) {
            const int pages = kSizes[(i + size_t(round)) % std::size(kSizes)];
            TimeStart(*homes[pages], times[pages]);
        }
    }

    std::printf("%d rounds; median (min-max) in ms\n", kRounds);
    std::printf("  pages  window shown             Open in it            files checked after   ratio to empty"
                "   pages first touched in Open\n");
    const double empty = Summarize(times[0].Start).Median;
    for (const int pages : kSizes) {
        const CSummary start = Summarize(times[pages].Start);
        const CSummary open = Summarize(times[pages].Open);
        const CSummary checked = Summarize(times[pages].Checked);
        std::printf("%7d  %7.1f (%6.1f-%7.1f)  %7.1f (%6.1f-%7.1f)  %7.1f (%6.1f-%7.1f)  %5.2f  %14.0f\n", pages,
                    start.Median, start.Low, start.High, open.Median, open.Low, open.High, checked.Median, checked.Low,
                    checked.High, start.Median / empty, Summarize(times[pages].OpenFaults).Median);
    }
    const double ratio = Summarize(times[50000].Start).Median / empty;
    std::printf("start with 50000 pages: %.2f x the empty start (goal <= %.1f x): %s\n", ratio, kGoal,
                ratio <= kGoal ? "met" : "missed");
    return 0;
}
