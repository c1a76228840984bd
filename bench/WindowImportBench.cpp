// Times the operator's "add image files" in the real main window (shown off screen): a fresh workspace with
// one batch, the batch selected, the command given and the open dialog answered with N small one-page G4
// TIFF files, the import running with everything the window does per page (the batch tree, the page view
// and its thumbnails, the progress in the status bar, the selection of each added page) and its save at
// the end. The time runs from the dialog's answer to the command's end and the events it left behind;
// then the tree, the page view and the status bar are checked to show every page. Prints the milliseconds
// per page at 1,000 files (best of three) and at 10,000 (once), and the ratio of the two (goal: at most
// 1.3: an import into the window costs as much per page at the end of a large batch as at its start).
// Given a count, it runs one import of that many files alone, for a profiler.

#include "BenchHome.h"
#include "BenchServices.h"
#include "BenchSupport.h"
#include "Dialogs/PageProcessProgress.h"
#include "Frame/BatchTreeFrame.h"
#include "Frame/BatchTreeView.h"
#include "Frame/MainFrame.h"
#include "PageView/PageView.h"
#include "PageView/PageViewFrame.h"
#include "Platform/Image/ImageClasses.h"
#include "Services/Settings/AppSettings.h"
#include "Shell/CommandTable.h"
#include "SmallG4Page.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Page.h"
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

using TClock = std::chrono::steady_clock;

// Milliseconds per page for adding the first count files of the folder through the window's command, in a
// home of its own.
double WindowImportPerPage(const QString& folder, const QStringList& names, int count)
{
    const CBenchHome home;
    Image::RegisterImageClasses();
    CAppSettings settings;
    settings.Load();
    SetAppSettings(&settings);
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
    SetAppSettings(nullptr);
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
