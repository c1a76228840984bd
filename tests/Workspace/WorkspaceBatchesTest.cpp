/*
 * Tests what happens to whole batches: where new ones are placed, what deletion selects, refuses
 * and keeps for undo, and what leaving a batch does to it. The tests start from the fixture's one
 * batch, Mail, act through the workspace and compare batch names, trees, log text and files on
 * disk. Batches are found again by ID after a deletion has been undone, since a pointer from
 * before it must not be used.
 */
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Services/Log/Log.h"
#include "Services/Settings/SharedDefs.h"
#include "Workspace/EditsTestSupport.h"
#include "Workspace/Items/WorkspaceItemPtrArray.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <sstream>

using namespace Qt::StringLiterals;

namespace
{
class WorkspaceBatchesTest : public EditsTest
{
protected:
    // Adds a batch as a command would, with its creation script. The result is null when that
    // script deletes the batch.
    CBatch* Add(CBatch* predecessor, const QString& name = {})
    {
        return workspace->AddBatch(predecessor, workspace->AllocateBatchItemID(), {}, -1, false, {}, nullptr, name, {},
                                   nullptr, nullptr, false);
    }

    QStringList BatchNames() const
    {
        QStringList names;
        for (const CWorkspaceItem* child = workspace->First(); child; child = child->Next())
            names << child->GetName();
        return names;
    }

    // The batch's element as the workspace file holds it, without the selection marks.
    static QString Element(CBatch* batch)
    {
        pugi::xml_document document;
        pugi::xml_node element = document.append_child("Item");
        batch->Serialize(element, false, false);
        std::ostringstream out;
        element.print(out, "", pugi::format_raw);
        // Undoing a deletion selects the batch it restores, so the mark would make otherwise equal
        // elements differ.
        return QString::fromStdString(out.str()).remove(QRegularExpression(u" Selected=\"true\""_s));
    }
};
} // namespace

// Without a predecessor a batch goes to the front, otherwise directly after the given one. A batch
// added without a name gets the standard name and a number.
TEST_F(WorkspaceBatchesTest, NewBatchesGoFirstOrAfterTheirPredecessor)
{
    CFakeEventScripts scripts;
    CBatch* first = Add(nullptr);
    const QString standard = Messages::Text(u"MSG_PY_BATCH_NAME"_s);
    EXPECT_EQ(first->GetName(), standard + u" 1"_s);
    CBatch* second = Add(batch, u"Post"_s);
    EXPECT_EQ(BatchNames(), (QStringList{first->GetName(), u"Mail"_s, u"Post"_s}));
    EXPECT_EQ(scripts.events, (QList<int32_t>{ScriptEvent::OnBatchCreated, ScriptEvent::OnBatchCreated}));
    EXPECT_EQ(workspace->FindBatchByID(second->GetId()), second);
    EXPECT_TRUE(callback.calls.contains(u"BatchCount"_s));

    // Undo deletes it again and says so in the log; redo makes it again, without its script.
    const int32_t id = second->GetId();
    // From here on the batch is reached by its ID, as undo deletes the object that second points
    // to.
    workspace->UndoStack.Undo();
    EXPECT_EQ(BatchNames(), (QStringList{first->GetName(), u"Mail"_s}));
    EXPECT_TRUE(LogText().contains(Messages::Format(u"MSG_PY_LOG_DELETE_BATCH"_s, {u"Post"_s})));
    workspace->UndoStack.Redo();
    EXPECT_EQ(BatchNames(), (QStringList{first->GetName(), u"Mail"_s, u"Post"_s}));
    EXPECT_TRUE(workspace->FindBatchByID(id));
    // Still the two events of the two Add calls, so redo ran no creation script.
    EXPECT_EQ(scripts.events.size(), 2);
}

TEST_F(WorkspaceBatchesTest, AScriptThatDeletesTheNewBatchLeavesNone)
{
    CFakeEventScripts scripts;
    scripts.action = [this](int32_t, const CWorkspaceItemArray& items) {
        workspace->DeleteBatch(static_cast<CBatch*>(items[0]), true);
    };
    // The batch is gone by the time its creation script returns, so the caller must get null and
    // not a pointer to it.
    EXPECT_EQ(Add(nullptr, u"Gone"_s), nullptr);
    EXPECT_EQ(BatchNames(), QStringList{u"Mail"_s});
}

// The order is A, B, C, D, and C is bound to a rescan task, so the list shows it only with the
// rescan tab active. Deleting B therefore selects D rather than C, and deleting D goes back past C
// to B. With the type filter on, deleting A skips B as well, because only D shares A's type.
TEST_F(WorkspaceBatchesTest, DeletionSelectsANeighbourThatTheBatchListShows)
{
    const struct
    {
        const char* what;
        QList<int> deleted;
        bool rescanTab;
        bool typeFilter;
        QString selected;
    } cases[] = {
        {"the last batch: the one before it", {3}, false, false, u"B"_s},
        {"a batch in the middle: the one after it", {1}, false, false, u"D"_s},
        {"with the rescan tasks shown: only such a batch", {0}, true, false, u"C"_s},
        {"with the type filter: only a batch of the same type", {0}, false, true, u"D"_s},
        {"two batches: after the last of them", {0, 1}, false, false, u"D"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        auto* type = new CBatchType;
        type->UID = u"{T}"_s;
        type->Name = u"T"_s;
        workspace->BatchTypes.Add(type, true);
        // A and D of type T, C bound to a rescan task.
        batch->SetName(u"A"_s, {});
        batch->ChangeType(u"{T}"_s, nullptr, {});
        CBatch* b = NewBatch(u"B"_s);
        CBatch* rescan = NewBatch(u"C"_s);
        rescan->QVTaskID = 9;
        CBatch* d = NewBatch(u"D"_s);
        d->ChangeType(u"{T}"_s, nullptr, {});
        // The numbers in the deleted lists are indexes into this array.
        CWorkspaceItem* batches[] = {batch, b, rescan, d};
        callback.rescanTabActive = c.rescanTab;
        callback.typeFilterOn = c.typeFilter;
        CWorkspaceItemArray deleted;
        for (int index : c.deleted)
            deleted.Add(batches[index]);
        workspace->DeleteBatches(deleted, false);
        EXPECT_EQ(Selection(), QStringList{c.selected});
    }
}

// The batch that cannot be deleted comes second in the list, so a deletion that checked batches
// one at a time would already have removed Mail. Both must remain, with nothing to undo.
TEST_F(WorkspaceBatchesTest, DeletionIsRefusedBeforeAnythingChanges)
{
    CBatch* other = NewBatch(u"Other"_s);
    const struct
    {
        const char* what;
        std::function<void()> action;
        QString error;
    } cases[] = {
        {"a batch being exported",
         [this, other] {
             other->SetExportStage(ExportStage::Process);
             workspace->DeleteBatches({batch, other}, false);
         },
         u"ERR_PY_MODIFY_EXPORTING_BATCH"_s},
        {"a batch whose page is in use",
         [this, other] {
             // Clears the stage left by the first case, so the refusal can come only from the page
             // in use.
             other->SetExportStage(ExportStage::Before);
             // The page counts as in use while this array lives, so it has to outlast the call
             // below.
             CWorkspaceItemPtrArray held(NewPage(other));
             workspace->DeleteBatches({batch, other}, false);
         },
         u"ERR_PY_REMOVING_LOCKED_ITEMS"_s},
    };
    for (const auto& c : cases) {
        try {
            c.action();
            ADD_FAILURE() << c.what;
        } catch (const CCheckException& e) {
            EXPECT_EQ(e.MessageId(), c.error) << c.what;
        }
        EXPECT_EQ(BatchNames(), (QStringList{u"Mail"_s, u"Other"_s})) << c.what;
        EXPECT_FALSE(workspace->UndoStack.CanUndo()) << c.what;
    }
}

// Fills a batch with properties, attachments, pages and an empty document, then compares its
// serialized form after each undo. The files on disk must last as long as the history can still
// bring the batch back.
TEST_F(WorkspaceBatchesTest, ADeletedBatchComesBackCompleteEachTime)
{
    CBatch* first = NewBatch(u"First"_s);
    // Moves First ahead of Mail. The batch added after it then has a neighbour on each side, so
    // undo has to find the exact place.
    workspace->InsertChildAfter(first->Detach(), nullptr);
    CBatch* deleted = NewBatch(u"Deleted"_s, first);
    deleted->SetPriority(ItemPriority::High);
    deleted->Comment = u"urgent"_s;
    deleted->QVBatchID = 31;
    deleted->QVProjectID = 32;
    deleted->RegistrationParameters.Change([&](auto& v) { v.SetSize(1); });
    deleted->RegistrationParameters.Change([&](auto& v) { v[0].Name = u"Customer"_s; });
    deleted->RegistrationParameters.Change([&](auto& v) { v[0].Value = u"ACME"_s; });
    deleted->CustomProperties.Change([&](auto& v) { v.SetAt(u"origin"_s, u"mail room"_s); });
    const int32_t attachments[] = {NewAttachment(deleted, u"cover"_s),
                                   NewAttachment(NewDocument(deleted, u"Letter"_s), u"note"_s)};
    NewPageWithFile(deleted->GetFirstDocument());
    NewPageWithFile(deleted->GetFirstDocument());
    NewPageWithFile(deleted);
    NewDocument(deleted, u"Empty"_s);
    const int32_t id = deleted->GetId();
    const QString element = Element(deleted);
    // The three pages made above are the first in this workspace and have the IDs 0 to 2.
    const QList<int32_t> pageIds{0, 1, 2};
    CUndoStack& stack = workspace->UndoStack;
    const auto filesExist = [&] {
        bool all = QFile::exists(GetAttachmentFilePath(attachments[0])) &&
                   QFile::exists(GetAttachmentFilePath(attachments[1]));
        for (int32_t page : pageIds)
            all = all && PageFileExists(page);
        return all;
    };

    {
        // Puts all that the deletion records into one group, so a single Undo brings everything
        // back.
        CUndoGroupGuard command(stack);
        workspace->DeleteBatch(deleted, false);
    }
    EXPECT_EQ(BatchNames(), (QStringList{u"First"_s, u"Mail"_s}));
    // The second round matters because it undoes what Redo recorded, not the original deletion.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        stack.Undo();
        EXPECT_EQ(BatchNames(), (QStringList{u"First"_s, u"Deleted"_s, u"Mail"_s}));
        CBatch* restored = workspace->FindBatchByID(id);
        ASSERT_TRUE(restored);
        EXPECT_EQ(Element(restored), element);
        EXPECT_TRUE(restored->IsSelected());
        EXPECT_EQ(restored->GetExportStage(), ExportStage::Before);
        EXPECT_TRUE(filesExist());
        stack.Redo();
        EXPECT_FALSE(workspace->FindBatchByID(id));
        // Redo deletes the batch again but leaves its files, which the next undo needs.
        EXPECT_TRUE(filesExist());
    }

    // Once the deletion has dropped out of the history its files are gone, not before.
    CBatch* mail = workspace->FindBatchByID(batch->GetId());
    // Each priority change is a group of its own. The deletion and the first MaxGroups - 1 changes
    // just fill the history, so the files still exist at the start of every pass, and the last
    // change pushes the deletion out. With i % 5 each value differs from the one set a pass
    // earlier.
    for (int32_t i = 0; i < CUndoStack::MaxGroups; ++i) {
        EXPECT_TRUE(filesExist()) << i;
        mail->SetPriority(i % 5);
    }
    EXPECT_FALSE(QFile::exists(GetAttachmentFilePath(attachments[0])));
    EXPECT_FALSE(QFile::exists(GetAttachmentFilePath(attachments[1])));
    EXPECT_FALSE(PageFileExists(0));
}

// A restored batch must not look unsent: its stage, result, tasks and the marks on single items
// come back as they were, in contrast to a batch that was never exported.
TEST_F(WorkspaceBatchesTest, AnUndoneDeletionKeepsWhatWasExportedAlready)
{
    const struct
    {
        const char* what;
        int32_t stage;
    } cases[] = {{"partly exported", ExportStage::PartlyExported}, {"completely exported", ExportStage::Complete}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        CDocument* document = NewDocument(batch, u"Letter"_s);
        CPage* sent = NewPageWithFile(document);
        NewPageWithFile(document);
        batch->AddPartlyExportTask(12, u"/out/Mail"_s, {}, u"noon"_s, u"network down"_s, ExportDestination::Folder,
                                   CExportOptions());
        batch->ExportResult = u"/out"_s;
        document->SetExportedByTask(12, true);
        // Only the first of the two pages is marked, so the checks below can tell restored marks
        // from marks spread over the whole document.
        sent->SetExportedByTask(12, true);
        batch->SetExportStage(c.stage);
        const int32_t id = batch->GetId();
        CUndoStack& stack = workspace->UndoStack;

        workspace->DeleteBatch(batch, false);
        for (int round = 0; round < 2; ++round) {
            stack.Undo();
            CBatch* restored = workspace->FindBatchByID(id);
            ASSERT_TRUE(restored);
            EXPECT_EQ(restored->GetExportStage(), c.stage);
            EXPECT_EQ(restored->ExportResult, u"/out"_s);
            ASSERT_TRUE(restored->HasPartlyExportTask(12));
            EXPECT_EQ(restored->GetPartlyExportTask(12).ResultPath, u"/out/Mail"_s);
            CDocument* letter = restored->GetFirstDocument();
            EXPECT_TRUE(letter->IsExportedByTask(12));
            EXPECT_TRUE(restored->GetFirstPage()->IsExportedByTask(12));
            EXPECT_FALSE(restored->GetLastPage()->IsExportedByTask(12));
            stack.Redo();
            EXPECT_FALSE(workspace->FindBatchByID(id));
        }
    }
}

// Selecting another batch removes the empty documents of the one left behind and checks its pages
// for files, but only when no command is open.
TEST_F(WorkspaceBatchesTest, LeavingABatchTidiesItOutsideCommands)
{
    CBatch* other = NewBatch(u"Other"_s);
    workspace->SelectItem(batch, false, false);
    NewDocument(batch, u"Empty"_s);
    NewPageWithFile(NewDocument(batch, u"Full"_s));
    // Made without a file, unlike the page in Full, so this is the page that must be reported as
    // missing.
    CPage* gone = NewPage(batch);
    RecordingWarningSink warnings;

    // Inside a command, and while undo replays, the batch is left as it is.
    {
        CUndoGroupGuard command(workspace->UndoStack);
        workspace->SelectItem(other, false, false);
    }
    // The page in Full is the first one created and has ID 0; the other ID is taken from the page
    // itself.
    EXPECT_EQ(Tree(batch), QString(u"Empty[] Full[p0] p%1"_s).arg(gone->Id));
    workspace->SelectItem(batch, false, false);
    EXPECT_TRUE(warnings.warnings.isEmpty());

    // A plain click elsewhere removes its empty documents, with undo, and reports pages without files.
    workspace->SelectItem(other, false, false);
    EXPECT_EQ(workspace->GetActiveBatch(), other);
    EXPECT_EQ(Tree(batch), QString(u"Full[p0] p%1"_s).arg(gone->Id));
    EXPECT_EQ(warnings.warnings.size(), 1);
    EXPECT_TRUE(gone->IsImageMissing);
    // One undo is enough to bring the empty document back, so its removal forms a single step.
    workspace->UndoStack.Undo();
    EXPECT_EQ(Tree(batch), QString(u"Empty[] Full[p0] p%1"_s).arg(gone->Id));
}

TEST_F(WorkspaceBatchesTest, AnotherCurrentTypeLeavesTheActiveBatchOfTheOldOne)
{
    workspace->SelectItem(batch, false, false);
    // A change that names no type keeps the active batch. The next one names a type that the batch
    // does not have, which clears both the active batch and the selection.
    workspace->OnBatchTypeChanged({});
    EXPECT_EQ(workspace->GetActiveBatch(), batch);
    workspace->OnBatchTypeChanged(u"{Other}"_s);
    EXPECT_EQ(workspace->GetActiveBatch(), nullptr);
    EXPECT_EQ(workspace->GetSelectionCount(), 0);
    EXPECT_EQ(workspace->GetCurrentBatchTypeUID(), u"{Other}"_s);
}
