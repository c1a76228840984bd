// Times the batch tree, every entry open, over a workspace of B batches of 100 pages each (ten documents of
// ten pages) whose first batch holds 2,000 pages instead, at B = 10, 100 and 300: opening the tree (the first
// fill and paint), selecting every page of the first batch, moving 1,000 of them (the first half) behind its
// last page with all the notifications, and undoing that move. Each figure is the best of five runs, with
// the repaint that follows. The last lines are the figures at B = 100.

#include "BenchServices.h"
#include "BenchSupport.h"
#include "Frame/BatchTreeFrame.h"
#include "Frame/BatchTreeView.h"
#include "Platform/Objects/FileSystem.h"
#include "Services/Settings/SharedDefs.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceCallback.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{
// Builds a workspace in memory, shows it in a real tree frame and times four operations on it, one
// workspace for each batch count. The workspace reports its changes to a forwarder, which passes
// them to the tree once a view is attached, so the move and undo timings include the tree's own
// updating. Measure first times several fresh frames, keeps the last one, attaches it and then
// runs select, move and undo in a cycle that ends where it began. Detaching the view before the
// frame goes is part of that order.
constexpr int kRepeats = 5;
constexpr int kFirstBatchDocuments = 200;

// The main window's side: the workspace's notifications go to the tree.
class CTreeForwarder : public IWorkspaceCallback
{
public:
    // Each forwarding method checks the view, because the workspace exists before the tree does
    // and outlives it.
    void OnItemsRemoving(const CWorkspaceItemArray& items) override
    {
        if (view)
            view->OnItemsRemoved(items);
    }
    void OnItemsAdded(const CWorkspaceItemArray& items) override
    {
        if (view)
            view->OnItemsAdded(items);
    }
    void OnItemsChanged(const CWorkspaceItemArray& items) override
    {
        if (view)
            view->OnItemsChanged(items);
    }
    void OnSelectionChanged(const CWorkspaceItemArray& items, bool) override
    {
        if (view)
            view->OnSelectionChanged(items);
    }
    void ShowPage(CPage*) override {}
    void OnActiveBatchChanged() override {}
    // Without a view items count as expanded, while the two filter queries below answer false.
    bool IsItemExpanded(CWorkspaceItem* item) override { return !view || view->IsItemExpanded(item); }
    bool IsBatchTypeFilterOn() override { return view && view->IsBatchTypeFilterOn(); }
    bool IsRescanTaskTabActive() override { return view && view->IsRescanTaskTabActive(); }
    void ShowProgress(int32_t, int32_t, bool) override {}
    void ShowProgressText(const CUnicodeString&) override {}
    void HideProgress() override {}
    // Nobody is there to answer, so an error aborts the operation instead of waiting for a choice.
    int32_t AskOnError(CUnicodeString, bool) override { return AbortRetryIgnore::Abort; }
    void OnItemExportStateChanged(int32_t, int32_t, bool) override {}
    void UpdateViews() override {}
    bool IsBusy() override { return false; }
    void CancelScanning() override {}
    void OnBatchCountChanged() override {}

    // Not owned; it belongs to the frame in Measure and is null while the workspace is filled and
    // while it is torn down.
    CBatchTreeView* view = nullptr;
};

void AddBatch(CWorkspace& workspace, int number, int documents)
{
    auto* batch =
        new CBatch(workspace.AllocateBatchItemID(), {}, u"Batch "_s + QString::number(number), {}, 2, -1, false, {});
    workspace.AppendChild(batch);
    workspace.RegisterBatch(batch);
    for (int d = 0; d < documents; ++d) {
        auto* document = new CDocument(workspace.AllocateDocumentItemID(), u"Document "_s + QString::number(d + 1), {},
                                       2, {}, nullptr, -1, {}, {});
        batch->AppendChild(document);
        batch->RegisterItem(document);
        for (int p = 0; p < 10; ++p) {
            auto* page = new CPage(workspace.AllocatePageItemID(), -1, 0, workspace.AllocatePageID(), 0,
                                   CPageSourceInfo(), -1, -1);
            document->AppendChild(page);
            batch->RegisterItem(page);
        }
    }
    // Numbering waits until the whole batch is attached, so it runs once per batch and not once
    // per page.
    batch->UpdateDocumentIndices();
    batch->UpdatePageIndices(true);
}

void Settle()
{
    QApplication::processEvents();
}

struct CFigures
{
    double fill = 0, select = 0, move = 0, undo = 0;
};

CFigures Measure(int batches)
{
    QTemporaryDir home;
    // Must come before the workspace opens, so that each batch count works in its own temporary
    // folder.
    PointXdgAt(home.path());
    // Declared before the workspace and so destroyed after it: the workspace holds a pointer to
    // it.
    CTreeForwarder forwarder;
    CWorkspace workspace(&forwarder);
    workspace.Open();
    // Whatever opening put into the workspace goes, so that First() below is the large batch. The
    // loop relies on a deleted item leaving its parent.
    while (workspace.First())
        delete workspace.First();
    AddBatch(workspace, 1, kFirstBatchDocuments);
    for (int b = 1; b < batches; ++b)
        AddBatch(workspace, b + 1, 10);
    auto* first = static_cast<CBatch*>(workspace.First());

    const auto timed = [](const std::function<void()>& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        // Inside the timed span, so the queued events and the repaint they cause count towards the
        // figure.
        Settle();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    CFigures figures;
    std::unique_ptr<CBatchTreeFrame> frame;
    double bestFill = 1e300;
    for (int run = 0; run < kRepeats; ++run) {
        // The previous run's frame is destroyed outside the timed part.
        frame.reset();
        bestFill = std::min(bestFill, timed([&] {
                                frame = std::make_unique<CBatchTreeFrame>(workspace);
                                frame->resize(320, 900);
                                frame->show();
                                frame->GetTreeView().expandAll();
                            }));
    }
    CBatchTreeView& view = frame->GetTreeView();
    // Attached only now, as the frames of the earlier runs are gone and this one stays to the end.
    forwarder.view = &view;

    CWorkspaceItemArray pages;
    for (CPage* page = first->GetFirstPage(); page; page = first->GetNextPage(page))
        pages.Add(page);
    double bestSelect = 1e300, bestMove = 1e300, bestUndo = 1e300;
    CWorkspaceItemArray half;
    // Of 2,000 pages these are the first 1,000, so the last page, behind which they are moved, is
    // not itself among them.
    for (int i = 0; i < pages.GetSize() / 2; ++i)
        half.Add(pages[i]);
    for (int run = 0; run < kRepeats; ++run) {
        workspace.ClearSelection();
        Settle();
        bestSelect = std::min(bestSelect, timed([&] { workspace.ToggleSelection(pages); }));
        // Toggling would deselect pages that are already selected, so the selection is emptied
        // first.
        workspace.ClearSelection();
        workspace.ToggleSelection(half);
        Settle();
        bestMove = std::min(bestMove, timed([&] {
                                // The guard ends with the lambda, which closes the group before
                                // the single Undo below takes the move back.
                                CUndoGroupGuard group(workspace.UndoStack);
                                if (!workspace.MoveItems(half, first->GetLastPage(), false, false))
                                    Fail("the move was refused");
                            }));
        // Also restores the page order, so every run moves the same pages from the same place.
        bestUndo = std::min(bestUndo, timed([&] { workspace.UndoStack.Undo(); }));
    }
    // After the last undo the batch must again show one row for each of its 200 documents,
    // including those the move emptied.
    if (view.GetModel().rowCount(view.GetModel().IndexOf(first)) != kFirstBatchDocuments)
        Fail("the tree does not show the first batch as it is");
    figures.fill = bestFill;
    figures.select = bestSelect;
    figures.move = bestMove;
    figures.undo = bestUndo;
    // Cleared before the frame is destroyed; otherwise notifications from the workspace's teardown
    // would reach a deleted view.
    forwarder.view = nullptr;
    frame.reset();
    return figures;
}
} // namespace

int main(int argc, char* argv[])
{
    // No display is needed: the tree paints off screen unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin here, so the variable has to be set by now.
    QApplication app(argc, argv);
    const CBenchServices programServices;
    FileSystem::SetRelativeApplicationPath(RelativeApplicationPath);
    std::printf("batches  pages  moved  fill ms  select all ms  move ms  undo ms\n");
    CFigures hundred;
    for (int batches : {10, 100, 300}) {
        const CFigures f = Measure(batches);
        // For 10 batches the pages are 9 * 100 + 10 * 200 = 2,900, and the moved ones 5 * 200 =
        // 1,000, half of the first batch.
        std::printf("%7d  %5d  %5d  %7.1f  %13.1f  %7.1f  %7.1f\n", batches,
                    (batches - 1) * 100 + 10 * kFirstBatchDocuments, 5 * kFirstBatchDocuments, f.fill, f.select, f.move,
                    f.undo);
        // The summary below needs 100 to stay in the list of counts; without it the figures
        // printed would be zeros.
        if (batches == 100)
            hundred = f;
    }
    std::printf("fill: %.1f ms\nselect all: %.1f ms\nmove 1000 pages: %.1f ms\nundo the move: %.1f ms\n", hundred.fill,
                hundred.select, hundred.move, hundred.undo);
    return 0;
}
