/*
 * Checks the tile list that mirrors a batch: one tile for a page and a placeholder for a document
 * without pages. The tests change the workspace tree first or last, tell the list through its
 * On... methods, and then compare the order of the tiles and the index from which the layout must
 * restart. They also cover hit testing, the focus and the server state icons.
 */
#include "PageViewModelTestSupport.h"

#include "Workspace/Items/Document.h"

#include <functional>

// P1 | D1 (P2, P3) | D2 empty | P4
class PageTilesTest : public PageViewModelTest
{
protected:
    void SetUp() override
    {
        PageViewModelTest::SetUp();
        p1 = NewPage(batch);
        d1 = NewDocument(batch, QStringLiteral("D1"));
        p2 = NewPage(d1);
        p3 = NewPage(d1);
        d2 = NewDocument(batch, QStringLiteral("D2"));
        p4 = NewPage(batch);
        // Comes last so that the list sees the finished tree. Tiles of 100 by 200 in a width of
        // 300 make rows of three.
        ShowBatch({100, 200}, 300);
    }

    CPage* p1 = nullptr;
    CDocument* d1 = nullptr;
    CPage* p2 = nullptr;
    CPage* p3 = nullptr;
    CDocument* d2 = nullptr;
    CPage* p4 = nullptr;
};

TEST_F(PageTilesTest, TilesFollowTheTreeWithPlaceholdersForEmptyDocuments)
{
    EXPECT_EQ(Order(), (QStringList{"Page 1", "Page 2", "Page 3", "[D2]", "Page 4"}));
    struct Case
    {
        CWorkspaceItem* item;
        CWorkspaceItem* next;
    };
    // The last page of D1 leads to the empty D2 itself, and D2's placeholder leads on to P4. Asked
    // for D1, the step passes over its pages to D2.
    const Case cases[] = {{p1, p2}, {p2, p3}, {p3, d2}, {tiles->Find(d2)->GetItem(), p4}, {p4, nullptr}, {d1, d2}};
    for (const Case& c : cases)
        EXPECT_EQ(CPageTiles::GetNextDisplayItem(c.item), c.next) << c.item->GetName().toStdString();

    const CArray<PageViewGeometry::CTilePlace> places = tiles->GetTilePlaces();
    EXPECT_FALSE(places[0].inDocument);
    EXPECT_TRUE(places[1].firstOfDocument && !places[1].lastOfDocument);
    EXPECT_TRUE(places[2].lastOfDocument && !places[2].firstOfDocument);
    // A placeholder is its document's only tile, so it is first and last at once.
    EXPECT_TRUE(places[3].firstOfDocument && places[3].lastOfDocument);

    EXPECT_EQ(tiles->GetTile(4)->GetTileRect(), (CViewRect{100, 200, 200, 400}));
    EXPECT_EQ(tiles->GetTotalSize(300), QSize(300, 400));
    EXPECT_EQ(tiles->HitTest({150, 250}, {300, 400}), tiles->GetTile(4));
    // Inside the total size, but in the free third place of the last row.
    EXPECT_EQ(tiles->HitTest({250, 250}, {300, 400}), nullptr);
}

TEST_F(PageTilesTest, APageAddedToAnEmptyDocumentReplacesItsPlaceholderInEitherOrder)
{
    for (const bool documentFirst : {false, true}) {
        SCOPED_TRACE(documentFirst);
        // Rebuilds the list, so the second pass starts with D2's placeholder again.
        tiles->SetBatch(batch);
        CPage* added = NewPage(d2);
        const CWorkspaceItemArray pages{added};
        const CWorkspaceItemArray documents{d2};
        if (documentFirst) {
            tiles->OnDocumentsChanged(documents);
            tiles->OnPagesAdded(pages);
        } else {
            tiles->OnPagesAdded(pages);
            tiles->OnDocumentsChanged(documents);
        }
        // Page names follow the position in the batch: the added page becomes Page 4 and P4
        // becomes Page 5.
        EXPECT_EQ(Order(), (QStringList{"Page 1", "Page 2", "Page 3", "Page 4", "Page 5"}));
        EXPECT_EQ(tiles->Find(added), tiles->GetTile(3));
        EXPECT_EQ(tiles->Find(d2), nullptr);
        // The list has to drop its tile while the page still exists.
        tiles->OnPagesRemoved(pages);
        delete added;
        // Closes the gap in the numbering, so that P4 is Page 4 again for the next pass.
        batch->UpdatePageIndices(true);
    }
}

TEST_F(PageTilesTest, RemovingTilesTellsWhereTheLayoutRestarts)
{
    tiles->SetFocus(tiles->Find(p3));
    // The tile before the removed ones keeps its place; the layout restarts after it.
    EXPECT_EQ(tiles->OnPagesRemoved({p3}).from, 2);
    // The focus does not pass to a neighbour when its tile goes.
    EXPECT_EQ(tiles->GetFocus(), nullptr);
    p3->Detach();
    delete p3;
    EXPECT_EQ(tiles->OnPagesRemoved({p1}).from, 0);
    p1->Detach();
    delete p1;
    // The last tile removed: only the total size changes.
    EXPECT_EQ(tiles->OnPagesRemoved({p4}).from, -1);
    p4->Detach();
    delete p4;
    // All pages of a document gone: the document change gives it a placeholder.
    EXPECT_EQ(tiles->OnPagesRemoved({p2}).from, 0);
    p2->Detach();
    delete p2;
    EXPECT_EQ(tiles->OnDocumentsChanged({d1}).from, 0);
    // P2 was the only tile before D2's placeholder, so D1's new placeholder takes index 0 and
    // moves the other one along.
    EXPECT_EQ(Order(), (QStringList{"[D1]", "[D2]"}));
    EXPECT_EQ(tiles->OnDocumentsRemoved({d1, d2}).from, 0);
    EXPECT_TRUE(tiles->IsEmpty());
}

TEST_F(PageTilesTest, DocumentsAddedBringTheirPagesOrAPlaceholder)
{
    CDocument* d3 = NewDocument(batch, QStringLiteral("D3"));
    CDocument* d4 = NewDocument(batch, QStringLiteral("D4"));
    NewPage(d4);
    // The five tiles there keep their places, so the layout starts at the first new one. D3 brings
    // a placeholder, D4 only its page.
    EXPECT_EQ(tiles->OnDocumentsAdded({d3, d4}).from, 5);
    EXPECT_EQ(Order(), (QStringList{"Page 1", "Page 2", "Page 3", "[D2]", "Page 4", "[D3]", "Page 5"}));
}

TEST_F(PageTilesTest, ItemsOfAnotherBatchAreRefused)
{
    CBatch* other = NewBatch(QStringLiteral("Other"));
    CPage* stranger = NewPage(other);
    EXPECT_THROW(tiles->OnPagesAdded({stranger}), CInternalError);
    // An empty list is refused too, so callers must not report a change without pages.
    EXPECT_THROW(tiles->OnPagesAdded({}), CInternalError);
}

// P1 | D1 (P2, P3) | D2 empty | P4, the batch fulfilling a rescan task, D1 a server document.
TEST_F(PageTilesTest, ServerStateIconsShowOnlyInRescanTaskBatches)
{
    d1->QVDocumentID = 7;
    p2->QVPageID = 11;
    p3->QVPageID = -1;
    // The changes add up from case to case, so the order matters: the task id set in the second
    // case is what lets icons show in those after it. Expected icons are -1 for none, 0 for a
    // changed server page, 1 for a new page in a server document, and 2 for a page outside
    // documents or in a confirmed or new document.
    const struct
    {
        const char* name;
        std::function<void()> change;
        int32_t tile;
        int32_t icon;
    } cases[] = {
        {"no rescan task", [] {}, 0, -1},
        {"page of the batch", [this] { batch->QVTaskID = 3; }, 0, 2},
        {"unchanged server page", [] {}, 1, -1},
        {"new page of a server document", [] {}, 2, 1},
        {"empty document", [] {}, 3, -1},
        {"changed server page", [this] { p2->ModificationNumber = 1; }, 1, 0},
        {"confirmed document", [this] { d1->SetRescanConfirmed(true); }, 1, 2},
        {"new document", [this] { d1->QVDocumentID = -1; }, 2, 2},
    };
    for (const auto& c : cases) {
        c.change();
        EXPECT_EQ(tiles->GetTile(c.tile)->GetServerStateIcon(), c.icon) << c.name;
    }

    // Beside the picture's bottom-left corner, but never above the tile's middle or left of the tile.
    const CPageThumbnail* tile = tiles->GetTile(0);
    const CViewRect& image = tile->GetImageRect();
    // The page number sits at the opposite corner, so the icon's place here depends only on the
    // picture and the tile.
    const CViewRect number{image.right - 10, image.bottom - 12, image.right - 1, image.bottom};
    EXPECT_EQ(tile->GetServerStateIconPosition(number, {14, 14}),
              QPoint(std::max(image.left - 2, tile->GetTileRect().left),
                     std::max(image.bottom + 2 - 14, tile->GetTileRect().Centre().y())));
}
