// Times the operator's "add image files" in the real main window (shown off screen): a fresh workspace with
// one batch, the batch selected, the command given and the open dialog answered with the files, the import
// running with everything the window does per page (the batch tree, the page view and its thumbnails' previews,
// the progress in the status bar, the selection of each added page) and its save at the end. The time runs
// from the dialog's answer to the command's end and the events it left behind; then the tree, the page view
// and the status bar are checked to show every page.
// First, on pages as an office scanner writes them (A4 at 300 dpi: G4 text, gray and colour JPEG), the window's
// import against the same adding of files to a batch of a workspace without a window, in turns, per page
// (goal: at most 1.3 times), and how many times each decoded a page (goal: once). Then, on small one-page G4
// TIFF files, the milliseconds per page at 1,000 files (best of three) and at 10,000 (once), and the ratio of
// the two (goal: at most 1.3: an import into the window costs as much per page at the end of a large batch as
// at its start). Given a count, it runs one import of that many small files alone, for a profiler.

#include "BenchHome.h"
#include "BenchServices.h"
#include "BenchSupport.h"
#include "BestTime.h"
#include "Dialogs/PageProcessProgress.h"
#include "Frame/BatchTreeFrame.h"
#include "Frame/BatchTreeView.h"
#include "Frame/MainFrame.h"
#include "PageView/PageView.h"
#include "PageView/PageViewFrame.h"
#include "Platform/Image/ImageClasses.h"
#include "RealisticScans.h"
#include "Services/Settings/AppSettings.h"
#include "Shell/CommandTable.h"
#include "SmallG4Page.h"
#include "Support/DecodeCount.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Page.h"
#include "Workspace/PageImages/PagePreviews.h"
#include "Workspace/Workspace.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalBlocker>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace
{
constexpr int kSmall = 1000;
constexpr int kLarge = 10000;
constexpr int kSmallRepeats = 3;
constexpr int kRealistic = 150;
constexpr int kRealisticRounds = 3;

using TClock = std::chrono::steady_clock;

// A home of its own with the program's settings loaded, for one import.
class CImportHome
{
public:
    CImportHome()
    {
        Image::RegisterImageClasses();
        m_settings.Load();
        SetAppSettings(&m_settings);
    }
    ~CImportHome() { SetAppSettings(nullptr); }
    CImportHome(const CImportHome&) = delete;
    CImportHome& operator=(const CImportHome&) = delete;

private:
    const CBenchHome m_home;
    CAppSettings m_settings;
};

// Milliseconds per page for adding the files to a batch of a workspace without a window, in a home of its own.
double HeadlessImportPerPage(const QString& folder, const QStringList& names)
{
    const CImportHome home;
    double perPage = 0;
    {
        CWorkspace workspace(nullptr);
        workspace.Open();
        CBatch* batch = workspace.AddBatch(nullptr, workspace.AllocateBatchItemID(), workspace.GetCurrentBatchTypeUID(),
                                           -1, false, {}, nullptr, {}, {}, nullptr, nullptr, true);
        CArray<CUnicodeString> files;
        for (const QString& name : names)
            files.Add(QDir(folder).filePath(name));
        const auto start = TClock::now();
        workspace.AddImageFiles(files, batch, true);
        perPage = std::chrono::duration<double, std::milli>(TClock::now() - start).count() / names.size();
        if (batch->GetPageCount() != names.size())
            Fail("the import without the window did not add every page");
        workspace.Close();
    }
    return perPage;
}

// Milliseconds per page for adding the first count files of the folder through the window's command, in a
// home of its own.
double WindowImportPerPage(const QString& folder, const QStringList& names, int count)
{
    const CImportHome home;
    double perPage = 0;
    {
        auto frame = std::make_unique<CMainFrame>();
        frame->OpenWorkspace();
        frame->Create();
        std::optional<TClock::time_point> answered;
        frame->SetDialogRunner([&](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            if (!files)
                Fail("the command asked something other than the files");
            files->setDirectory(folder);
            // The names as typed, without the dialog's completion picking each in its list on the way
            // (which costs it time that grows with the square of the count).
            auto* edit = files->findChild<QLineEdit*>(u"fileNameEdit"_s);
            if (!edit)
                Fail("the dialog has no box for the names");
            const QSignalBlocker quiet(edit);
            edit->setMaxLength(std::numeric_limits<int>::max());
            edit->setText(u"\""_s + names.mid(0, count).join(u"\" \""_s) + u'"');
            QMetaObject::invokeMethod(files, "accept");
            answered = TClock::now();
            return files->result();
        });
        CWorkspace& workspace = *frame->GetWorkspace();
        frame->UpdateCommands();
        if (!frame->GetCommands().Run(Command::NewBatch))
            Fail("no batch could be made");
        CBatch* batch = workspace.GetActiveBatch();
        workspace.SelectItem(batch, false, false);
        QApplication::processEvents();
        frame->UpdateCommands();
        if (!frame->GetCommands().Run(Command::AddImageFiles) || !answered)
            Fail("the command did not run");
        QApplication::processEvents();
        perPage = std::chrono::duration<double, std::milli>(TClock::now() - *answered).count() / count;

        const CBatchTreeView& tree = frame->GetBatchTreeFrame()->GetTreeView();
        const CPageView& pages = *frame->GetPageViewFrame()->GetPageView();
        if (batch->GetPageCount() != count || tree.GetModel().rowCount(tree.GetModel().IndexOf(batch)) != count ||
            pages.GetTiles().GetCount() != count || workspace.GetSelectionCount() != count ||
            !batch->GetLastPage()->IsSelected() || frame->GetPageProcessProgress()->ProgressBar() ||
            frame->GetPageProcessProgress()->TextPane()) {
            std::fprintf(stderr, "pages %d rows %d tiles %d selected %d last %d\n", batch->GetPageCount(),
                         tree.GetModel().rowCount(tree.GetModel().IndexOf(batch)), pages.GetTiles().GetCount(),
                         workspace.GetSelectionCount(), int(batch->GetLastPage()->IsSelected()));
            Fail("the window does not show the import as it ended");
        }
    }
    return perPage;
}
} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const CBenchServices programServices;
    const CBenchHome home;

    // Copies of one small page; making them is not timed.
    const QString folder = home.filePath(u"files"_s);
    QDir().mkpath(folder);
    const QString page = home.filePath(u"page.tif"_s);
    WriteSmallG4Page(page);
    // With a count given, one import of that many files alone (for a profiler).
    const int only = argc > 1 ? std::atoi(argv[1]) : 0;
    QStringList names;
    for (int i = 0; i < std::max(only, kLarge); ++i) {
        const QString name = u"file%1.tif"_s.arg(i, 5, 10, QChar(u'0'));
        if (!QFile::copy(page, QDir(folder).filePath(name)))
            Fail("cannot prepare the files");
        names << name;
    }

    if (only > 0) {
        std::printf("window import of %d one-page files: %.2f ms per page\n", only,
                    WindowImportPerPage(folder, names, only));
        return 0;
    }
    // Pages as a scanner writes them, a few distinct ones of each kind copied under many names.
    const QString scans = home.filePath(u"scans"_s);
    QDir().mkpath(scans);
    QStringList distinct;
    for (int i = 0; i < 2; ++i)
        for (const RealisticScans::TKind kind :
             {RealisticScans::TextG4, RealisticScans::GrayJpeg, RealisticScans::ColourJpeg}) {
            distinct << home.filePath(
                u"page%1-%2.%3"_s.arg(int(kind)).arg(i).arg(QString::fromLatin1(RealisticScans::Extension(kind))));
            RealisticScans::WritePage(kind, 40u + uint32_t(i) * 3u + uint32_t(kind), distinct.last());
        }
    QStringList scanNames;
    for (int i = 0; i < kRealistic; ++i) {
        const QString source = distinct[i % distinct.size()];
        scanNames << u"scan%1.%2"_s.arg(i + 1, 4, 10, QChar(u'0')).arg(QFileInfo(source).suffix());
        if (!QFile::copy(source, QDir(scans).filePath(scanNames.last())))
            Fail("cannot prepare the scans");
    }
    double windowDecodes = 0;
    double headlessDecodes = 0;
    const std::vector<CTimeSpread> realistic =
        AlternatingRounds(kRealisticRounds, {[&] {
                                                 DecodeCount::Reset();
                                                 const double perPage =
                                                     WindowImportPerPage(scans, scanNames, kRealistic);
                                                 windowDecodes = double(DecodeCount::Get()) / kRealistic;
                                                 return perPage;
                                             },
                                             [&] {
                                                 DecodeCount::Reset();
                                                 const double perPage = HeadlessImportPerPage(scans, scanNames);
                                                 headlessDecodes = double(DecodeCount::Get()) / kRealistic;
                                                 return perPage;
                                             }});
    PrintPairedSpreads("window import of scanned A4 pages", realistic[0], "the same import without the window",
                       realistic[1], 1, "ms per page", 1.3);
    std::printf("decodes per page: window import %.2f, without the window %.2f (goal: 1)\n", windowDecodes,
                headlessDecodes);
    std::fflush(stdout);

    double small = 1e300;
    for (int run = 0; run < kSmallRepeats; ++run)
        small = std::min(small, WindowImportPerPage(folder, names, kSmall));
    std::printf("window import of %d one-page files: %.2f ms per page\n", kSmall, small);
    std::fflush(stdout);
    const double large = WindowImportPerPage(folder, names, kLarge);
    std::printf("window import of %d one-page files: %.2f ms per page\n", kLarge, large);
    std::printf("ratio of the time per page at %d to %d files: %.2f (goal: at most 1.3)\n", kLarge, kSmall,
                large / small);
    return 0;
}
