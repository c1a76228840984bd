/*
 * Regroups runs of pages of one small batch into a new document and compares the resulting tree,
 * written as text, with the expected one. The cases cover where the run lies, undo and redo, the
 * defaults the new document gets, refusals, and a script that interferes while documents are being
 * created. Each test first builds the same tree and then goes through a helper that puts the whole
 * regrouping into one undo group, so that a single Undo has to bring the old layout back.
 */
#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Exceptions.h"
#include "Workspace/MovesTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// Names in the layout text stand for labels: a document is written as its name with its pages in
// brackets, and loose pages of the batch follow by label alone.
class CreateDocumentFromPagesTest : public MovesTest
{
protected:
    // D[d1 d2 d3 d4 d5] l1 l2
    void BuildDocument()
    {
        CDocument* d = NewDocument(batch, u"D"_s);
        for (const QString& label : {u"d1"_s, u"d2"_s, u"d3"_s, u"d4"_s, u"d5"_s})
            NewLabelledPage(d, label);
        for (const QString& label : {u"l1"_s, u"l2"_s})
            NewLabelledPage(batch, label);
        // Clearing the history leaves the regrouping as the only thing Undo can take back, not the
        // building of the tree.
        workspace->UndoStack.Clear();
    }

    CDocument* Regroup(const QStringList& labels, const QString& name)
    {
        // The guard closes the group when the function returns, so the moves and the documents
        // created on the way count as one step for the Undo and Redo calls of the tests.
        CUndoGroupGuard group(workspace->UndoStack);
        return workspace->CreateDocumentFromPages(Items(labels), name);
    }
};
} // namespace

TEST_F(CreateDocumentFromPagesTest, ARunOfPagesBecomesADocumentAndTheRestStaysInOrder)
{
    struct Case
    {
        QStringList run;
        QString after;
    };
    const QString before = u"D[d1 d2 d3 d4 d5] l1 l2"_s;
    // Pages behind a run cannot stay in D without changing the order, so they go to a second new
    // document: taking d2 to d4 leaves d1 in D and puts d5 into "N 1". A run at the start puts N
    // before D, a run at the end puts it after, and taking all five pages makes D disappear.
    const Case cases[] = {
        {{u"d2"_s, u"d3"_s, u"d4"_s}, u"D[d1] N[d2 d3 d4] N 1[d5] l1 l2"_s},
        {{u"d1"_s, u"d2"_s, u"d3"_s}, u"N[d1 d2 d3] D[d4 d5] l1 l2"_s},
        {{u"d4"_s, u"d5"_s}, u"D[d1 d2 d3] N[d4 d5] l1 l2"_s},
        {{u"d1"_s, u"d2"_s, u"d3"_s, u"d4"_s, u"d5"_s}, u"N[d1 d2 d3 d4 d5] l1 l2"_s},
        {{u"l1"_s, u"l2"_s}, u"D[d1 d2 d3 d4 d5] N[l1 l2]"_s},
        {{u"l2"_s}, u"D[d1 d2 d3 d4 d5] l1 N[l2]"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run.join(u' ').toStdString());
        Restart();
        BuildDocument();
        const CDocument* made = Regroup(c.run, u"N"_s);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->GetName(), u"N"_s);
        EXPECT_EQ(Layout(), c.after);
        // The moved pages end up selected, not the document made from them.
        EXPECT_EQ(SelectedLabels(), c.run);
        EXPECT_FALSE(batch->BusyFlag.IsLocked());
        ExpectConsistent();
        EXPECT_TRUE(sink.warnings.isEmpty()) << sink.warnings.join(u'\n').toStdString();

        // One Undo also has to bring back D where the run emptied it, and remove "N 1" where the
        // run was cut from the middle.
        workspace->UndoStack.Undo();
        EXPECT_EQ(Layout(), before);
        ExpectConsistent();
        workspace->UndoStack.Redo();
        EXPECT_EQ(Layout(), c.after);
        ExpectConsistent();
    }
}

TEST_F(CreateDocumentFromPagesTest, TheNewDocumentTakesTheCurrentTypesDefaults)
{
    auto* type = new CBatchType;
    type->UID = u"{T}"_s;
    type->Separation.DocumentPriority = ItemPriority::Highest;
    type->DocumentRegistrationParameters.SetSize(1);
    type->DocumentRegistrationParameters[0].Name = u"Customer"_s;
    workspace->BatchTypes.Add(type, true);
    workspace->SetCurrentBatchTypeUID(u"{T}"_s);
    BuildDocument();
    // Only D is given this barcode, so finding it on N below shows that it comes from the document
    // the page was taken from, while the priority and the registration parameters match the
    // current type.
    CheckedCast<CDocument>(Item(u"D"_s))->SetBarcode(u"4711"_s);

    const CDocument* made = Regroup({u"d2"_s}, u"N"_s);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetPriority(), ItemPriority::Highest);
    EXPECT_EQ(made->GetBarcode(), u"4711"_s);
    ASSERT_EQ(made->RegistrationParameters->GetSize(), 1);
    EXPECT_EQ(made->RegistrationParameters[0].Name, u"Customer"_s);
}

TEST_F(CreateDocumentFromPagesTest, RefusalsChangeNothing)
{
    BuildDocument();
    const QString before = Layout();
    // The locked page d5 is not in the run, and still the regrouping is refused.
    Item(u"d5"_s)->Lock();
    EXPECT_THROW(Regroup({u"d2"_s, u"d3"_s}, {}), CCheckException);
    Item(u"d5"_s)->Unlock();
    // d3 is missing between d2 and d4. A run with a gap raises an internal error, not the check
    // exception of a refusal meant for the operator.
    EXPECT_THROW(Regroup({u"d2"_s, u"d4"_s}, {}), CInternalError);
    batch->QVTaskID = 5;
    try {
        Regroup({u"d2"_s}, {});
        ADD_FAILURE() << "no refusal";
    } catch (const CCheckException& e) {
        EXPECT_EQ(e.MessageId(), u"ERR_PY_MODIFY_QV_BATCH"_s);
    }
    // The same batch that was just refused with task 5 accepts the regrouping once it needs to be
    // rescanned entirely.
    batch->NeedRescanEntirely = true;
    EXPECT_TRUE(Regroup({u"d2"_s}, {}));
    batch->QVTaskID = -1;
    workspace->UndoStack.Undo();
    EXPECT_EQ(Layout(), before);
    ExpectConsistent();
}

TEST_F(CreateDocumentFromPagesTest, PagesThatMayNotMoveLeaveNoEmptyDocumentBehind)
{
    BuildDocument();
    // d5 is outside the run d2 d3, but it lies behind it and would have to move to the follow-up
    // document with d4. The result is a null pointer and a warning instead of an exception, and N
    // must not remain as an empty document.
    CheckedCast<CPage>(Item(u"d5"_s))->QVPageID = 12;
    EXPECT_EQ(Regroup({u"d2"_s, u"d3"_s}, u"N"_s), nullptr);
    EXPECT_EQ(Layout(), u"D[d1 d2 d3 d4 d5] l1 l2"_s);
    EXPECT_EQ(sink.warnings, QStringList{CCheckException(u"ERR_PY_MOVE_QV_PAGE"_s).GetMessage()});
    EXPECT_FALSE(batch->BusyFlag.IsLocked());
    ExpectConsistent();
}

TEST_F(CreateDocumentFromPagesTest, AScriptThatRemovesANewDocumentLeavesThePagesTogether)
{
    struct Case
    {
        // Which creation the script undoes, counted from 1. The first is the document for the run,
        // and without it nothing is made. The second is the one for the rest, and without it d5
        // joins d2 to d4 in N.
        int32_t removedCreation;
        bool made;
        QString after;
    };
    const Case cases[] = {
        {1, false, u"D[d1 d2 d3 d4 d5] l1 l2"_s},
        {2, true, u"D[d1] N[d2 d3 d4 d5] l1 l2"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removedCreation);
        Restart();
        BuildDocument();
        CFakeEventScripts scripts;
        int32_t creations = 0;
        scripts.action = [&](int32_t event, const CWorkspaceItemArray& items) {
            // The counter goes up only for creation events, because the right side of the
            // condition is not evaluated for others.
            if (event == ScriptEvent::OnDocumentCreated && ++creations == c.removedCreation)
                items[0]->GetBatch()->RemoveItems(items, true);
        };
        EXPECT_EQ(Regroup({u"d2"_s, u"d3"_s, u"d4"_s}, u"N"_s) != nullptr, c.made);
        EXPECT_EQ(Layout(), c.after);
        EXPECT_FALSE(batch->BusyFlag.IsLocked());
        ExpectConsistent();
    }
}
