// Opens a batch of 2,000 colour A4 pages at 300 dots per inch whose previews are not made yet in a page
// view of 1280 by 1024 (the pictures made by the view's loader threads) and times: the first screen of tiny thumbnails shown, scrolling to the end with all
// visible thumbnails drawn (once while the previews are made, once more when they exist), a change of
// scale, and the memory the thumbnail storage holds. Prints ms per screen, MB last.

#include "BenchBatch.h"
#include "BenchHome.h"
#include "BenchServices.h"
#include "PageView/Model/PageThumbnail.h"
#include "PageView/Model/PageViewGeometry.h"
#include "PageView/Model/ThumbnailImageNode.h"
#include "PageView/PageView.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Objects/FileSystem.h"
#include "ScanLikePage.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Page.h"
#include "Workspace/PageImages/PageImageLibrary.h"
#include "Workspace/Workspace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>
#include <memory>

namespace
{
constexpr int kPages = 2000;

// Pages whose image files are links to one JPEG file, as a scanner's colour pages would be stored.
void AddPages(CWorkspace& workspace, CBatch& batch)
{
    const CPtr<Image::IImageServices> services = PageImageLibrary::ImageServices();
    const CUnicodeString source =
        FileSystem::MergePath(GetApplicationDataPath(), QStringLiteral("source"), QStringLiteral("jpg"));
    PageImageLibrary::WriteImageFile(*services, source, *MakeScanLikePage(true),
                                     *PageImageLibrary::SaveParams(*services, Image::FF_Jpeg, 0));
    for (int i = 0; i < kPages; ++i) {
        const int32_t id = workspace.AllocatePageID();
        const QString path = GetWorkspaceItemFilePath(id, PageFileImage);
        FileSystem::CreateFolder(FileSystem::GetDrivePath(path));
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()) != 0)
            CopyFileKeepWritable(path, source);
        auto* page = new CPage(workspace.AllocatePageItemID(), -1, 0, id, 0, CPageSourceInfo(), -1, -1);
        batch.AppendChild(page);
        batch.RegisterItem(page);
    }
    batch.UpdatePageIndices(true);
}

// Whether every tile whose centre is visible shows its final picture: the preview of a small tile, the
// scaled picture of a larger one.
bool ScreenDrawn(CPageView& view)
{
    const CViewRect visible = view.GetVisibleRect();
    const CPageTiles& tiles = view.GetTiles();
    for (int32_t i = 0; i < tiles.GetCount(); ++i) {
        const CPageThumbnail* tile = tiles.GetTile(i);
        if (tile->GetTileRect().top >= visible.bottom)
            break;
        if (!visible.Contains(tile->GetTileRect().Centre()))
            continue;
        const CThumbnailImageNode* node = tile->GetImageNode();
        if (!node || node->Preview.isNull())
            return false;
        if (!PageViewGeometry::IsSmallImage(tile->GetImageRect()) && node->Scaled.isNull())
            return false;
    }
    return true;
}

// Milliseconds until the screen is drawn, events running as in the program: the loop sleeps until the
// next event (a timer tick, a picture handed back), so that it does not take a core from the loader.
double WaitDrawn(CPageView& view)
{
    QElapsedTimer timer;
    timer.start();
    while (!ScreenDrawn(view))
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return double(timer.nsecsElapsed()) / 1e6;
}

// Scrolls a screen at a time to the end; ms per screen.
double ScrollToEnd(CPageView& view)
{
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(0);
    double total = WaitDrawn(view);
    int screens = 1;
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + view.viewport()->height());
        total += WaitDrawn(view);
        ++screens;
    }
    return total / screens;
}
} // namespace

int main(int argc, char* argv[])
{
    const CBenchHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const CBenchServices programServices;
    CAppSettings settings;
    SetAppSettings(&settings);
    Image::RegisterImageClasses();

    auto workspace = std::make_unique<CWorkspace>(nullptr);
    workspace->Open();
    CBatch* batch = AppendBenchBatch(*workspace);
    AddPages(*workspace, *batch);

    {
        CPageView view;
        view.resize(1280, 1024);
        view.show();
        settings.ThumbnailScale = PageViewGeometry::Scale::Tiny;
        QElapsedTimer opening;
        opening.start();
        view.SetBatch(batch);
        const double setBatch = double(opening.nsecsElapsed()) / 1e6;
        const double first = setBatch + WaitDrawn(view);
        std::printf("first screen of tiny thumbnails: %.0f ms (tiles made and laid out in %.0f ms)\n", first, setBatch);
        std::printf("scrolling to the end while previews are made: %.1f ms per screen\n", ScrollToEnd(view));
        std::printf("scrolling to the end once previews exist: %.1f ms per screen\n", ScrollToEnd(view));

        view.verticalScrollBar()->setValue(0);
        WaitDrawn(view);
        QElapsedTimer scaling;
        scaling.start();
        settings.ThumbnailScale = PageViewGeometry::Scale::Small;
        view.ApplyThumbnailScale();
        const double change = double(scaling.nsecsElapsed()) / 1e6 + WaitDrawn(view);
        std::printf("change to \"Small\" with its first screen drawn: %.0f ms\n", change);
        std::printf("scrolling to the end at \"Small\": %.1f ms per screen\n", ScrollToEnd(view));

        CThumbnailImageStorage& storage = view.GetStorage();
        const QSize tile = view.GetTileSize();
        std::printf("storage: %d scaled pictures (capacity %d for tiles of %dx%d), %d previews only\n",
                    storage.GetReadyCount(), storage.GetReadyCapacity(), tile.width(), tile.height(),
                    storage.GetPreviewOnlyCount());
        std::printf("memory held by the storage: %.1f MB\n", double(storage.GetMemoryBytes()) / (1024 * 1024));
    }
    workspace.reset();
    SetAppSettings(nullptr);
    return 0;
}
