#include "Shell/BatchRework.h"
#include "Shell/SeparationPlan.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypeScript.h"
#include "Workspace/Items/WorkspaceItemPtrArray.h"
#include "Workspace/PageTestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace
{
using Step = CSeparationStep;

CSeparationOptions Options(int32_t type, int32_t count = 0, int32_t event = DocSeparationOn::NewDocument,
                           bool deleteSeparators = false)
{
    CSeparationOptions options;
    options.DocSeparationType = type;
    options.PagesInDocCount = count;
    options.DocSeparationEvent = event;
    options.DeleteSeparationPages = deleteSeparators;
    return options;
}

// The steps as letters: S starts a document (with its barcode after a colon), F follows, D is deleted.
QString Plan(const CSeparationOptions& options, int32_t pages, const QHash<int32_t, QString>& separators = {})
{
    QStringList letters;
    const CArray<Step> steps = PlanSeparation(options, pages, [&](int32_t index) -> std::optional<CUnicodeString> {
        if (separators.contains(index))
            return separators.value(index);
        return std::nullopt;
    });
    for (const Step& step : steps) {
        if (step.role == Step::StartsDocument)
            letters << (step.barcode.isEmpty() ? u"S"_s : u"S:"_s + step.barcode);
        else
            letters << (step.role == Step::Follows ? u"F"_s : u"D"_s);
    }
    return letters.join(u' ');
}
} // namespace

// Where documents start, by the separation options; separators by content only under an event on the page.
TEST(SeparationPlanTest, DocumentsStartWhereTheOptionsSay)
{
    using namespace DocSeparation;
    const QHash<int32_t, QString> barcodeOnFirstAndFourth{{0, u"A1"_s}, {3, u"B2"_s}};
    const struct
    {
        const char* name;
        CSeparationOptions options;
        int32_t pages;
        QHash<int32_t, QString> separators;
        QString plan;
    } cases[] = {
        {"never: one document", Options(Never), 4, barcodeOnFirstAndFourth, u"S F F F"_s},
        {"one per batch", Options(OnePerBatch), 4, barcodeOnFirstAndFourth, u"S F F F"_s},
        {"every 3 of 7", Options(EveryNPages, 3), 7, {}, u"S F F S F F S"_s},
        {"every 1", Options(EveryNPages, 1), 3, {}, u"S S S"_s},
        {"barcode kept", Options(Event, 0, DocSeparationOn::Local), 5, barcodeOnFirstAndFourth, u"S:A1 F F S:B2 F"_s},
        {"barcode deleted", Options(Event, 0, DocSeparationOn::Local, true), 5, barcodeOnFirstAndFourth,
         u"D S:A1 F D S:B2"_s},
        {"empty pages deleted",
         Options(Event, 0, DocSeparationOn::Remote, true),
         5,
         {{1, {}}, {2, {}}},
         u"S D D S F"_s},
        {"separator last", Options(Event, 0, DocSeparationOn::Local, true), 3, {{2, u"Z"_s}}, u"S F D"_s},
        {"patch codes not acted on", Options(Event, 0, DocSeparationOn::PatchCode, true), 3, barcodeOnFirstAndFourth,
         u"S F F"_s},
        {"no pages", Options(EveryNPages, 2), 0, {}, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Plan(c.options, c.pages, c.separators), c.plan) << c.name;
}

// A document size below one page is refused before any page is looked at, never divided by.
TEST(SeparationPlanTest, AZeroDocumentSizeIsRefused)
{
    for (int32_t count : {0, -2}) {
        try {
            CheckSeparationOptions(Options(DocSeparation::EveryNPages, count));
            ADD_FAILURE() << count;
        } catch (const CCheckException& error) {
            EXPECT_EQ(error.MessageId(), u"ERR_PY_PAGES_IN_DOCUMENT_COUNT"_s);
            EXPECT_TRUE(error.GetMessage().contains(QString::number(count)));
        }
    }
    CheckSeparationOptions(Options(DocSeparation::Never, 0));
    EXPECT_THROW(PlanSeparation(Options(DocSeparation::EveryNPages, 0), 3, {}), CInternalError);
}

namespace
{
// Batches of pages with image files; which pages are separators or empty is decided by the test.
class BatchReworkTest : public PageImageTest
{
protected:
    void SetUp() override
    {
        PageImageTest::SetUp();
        tests.isEmpty = [this](CPage& page, const CEmptyPageDetectionOptions&) {
            tested << page.GetName();
            if (failing.contains(page.Id) && failing[page.Id]-- > 0)
                GenerateCheck(u"ERR_PY_PAGE_FILE_DELETED"_s);
            return empty.contains(page.Id);
        };
        tests.findBarcode = [this](CPage& page, uint32_t, CUnicodeString& value) {
            tested << page.GetName();
            value = barcodes.value(page.Id);
            return barcodes.contains(page.Id);
        };
    }

    CSeparationOptions& TypeOptions() { return workspace->BatchTypes.Types[0]->Separation; }

    // The batch as "document(page ids) page ..." with the documents' barcodes after a colon.
    static QString Shape(const CBatch* of)
    {
        QStringList parts;
        for (CWorkspaceItem* item = of->First(); item; item = item->Next()) {
            if (item->GetType() == ItemType::Page) {
                parts << QString::number(CheckedCast<CPage>(item)->Id);
                continue;
            }
            QStringList ids;
            for (CWorkspaceItem* page = item->First(); page; page = page->Next())
                ids << QString::number(CheckedCast<CPage>(page)->Id);
            const CUnicodeString barcode = CheckedCast<CDocument>(item)->GetBarcode();
            parts << u"("_s + ids.join(u' ') + u')' + (barcode.isEmpty() ? QString() : u':' + barcode);
        }
        return parts.join(u' ');
    }

    // Pages with ids in a document, then loose ones.
    void Fill(CBatch* into, int32_t inDocument, int32_t loose)
    {
        CDocument* document = NewDocument(into, u"Old"_s);
        for (int32_t i = 0; i < inDocument; ++i)
            NewImagePage(Pattern(Image::CT_BlackWhite, 40, 40), document);
        for (int32_t i = 0; i < loose; ++i)
            NewImagePage(Pattern(Image::CT_BlackWhite, 40, 40), into);
    }

    QList<int32_t> PageIds(const CBatch* of) const
    {
        QList<int32_t> ids;
        for (CPage* page = of->GetFirstPage(); page; page = of->GetNextPage(page))
            ids << page->Id;
        return ids;
    }

    void Separate(const CWorkspaceItemArray& batches)
    {
        CUndoGroupGuard group(workspace->UndoStack);
        SeparateBatchesAgain(*workspace, batches, tests);
    }

    CPageContentTests tests;
    QStringList tested;
    QSet<int32_t> empty;
    QHash<int32_t, QString> barcodes;
    QHash<int32_t, int> failing;
    CFakeEventScriptRunner scripts;
    RecordingWarningSink warnings;
};
} // namespace

// Every N pages: seven pages in 3, 3 and 1; the old document goes, nothing is looked at, and one undo
// brings the old structure back.
TEST_F(BatchReworkTest, EveryNPagesMakesDocumentsOfN)
{
    TypeOptions() = Options(DocSeparation::EveryNPages, 3);
    Fill(batch, 4, 3);
    const QString before = Shape(batch);
    const QList<int32_t> ids = PageIds(batch);
    Separate({batch});
    QStringList expected;
    expected << u"(%1 %2 %3)"_s.arg(ids[0]).arg(ids[1]).arg(ids[2])
             << u"(%1 %2 %3)"_s.arg(ids[3]).arg(ids[4]).arg(ids[5]) << u"(%1)"_s.arg(ids[6]);
    EXPECT_EQ(Shape(batch), expected.join(u' '));
    EXPECT_TRUE(tested.isEmpty());
    EXPECT_EQ(workspace->GetActiveBatch(), batch);
    EXPECT_FALSE(batch->IsLocked());
    EXPECT_TRUE(scripts.runs.contains(u"7 :Old"_s));
    EXPECT_TRUE(scripts.runs.filter(QRegularExpression(u"^6 "_s)).size() == 1);
    workspace->UndoStack.Undo();
    EXPECT_EQ(Shape(batch), before);
}

// By barcode with separators deleted: a first page that is a separator gives the first document from the
// second page on, with the separator's value; the separators go.
TEST_F(BatchReworkTest, BarcodeSeparatorsStartDocumentsAndGo)
{
    TypeOptions() = Options(DocSeparation::Event, 0, DocSeparationOn::Local, true);
    TypeOptions().BarcodeValue = u"SEP*"_s;
    Fill(batch, 0, 5);
    const QList<int32_t> ids = PageIds(batch);
    barcodes = {{ids[0], u"SEP1"_s}, {ids[3], u"SEP2"_s}};
    Separate({batch});
    EXPECT_EQ(Shape(batch), u"(%1 %2):SEP1 (%3):SEP2"_s.arg(ids[1]).arg(ids[2]).arg(ids[4]));
    EXPECT_EQ(tested.size(), 5);
    EXPECT_EQ(batch->GetPageCount(), 3);
}

// A move that fails keeps the old documents and puts nothing away: the separator pages stay too.
TEST_F(BatchReworkTest, AFailedMoveKeepsTheSeparators)
{
    TypeOptions() = Options(DocSeparation::Event, 0, DocSeparationOn::Remote, true);
    Fill(batch, 4, 0);
    const QList<int32_t> ids = PageIds(batch);
    empty = {ids[1]};
    // A page of the data-capture server refuses to move.
    CheckedCast<CPage>(batch->GetFirstPage())->QVPageID = 12;
    const QString before = Shape(batch);
    Separate({batch});
    EXPECT_EQ(Shape(batch), before);
    EXPECT_EQ(warnings.warnings, QStringList{Messages::Text(u"ERR_PY_MOVE_QV_PAGE"_s)});
    EXPECT_FALSE(batch->IsLocked());
}

// A batch of a rescan task that is not rescanned entirely is passed over; a batch whose deleting script
// refuses keeps its documents while the others are separated.
TEST_F(BatchReworkTest, PassedOverAndRefusedBatchesKeepTheirDocuments)
{
    TypeOptions() = Options(DocSeparation::EveryNPages, 1);
    Fill(batch, 2, 0);
    CBatch* task = NewBatch(u"Task"_s);
    Fill(task, 2, 0);
    task->QVTaskID = 4;
    CBatch* refusing = NewBatch(u"Refusing"_s);
    Fill(refusing, 2, 0);
    const QString taskBefore = Shape(task);
    const QString refusingBefore = Shape(refusing);
    // The second deleting-event run is the refusing batch's.
    scripts.actions[ScriptEvent::OnBatchItemDeleting] = [this] {
        scripts.actions[ScriptEvent::OnBatchItemDeleting] = [this] {
            scripts.failures[ScriptEvent::OnBatchItemDeleting] = u"no"_s;
        };
    };
    Separate({batch, task, refusing});
    EXPECT_EQ(batch->GetDocumentCount(), 2);
    EXPECT_EQ(Shape(task), taskBefore);
    EXPECT_EQ(Shape(refusing), refusingBefore);
    EXPECT_FALSE(refusing->IsLocked());
}

// Refusals come before the first change: a batch being exported, a locked one, a size of 0 pages.
TEST_F(BatchReworkTest, RefusalsComeFirst)
{
    Fill(batch, 2, 1);
    CBatch* second = NewBatch(u"Second"_s);
    Fill(second, 1, 0);
    const QString before = Shape(batch);
    const struct
    {
        const char* name;
        std::function<void()> arrange;
        QString messageId;
    } cases[] = {
        {"zero pages", [this] { TypeOptions() = Options(DocSeparation::EveryNPages, 0); },
         u"ERR_PY_PAGES_IN_DOCUMENT_COUNT"_s},
        {"exporting", [second] { second->SetExportStage(ExportStage::Process); }, u"ERR_PY_MODIFY_EXPORTING_BATCH"_s},
        {"locked", [second] { second->GetFirstPage()->Lock(); }, u"ERR_PY_REMOVING_LOCKED_ITEMS"_s},
    };
    for (const auto& c : cases) {
        TypeOptions() = Options(DocSeparation::EveryNPages, 1);
        c.arrange();
        try {
            Separate({batch, second});
            ADD_FAILURE() << c.name;
        } catch (const CCheckException& error) {
            EXPECT_EQ(error.MessageId(), c.messageId) << c.name;
        }
        EXPECT_EQ(Shape(batch), before) << c.name;
        second->SetExportStage(ExportStage::Before);
        if (second->GetFirstPage()->GetLockCount() > 0)
            second->GetFirstPage()->Unlock();
    }
}

// Empty pages go with the documents they leave empty; a page that cannot be tested is asked about, and
// retried, ignored or the batch's visit ended; an empty page that is locked refuses.
TEST_F(BatchReworkTest, EmptyPagesAreRemoved)
{
    Fill(batch, 2, 3);
    const QList<int32_t> ids = PageIds(batch);
    CEmptyPageDetectionOptions options;
    const struct
    {
        const char* name;
        QSet<int32_t> empty;
        QHash<int32_t, int> failing;
        QList<int32_t> answers;
        QList<int32_t> left;
        int questions;
    } cases[] = {
        {"none empty", {}, {}, {}, ids, 0},
        {"document emptied", {ids[0], ids[1], ids[3]}, {}, {}, {ids[2], ids[4]}, 0},
        {"retried", {ids[0]}, {{ids[0], 1}}, {AbortRetryIgnore::Retry}, {ids[1], ids[2], ids[3], ids[4]}, 1},
        {"ignored", {ids[0], ids[4]}, {{ids[0], 1}}, {AbortRetryIgnore::Ignore}, {ids[0], ids[1], ids[2], ids[3]}, 1},
        {"aborted keeps what was found",
         {ids[0], ids[4]},
         {{ids[1], 1}},
         {AbortRetryIgnore::Abort},
         {ids[1], ids[2], ids[3], ids[4]},
         1},
    };
    for (const auto& c : cases) {
        empty = c.empty;
        failing = c.failing;
        callback.answers = c.answers;
        callback.questions.clear();
        {
            CUndoGroupGuard group(workspace->UndoStack);
            RemoveEmptyPages(*workspace, {batch}, options, tests);
        }
        EXPECT_EQ(PageIds(batch), c.left) << c.name;
        EXPECT_EQ(callback.questions.size(), c.questions) << c.name;
        if (workspace->UndoStack.CanUndo() && PageIds(batch) != ids)
            workspace->UndoStack.Undo();
        EXPECT_EQ(PageIds(batch), ids) << c.name;
    }
    empty = {ids[1]};
    CWorkspaceItemPtrArray lock(batch->GetNextPage(batch->GetFirstPage()));
    try {
        RemoveEmptyPages(*workspace, {batch}, options, tests);
        ADD_FAILURE();
    } catch (const CCheckException& error) {
        EXPECT_EQ(error.MessageId(), u"ERR_PY_REMOVING_LOCKED_ITEMS"_s);
    }
}
