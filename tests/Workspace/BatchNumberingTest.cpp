/*
 * Checks two kinds of numbers in a batch: the ones that make up default document names, and the
 * places that pages and documents carry. Both tests run a table of changes, each against a batch
 * made afresh by Restart, and finish with ExpectNumbersFollowTheTree, which counts the tree itself
 * and compares. Default names are obtained by adding documents with an empty name through
 * AddNamedByDefault. The lambdas in the tables reach the batch through the fixture when they run,
 * so a case may also replace it.
 */
#include "Platform/Objects/CheckedCast.h"
#include "Workspace/EditsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
class BatchNumberingTest : public EditsTest
{
protected:
    // A document with a default name, after the last one.
    CDocument* AddNamedByDefault()
    {
        // Without any document the new one goes first inside the batch, otherwise right after the
        // last one. Item and flag have to change together, because a document cannot be placed
        // after the batch itself. The empty name asks for a default one.
        CDocument* last = batch->GetLastDocument();
        return AddDocument(last ? static_cast<CWorkspaceItem*>(last) : batch, !last, QString());
    }

    void AddNamedByDefault(int count)
    {
        for (int i = 0; i < count; ++i)
            AddNamedByDefault();
    }

    CDocument* Named(const QString& name) const
    {
        // Returns the first match. If there is none, the test is marked as failed with the name
        // that was sought, and null comes back.
        for (CDocument* document = batch->GetFirstDocument(); document; document = batch->GetNextDocument(document)) {
            if (document->GetName() == name)
                return document;
        }
        ADD_FAILURE() << "no document " << qPrintable(name);
        return nullptr;
    }

    void Remove(const QStringList& names)
    {
        // All documents are looked up first and then removed in one call, in the order given,
        // which need not be that of the tree: one case passes 4 before 2.
        CWorkspaceItemArray documents;
        for (const QString& name : names)
            documents.Add(Named(name));
        batch->RemoveItems(documents, false);
    }

    // Pages and documents carry their places in the batch, counted from 0 in tree order.
    void ExpectNumbersFollowTheTree() const
    {
        int32_t pages = 0;
        int32_t documents = 0;
        // The walk enters documents, so their pages and the loose ones share one count: in "A[p p]
        // p B[p]" the pages are 0 to 3 and the documents 0 and 1. The counters go up within the
        // checks and end as the totals that are compared with the counts of the batch.
        for (CWorkspaceItem* item = batch->GetNextItem(batch); item; item = batch->GetNextItem(item)) {
            if (item->GetType() == ItemType::Page) {
                EXPECT_EQ(CheckedCast<CPage>(item)->GetIndexInBatch(), pages++) << qPrintable(Tree(batch));
            } else {
                EXPECT_EQ(CheckedCast<CDocument>(item)->GetIndexInBatch(), documents++) << qPrintable(Tree(batch));
            }
        }
        EXPECT_EQ(batch->GetPageCount(), pages);
        EXPECT_EQ(batch->GetDocumentCount(), documents);
    }
};
} // namespace

// Each new document takes the lowest number whose name no document of the batch bears, whatever freed
// or took the names before.
TEST_F(BatchNumberingTest, DefaultDocumentNamesTakeTheLowestFreeNumber)
{
    // The names in next are expected from additions made one after another. With 2 removed from 1,
    // 2 and 3, the list {2, 4} says that the gap is filled first and the taken 3 is then passed
    // over.
    const struct
    {
        const char* what;
        std::function<void()> before;
        QStringList next;
    } cases[] = {
        {"one after the other", [this] { AddNamedByDefault(3); }, {u"4"_s, u"5"_s}},
        {"a removed name first",
         [this] {
             AddNamedByDefault(3);
             Remove({u"2"_s});
         },
         {u"2"_s, u"4"_s}},
        {"several removed, the lowest first",
         [this] {
             AddNamedByDefault(5);
             Remove({u"4"_s, u"2"_s});
         },
         {u"2"_s, u"4"_s, u"6"_s}},
        {"renamed away",
         [this] {
             AddNamedByDefault(3);
             Named(u"1"_s)->SetName(u"First"_s, {});
         },
         {u"1"_s, u"4"_s}},
        {"renamed to a higher number",
         [this] {
             AddNamedByDefault(2);
             // Leaves 1 and 5, so 2, 3 and 4 are free, and after them 5 is passed over for 6.
             Named(u"2"_s)->SetName(u"5"_s, {});
         },
         {u"2"_s, u"3"_s, u"4"_s, u"6"_s}},
        {"renamed to a number with a leading zero",
         [this] {
             AddNamedByDefault(2);
             // Names are compared as text: 02 does not occupy 2, so 2 is given out again.
             Named(u"2"_s)->SetName(u"02"_s, {});
         },
         {u"2"_s, u"3"_s}},
        {"a removal undone",
         [this] {
             AddNamedByDefault(3);
             Remove({u"3"_s});
             // Brings 3 back, which makes it taken again; the next name is 4.
             workspace->UndoStack.Undo();
         },
         {u"4"_s}},
        {"a rename undone",
         [this] {
             AddNamedByDefault(2);
             Named(u"1"_s)->SetName(u"x"_s, {});
             workspace->UndoStack.Undo();
         },
         {u"3"_s}},
        {"moved to another batch",
         [this] {
             AddNamedByDefault(3);
             CBatch* other = NewBatch(u"Other"_s);
             // The document keeps its name in the other batch, yet 2 becomes free here, because
             // only names within the same batch count.
             ASSERT_TRUE(workspace->MoveItems({Named(u"2"_s)}, other, true, false));
             EXPECT_EQ(other->GetFirstDocument()->GetName(), u"2"_s);
         },
         {u"2"_s, u"4"_s}},
        {"read from the workspace file",
         [this] {
             // Empty documents do not survive reading.
             for (const QString& name : {u"1"_s, u"2"_s, u"5"_s})
                 NewPageWithFile(NewDocument(batch, name));
             workspace->Save();
             Open();
             // The batch member has to point to the batch just read, since AddNamedByDefault and
             // the final check work on it.
             for (CWorkspaceItem* item = workspace->First(); item; item = item->Next()) {
                 if (item->GetName() == u"Mail"_s)
                     batch = CheckedCast<CBatch>(item);
             }
         },
         {u"3"_s, u"4"_s, u"6"_s}},
        {"a schema of text",
         [this] {
             // With a schema of plain text the first document bears the text alone, and the next
             // ones add 1 and 2. Removing "Part 1" therefore leaves "Part" and "Part 2", and the
             // following names are "Part 1" and "Part 3".
             workspace->BatchTypes.Types[0]->Separation.DocumentNamingSchema = u"Part"_s;
             AddNamedByDefault(3);
             Remove({u"Part 1"_s});
         },
         {u"Part 1"_s, u"Part 3"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        c.before();
        QStringList names;
        for (qsizetype i = 0; i < c.next.size(); ++i) {
            const CDocument* document = AddNamedByDefault();
            ASSERT_TRUE(document);
            names << document->GetName();
        }
        EXPECT_EQ(names, c.next);
        ExpectNumbersFollowTheTree();
    }
}

// Items put in or taken out anywhere, also several places at once by undo and redo, leave every page and
// document numbered by its place.
TEST_F(BatchNumberingTest, NumbersFollowTheTreeAfterEveryInsertionAndRemoval)
{
    // Finds a page by its place, from 0, at the time of the call, so each case gets pages of its
    // own fresh tree. The index must be below the number of pages, here 4.
    const auto page = [this](int index) -> CPage* {
        CPage* found = batch->GetFirstPage();
        for (int i = 0; i < index; ++i)
            found = batch->GetNextPage(found);
        return found;
    };
    const struct
    {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"a page first in the batch", [this] { AddPage(batch, true); }},
        {"a page first in the last document", [this] { AddPage(batch->GetLastDocument(), true); }},
        {"a page after the last one", [&] { AddPage(page(3), false); }},
        {"a page between documents", [this] { AddPage(batch->GetFirstDocument(), false); }},
        {"a document first", [this] { AddDocument(batch, true, u"N"_s); }},
        {"a document between", [this] { AddDocument(batch->GetFirstDocument(), false, u"N"_s); }},
        {"pages apart removed",
         [&] {
             // The places are all looked up before anything is removed, and are given out of tree
             // order. Only the second page of A is left, and its number must fall from 1 to 0.
             batch->RemoveItems({page(3), page(0), page(2)}, false);
         }},
        {"pages apart removed and brought back",
         [&] {
             batch->RemoveItems({page(0), page(2)}, false);
             workspace->UndoStack.Undo();
         }},
        {"pages apart, none first, removed and brought back",
         [&] {
             // The two pages come from different documents, so the undo fills two separate gaps,
             // and the loose page between them has to return from 1 to 2.
             batch->RemoveItems({page(3), page(1)}, false);
             workspace->UndoStack.Undo();
         }},
        {"pages apart removed, back and removed again",
         [&] {
             batch->RemoveItems({page(3), page(1)}, false);
             workspace->UndoStack.Undo();
             // Removes the same two pages once more; the two that are left must again be numbered
             // 0 and 1.
             workspace->UndoStack.Redo();
         }},
        {"a document removed and brought back",
         [this] {
             // A goes with its two pages, so both counts shift: the undo must take the loose page
             // from 0 back to 2 and B from 0 back to 1.
             batch->RemoveItems({batch->GetFirstDocument()}, false);
             workspace->UndoStack.Undo();
         }},
        {"the first document removed", [this] { batch->RemoveItems({batch->GetFirstDocument()}, false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        // "A[p p] p B[p]"
        CDocument* a = NewDocument(batch, u"A"_s);
        NewPageWithFile(a);
        NewPageWithFile(a);
        NewPageWithFile(batch);
        NewPageWithFile(NewDocument(batch, u"B"_s));
        c.change();
        ExpectNumbersFollowTheTree();
    }
}
