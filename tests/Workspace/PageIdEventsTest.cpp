/*
 * Exercises the undo events recorded by SetID and SetRawID of a page: how they merge, what they
 * restore and which identifiers they keep alive. A change puts an event on the workspace's undo
 * stack, and CUndoGroupGuard joins several changes into one command. While the event waits there,
 * the old identifier and its files stay in use, so Undo can return to them. Clearing the stack
 * gives them back, unless the event was undone and the page has them again.
 */
#include "Workspace/Edits/PageIdEvents.h"
#include "Workspace/PageTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
class PageIdEventsTest : public PageImageTest
{
protected:
    // A fresh page identifier with a processed image of the given width.
    int32_t NewImageId(int width = 30)
    {
        const int32_t id = workspace->AllocatePageID();
        WritePageFile(id, PageFileProcessed, Pattern(Image::CT_Gray, width, 20));
        return id;
    }

    static CPageIdRecord IdRecord(int32_t id, int32_t batchId)
    {
        CPageIdRecord record;
        record.Id = id;
        // The first part of the key is the batch, which must agree for two events to merge. The
        // other two parts are the same in each record made here.
        record.Key = {batchId, -1, 1};
        return record;
    }
};
} // namespace

TEST_F(PageIdEventsTest, ChangesMergeWithinOneBatch)
{
    const struct
    {
        const char* name;
        int32_t otherBatch;
        bool raw;
        bool merges;
    } cases[] = {
        {"same batch", 4, false, true},
        {"other batch", 5, false, false},
        {"other kind of change", 4, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPagesIDRestoreEvent event(*workspace, IdRecord(workspace->AllocatePageID(), 4));
        std::unique_ptr<CUndoEvent> other;
        // The raw record has the same batch, 4, as the first event, so a refusal here cannot come
        // from the batch.
        if (c.raw) {
            CPageRawIdRecord record;
            record.Id = workspace->AllocatePageID();
            record.Key = {c.otherBatch, -1, 2};
            other = std::make_unique<CPagesRawIDRestoreEvent>(*workspace, record);
        } else {
            other =
                std::make_unique<CPagesIDRestoreEvent>(*workspace, IdRecord(workspace->AllocatePageID(), c.otherBatch));
        }

        EXPECT_EQ(event.TryMerge(other.get()), c.merges);

        // Merging moves the record instead of copying it: one and one make two here, and the other
        // event is left empty. Were both to keep it, dropping the emptied event would give back
        // identifiers that the merged one still needs.
        EXPECT_EQ(event.GetRecords().GetSize(), c.merges ? 2 : 1);
        if (c.merges) {
            EXPECT_TRUE(static_cast<CPagesIDRestoreEvent*>(other.get())->GetRecords().IsEmpty());
        }
    }
}

TEST_F(PageIdEventsTest, OneUndoRestoresEveryPageOfTheCommand)
{
    CPage* pages[] = {NewPage(batch), NewPage(batch), NewPage(batch)};
    int32_t oldIds[3];
    int32_t newIds[3];
    CUndoStack& stack = workspace->UndoStack;
    {
        // The group ends with this block, which has to close before the stack is asked for its
        // count or told to undo.
        CUndoGroupGuard command(stack);
        for (int i = 0; i < 3; ++i) {
            oldIds[i] = pages[i]->Id;
            // The pages start from different numbers, 0, 1 and 2, so Undo must bring back each
            // page's own number and not one shared value.
            pages[i]->ModificationNumber = i;
            newIds[i] = NewImageId();
            // With -1 as the last argument the modification number goes up by one, so the third
            // page goes from 2 to 3.
            pages[i]->SetID(newIds[i], -1);
            EXPECT_EQ(pages[i]->ModificationNumber, i + 1);
        }
    }
    ASSERT_EQ(stack.GetUndoGroupCount(), 1);

    stack.Undo();
    // One Undo has used up the whole command, although three pages were changed.
    EXPECT_FALSE(stack.CanUndo());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i]->Id, oldIds[i]);
        EXPECT_EQ(pages[i]->ModificationNumber, i);
        EXPECT_TRUE(pages[i]->IsSelected());
    }

    stack.Redo();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i]->Id, newIds[i]);
        EXPECT_EQ(pages[i]->ModificationNumber, i + 1);
    }
}

TEST_F(PageIdEventsTest, PageChangedTwiceInOneCommandUndoesToItsFirstImage)
{
    CPage* page = NewPage(batch);
    const int32_t first = page->Id;
    const int32_t second = NewImageId(31);
    const int32_t third = NewImageId(32);
    CUndoStack& stack = workspace->UndoStack;
    {
        // Both changes belong to one command, so the number goes from 0 over 1 to 2, and Undo has
        // to skip the state in between.
        CUndoGroupGuard command(stack);
        page->SetID(second, -1);
        page->SetID(third, -1);
    }

    stack.Undo();
    EXPECT_EQ(page->Id, first);
    EXPECT_EQ(page->ModificationNumber, 0);
    EXPECT_TRUE(page->IsSelected());
    // No page shows this image after Undo, yet its identifier stays taken while the command can
    // still be redone.
    EXPECT_TRUE(workspace->GetPageIDs().IsUsed(second));

    stack.Redo();
    EXPECT_EQ(page->Id, third);
    EXPECT_EQ(page->ModificationNumber, 2);
    // The width of 32 shows that the file of the third image survived the Undo.
    EXPECT_EQ(SizeOf(page->GetImage()).Width, 32);
}

TEST_F(PageIdEventsTest, RawImageChangeComesBackWithItsSource)
{
    CPage* page = NewPage(batch);
    // The argument is the number of references the new raw identifier starts with, here one for
    // this page.
    page->RawId = workspace->AllocateRawImageID(1);
    page->RawIndex = 2;
    page->SourceInfo = CPageSourceInfo(u"/scans/a.tif"_s, 2);
    page->ModificationNumber = 4;
    const int32_t oldRawId = page->RawId;
    const int32_t oldId = page->Id;
    const CPageSourceInfo oldSource = page->SourceInfo;
    const int32_t rawId = workspace->AllocateRawImageID(1);
    const int32_t id = NewImageId();
    const CPageSourceInfo source(u"Scanner"_s, -1);

    // One call replaces the raw identifier, its index, the page identifier and the source. They
    // form a single event, so one Undo brings back all four.
    page->SetRawID(rawId, 0, id, source, -1);
    EXPECT_EQ(page->ModificationNumber, 5);

    workspace->UndoStack.Undo();
    EXPECT_EQ(page->RawId, oldRawId);
    EXPECT_EQ(page->RawIndex, 2);
    EXPECT_EQ(page->Id, oldId);
    EXPECT_EQ(page->SourceInfo, oldSource);
    EXPECT_EQ(page->ModificationNumber, 4);

    workspace->UndoStack.Redo();
    EXPECT_EQ(page->RawId, rawId);
    EXPECT_EQ(page->Id, id);
    EXPECT_EQ(page->SourceInfo, source);
    EXPECT_EQ(page->ModificationNumber, 5);
    // The page has left the old raw image again, so the one reference that remains is held by the
    // event for the next Undo.
    EXPECT_EQ(workspace->GetRawImageIDs().GetReferences(oldRawId), 1);
}

TEST_F(PageIdEventsTest, DroppedEventsGiveBackTheOldFiles)
{
    // Two pages share one raw file; each gets an image of its own.
    CPage* first = NewPage(batch);
    CPage* second = NewPage(batch);
    const int32_t rawId = workspace->AllocateRawImageID(2);
    first->RawId = rawId;
    second->RawId = rawId;
    const CUnicodeString raw = GetWorkspaceItemFilePath(rawId, PageFileRaw);
    WriteImages(raw, {Pattern(Image::CT_Gray, 30, 20)});
    const int32_t firstOldId = first->Id;
    // Gives the old identifier a file, so that its removal can be observed.
    WritePageFile(firstOldId, PageFileSmallThumbnail, Pattern(Image::CT_Gray, 30, 20));
    CUndoStack& stack = workspace->UndoStack;

    // The event takes over the first page's reference to the raw file. Clearing the stack releases
    // it, the count drops from 2 to 1, and the file stays for the second page.
    first->SetRawID(-1, 0, NewImageId(), {}, -1);
    stack.Clear();
    EXPECT_FALSE(Exists(firstOldId, PageFileSmallThumbnail));
    EXPECT_FALSE(workspace->GetPageIDs().IsUsed(firstOldId));
    EXPECT_TRUE(FileSystem::Exists(raw));
    EXPECT_EQ(workspace->GetRawImageIDs().GetReferences(rawId), 1);

    // Now the last reference goes, from 1 to 0, and the raw file is deleted with it.
    second->SetRawID(-1, 0, NewImageId(), {}, -1);
    stack.Clear();
    EXPECT_FALSE(FileSystem::Exists(raw));
    EXPECT_FALSE(workspace->GetRawImageIDs().IsUsed(rawId));

    // An undone event owns nothing: the identifiers it gave back stay with the page.
    const int32_t id = second->Id;
    second->SetID(NewImageId(), -1);
    // Undo has to come before Clear. Cleared first, the event would still own the old identifier
    // and would take its files away.
    stack.Undo();
    stack.Clear();
    EXPECT_EQ(second->Id, id);
    EXPECT_TRUE(workspace->GetPageIDs().IsUsed(id));
    EXPECT_TRUE(Exists(id, PageFileProcessed));
}

TEST_F(PageIdEventsTest, ExportingBatchRefusesTheChange)
{
    CPage* page = NewPage(batch);
    const int32_t id = page->Id;
    const int32_t newId = NewImageId();
    batch->SetExportStage(ExportStage::Process);

    const std::function<void()> changes[] = {
        [&] { page->SetID(newId, -1); },
        [&] { page->SetRawID(-1, 0, newId, {}, -1); },
    };
    // Both changes use the same page and the same new identifier. That works because a refusal
    // comes before anything is changed or recorded.
    for (const auto& change : changes) {
        try {
            change();
            ADD_FAILURE() << "not refused";
        } catch (const CCheckException& e) {
            EXPECT_EQ(e.MessageId(), u"ERR_PY_MODIFY_EXPORTING_BATCH"_s);
        }
        EXPECT_EQ(page->Id, id);
        EXPECT_EQ(page->ModificationNumber, 0);
        EXPECT_FALSE(workspace->UndoStack.CanUndo());
    }
}

TEST_F(PageIdEventsTest, UndoOfAVanishedPageKeepsTheEvent)
{
    CPage* page = NewPage(batch);
    const int32_t oldId = page->Id;
    page->SetID(NewImageId(), -1);
    // The batch forgets the page first, so that Undo cannot find a deleted object through it.
    // Detach then hands the page over to be deleted.
    batch->UnregisterItem(page);
    delete page->Detach();
    RecordingWarningSink sink;

    workspace->UndoStack.Undo();

    // The failure becomes one warning instead of an exception, and the event stays on the stack,
    // still holding the old identifier.
    EXPECT_EQ(sink.warnings.size(), 1);
    EXPECT_TRUE(workspace->UndoStack.CanUndo());
    EXPECT_TRUE(workspace->GetPageIDs().IsUsed(oldId));
}

TEST_F(PageIdEventsTest, NewIdentifierGetsPreviewsChecksAndNotifications)
{
    // Switched on so that the new image, written below with 100 dpi, leaves a warning on the page.
    workspace->BatchTypes.FindByUID({})->PageSizeChecking.CheckResolution = true;
    CPage* page = NewPage(batch);
    // These four values imitate a page that lost its image and shows a thumbnail. SetID must
    // replace them, or the page would go on showing the old state.
    page->IsGeometryKnown = true;
    page->IsImageMissing = true;
    page->HasServerThumbnail = true;
    page->ServerThumbnailBitmap = QImage(4, 4, QImage::Format_Mono);
    const int32_t id = workspace->AllocatePageID();
    WritePageFile(id, PageFileProcessed, Pattern(Image::CT_Gray, 30, 20, 100, 100));
    // Emptied after the preparations, so that the notifications found later come from SetID.
    callback.calls.clear();

    // An explicit number is taken as it is: the page gets 7, not the old number plus one.
    page->SetID(id, 7);

    EXPECT_EQ(page->ModificationNumber, 7);
    EXPECT_FALSE(page->IsImageMissing);
    EXPECT_TRUE(page->ServerThumbnailBitmap.isNull());
    EXPECT_EQ(page->ImageRect, QRect(0, 0, 30, 20));
    EXPECT_TRUE(Exists(id, PageFileSmallThumbnail));
    EXPECT_TRUE(Exists(id, PageFileTinyThumbnail));
    EXPECT_FALSE(page->CheckWarnings.isEmpty());
    EXPECT_TRUE(callback.calls.contains(u"Changed:"_s + page->GetName()));
    EXPECT_TRUE(callback.calls.contains(u"Changed:Mail"_s));
    EXPECT_EQ(batch->FindPage(page->GetId()), page);
}
