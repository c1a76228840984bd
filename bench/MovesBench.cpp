// Moves of pages and documents with their undo and redo in workspaces of 1,000, 16,000 and 64,000 pages:
// half the pages of a batch moved behind its last page (every page changes its number); ten pages moved a
// little further in the middle of a batch; a document of ten pages moved from the middle of one batch into
// the middle of another; the last document of one batch moved behind the last of another. The two rows
// of documents save each step as the window saves after a command. Prints the time per item at each size,
// the median of the rounds and their range, and the ratio of the medians at 64,000 and at 1,000 pages; an
// item is a page of the batch in the first row and a moved page in the others.
// Goals: the last row's ratio is 1.5 at most, as only its ten moved pages change number at every size. The
// last line is the largest ratio of the first two rows (goal: 2 at most; the second moves the same ten
// pages at every size). The document moved into the middle has no goal of its own: half the pages of both
// batches change number there, and so its work grows with the batches.
// With "--raw", each round prints one line "row|pages|microseconds per item" instead, so that two builds
// can be run in turns and compared.

#include "BenchHome.h"
#include "BenchServices.h"
#include "BenchSupport.h"
#include "BenchWorkspace.h"
#include "BestTime.h"
#include "Platform/Objects/CheckedCast.h"
#include "Services/Settings/AppFolders.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{
constexpr int kSizes[] = {1000, 16000, 64000};
constexpr int kRounds = 5;
// The rows that move ten pages do it this often per round, so that a round lasts long enough to time.
constexpr int kSmallMoves = 20;
constexpr int kMovedPages = 10;

// count pages in documents of ten pages each, numbered.
void FillDocuments(CBenchWorkspace& bench, CBatch* batch, int count)
{
    for (int i = 0; i < count / kMovedPages; ++i) {
        auto* document = new CDocument(bench.Workspace->AllocateDocumentItemID(), QString::number(i + 1), {}, 2, {},
                                       nullptr, -1, {}, {});
        batch->AppendChild(document);
        batch->RegisterItem(document);
        bench.AppendPages(batch, document, kMovedPages);
    }
    batch->UpdateDocumentIndices();
    batch->UpdatePageIndices(true);
}

CPage* PageAt(CBatch* batch, int index)
{
    CPage* page = batch->GetFirstPage();
    for (; index > 0; --index)
        page = batch->GetNextPage(page);
    return page;
}

void Move(CWorkspace& workspace, const CWorkspaceItemArray& items, CWorkspaceItem* target, bool inside)
{
    if (!workspace.MoveItems(items, target, inside, false))
        Fail("the move was refused");
}

// The first half of the pages moved behind the last page, then the move undone and redone.
double MoveHalf(int count)
{
    CBenchWorkspace bench;
    CBatch* batch = bench.AddBatch(u"Move"_s);
    bench.FillPages(batch, count);
    CWorkspaceItemArray half;
    for (CPage* page = batch->GetFirstPage(); page && half.GetSize() < count / 2; page = batch->GetNextPage(page))
        half.Add(page);
    CWorkspace& workspace = *bench.Workspace;
    const double seconds = RunSeconds([&] {
        Move(workspace, half, batch->GetLastPage(), false);
        workspace.UndoStack.Undo();
        workspace.UndoStack.Redo();
    });
    if (batch->GetFirstPage()->GetIndexInBatch() != 0 || batch->GetLastPage() != half[half.GetSize() - 1] ||
        batch->GetLastPage()->GetIndexInBatch() != count - 1)
        Fail("the move did not end where it should");
    return seconds / count;
}

// Ten pages from the middle of a batch moved twenty pages further, undone and redone.
double MoveTenInTheMiddle(int count)
{
    CBenchWorkspace bench;
    CBatch* batch = bench.AddBatch(u"Move"_s);
    bench.FillPages(batch, count);
    CWorkspaceItemArray ten;
    for (CPage* page = PageAt(batch, count / 2); ten.GetSize() < kMovedPages; page = batch->GetNextPage(page))
        ten.Add(page);
    CPage* target = PageAt(batch, count / 2 + 3 * kMovedPages);
    CWorkspace& workspace = *bench.Workspace;
    const double seconds = RunSeconds([&] {
        for (int i = 0; i < kSmallMoves; ++i) {
            Move(workspace, ten, target, false);
            workspace.UndoStack.Undo();
            workspace.UndoStack.Redo();
            workspace.UndoStack.Undo();
        }
    });
    if (ten[0]->Prev() == target || CheckedCast<CPage>(ten[0])->GetIndexInBatch() != count / 2 ||
        batch->GetLastPage()->GetIndexInBatch() != count - 1)
        Fail("the pages did not come back");
    return seconds / (kSmallMoves * kMovedPages);
}

// The document moved behind the target, undone and redone, the workspace saved after each step; then
// back where it was.
double MoveDocumentSaved(CWorkspace& workspace, CDocument* document, CDocument* target)
{
    workspace.Save();
    return RunSeconds([&] {
        for (int i = 0; i < kSmallMoves; ++i) {
            Move(workspace, {document}, target, false);
            workspace.Save();
            workspace.UndoStack.Undo();
            workspace.Save();
            workspace.UndoStack.Redo();
            workspace.Save();
            workspace.UndoStack.Undo();
            workspace.Save();
        }
    });
}

// Two batches of count / 2 pages in documents of ten pages.
struct CTwoBatches
{
    explicit CTwoBatches(int count)
    {
        From = bench.AddBatch(u"From"_s);
        FillDocuments(bench, From, count / 2);
        To = bench.AddBatch(u"To"_s);
        FillDocuments(bench, To, count / 2);
    }

    void CheckBack(const CDocument* document, int count) const
    {
        if (document->GetBatch() != From || To->GetPageCount() != count / 2 || From->GetPageCount() != count / 2)
            Fail("the document did not come back");
    }

    CBenchWorkspace bench;
    CBatch* From;
    CBatch* To;
};

// The middle document of the first batch moved behind the middle document of the second.
double MoveDocumentToTheMiddle(int count)
{
    CTwoBatches batches(count);
    CDocument* document = batches.From->GetFirstDocument();
    CDocument* target = batches.To->GetFirstDocument();
    for (int i = 0; i < count / 2 / kMovedPages / 2; ++i) {
        document = batches.From->GetNextDocument(document);
        target = batches.To->GetNextDocument(target);
    }
    const double seconds = MoveDocumentSaved(*batches.bench.Workspace, document, target);
    batches.CheckBack(document, count);
    return seconds / (kSmallMoves * kMovedPages);
}

// The last document of the first batch moved behind the last document of the second: only its own pages
// change number.
double MoveDocumentToTheEnd(int count)
{
    CTwoBatches batches(count);
    CDocument* document = batches.From->GetLastDocument();
    const double seconds = MoveDocumentSaved(*batches.bench.Workspace, document, batches.To->GetLastDocument());
    batches.CheckBack(document, count);
    if (batches.From->GetLastPage()->GetIndexInBatch() != count / 2 - 1)
        Fail("the pages of the document are not numbered where they came back");
    return seconds / (kSmallMoves * kMovedPages);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const CBenchServices programServices;
    const CBenchHome home;
    const bool raw = argc > 1 && std::strcmp(argv[1], "--raw") == 0;

    // How a row's ratio of 64,000 to 1,000 pages is judged.
    enum class EGoal
    {
        // Counted in the last line.
        Shared,
        // Printed behind the row's ratio.
        Own,
        None
    };
    struct CRow
    {
        const char* Name;
        std::function<double(int)> Run;
        EGoal Goal;
    };
    constexpr double kOwnGoal = 1.5;
    const CRow rows[] = {
        {"half the pages moved, undone, redone", MoveHalf, EGoal::Shared},
        {"ten pages moved in the middle, undone, redone", MoveTenInTheMiddle, EGoal::Shared},
        {"a document moved to another batch, saved", MoveDocumentToTheMiddle, EGoal::None},
        {"a document moved to the end of another batch, saved", MoveDocumentToTheEnd, EGoal::Own},
    };

    if (!raw)
        std::printf("%-52s %24s %24s %24s %6s\n", "microseconds per item: median (range)", "1,000", "16,000", "64,000",
                    "ratio");
    double worst = 0;
    int rowIndex = 0;
    for (const CRow& row : rows) {
        CTimeSpread spreads[std::size(kSizes)];
        // The sizes take turns, round after round, so that each meets the same load of the machine.
        for (int round = 0; round < (raw ? 1 : kRounds); ++round) {
            for (size_t size = 0; size < std::size(kSizes); ++size) {
                const double perItem = row.Run(kSizes[size]) * 1e6;
                spreads[size].Add(perItem);
                if (raw)
                    std::printf("%d|%d|%.3f\n", rowIndex, kSizes[size], perItem);
            }
        }
        ++rowIndex;
        if (raw)
            continue;
        std::printf("%-52s", row.Name);
        for (const CTimeSpread& spread : spreads)
            std::printf(" %8.2f (%6.2f-%6.2f)", spread.Median(), spread.Least(), spread.Most());
        const double ratio = spreads[std::size(kSizes) - 1].Median() / spreads[0].Median();
        std::printf(" %6.2f", ratio);
        if (row.Goal == EGoal::Own)
            std::printf(" (goal ≤ %.1f)", kOwnGoal);
        std::printf("\n");
        if (row.Goal == EGoal::Shared)
            worst = std::max(worst, ratio);
    }
    if (!raw)
        std::printf(
            "largest ratio of the median per item at 64,000 to 1,000 pages of the first two rows: %.2f (goal 2.00)\n",
            worst);
    return 0;
}
