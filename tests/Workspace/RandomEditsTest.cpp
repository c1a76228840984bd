/*
 * Runs long seeded sequences of random workspace edits against a small model: a list of saved
 * texts and an index into it. An edit goes through Command, which puts it in one undo group and
 * has Record append the text that Snapshot takes; Undo and Redo move just the index, so the live
 * workspace can be compared with the text at that index. Begin has to come first in a run, as it
 * seeds the generator and puts the starting text into the list. ChangeValue sets many values
 * outside an undo group, so the test that uses it compares the saved forms and not the history.
 */
#include "Platform/Image/ImageClasses.h"
#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/FileSystem.h"
#include "Workspace/EditsTestSupport.h"
#include "Workspace/Scripts/ScriptWorkspaceItem.h"
#include "Workspace/Scripts/ScriptWorkspaceItems.h"
#include "Workspace/Scripts/WorkspaceScriptObject.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;

namespace
{
// Long random runs of the operator's edits (batches, documents and pages added, deleted and moved within
// their batch, priorities and names changed, clicks) mixed with undo and redo. After every step the saved
// workspace must be the one expected at that point of the history, and no file of an item in the tree may
// be missing; once the history is cleared no file may be left that no item uses. Every save must hold
// every change: what a start reads (the file and its journal) is what a whole write puts in the file. No
// modified mark is set here: the code under test sets them.
class RandomEditsTest : public EditsTest
{
protected:
    // Both ends of the distribution are included, hence count - 1: Pick(4) gives 0 to 3. The count
    // must be at least 1, so callers look for an empty list before they pick from it.
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }
    // True for the draws 0 to percent - 1, so Chance(20) holds for 0 to 19 out of 100. Draws come
    // from the one generator that Pick uses: a call added, removed or put elsewhere changes all
    // that a seed does after it.
    bool Chance(int percent) { return Pick(100) < percent; }

    // The saved workspace without what undo does not keep: the selection and the active batch.
    QString Snapshot()
    {
        // Taking a snapshot really saves, and it is a check in itself: the text just saved must
        // equal a whole write. So recorded commands test the save as well, even in tests that look
        // at something else.
        workspace->Save();
        QString text = SavedWorkspace();
        EXPECT_EQ(text, WholeWorkspace());
        // Clicks change these two without an undo group, so the state after an undo may rightly
        // differ from the recorded one in them. The comparison above ran on the uncut text, so a
        // save that loses a selection mark still fails.
        text.remove(QRegularExpression(u" Selected=\"true\""_s));
        text.remove(QRegularExpression(u"<ActiveBatchIndex>[^<]*</ActiveBatchIndex>"_s));
        return text;
    }

    // Does to the texts what a new command does to the undo list: those after the present
    // position, which could have been redone, are cut off before the new one is appended. With
    // four texts and position 1, two remain, the new one becomes the third and position becomes 2.
    void Record(const QString& what)
    {
        history.resize(position + 1);
        history.append(Snapshot());
        ++position;
        // The undo list keeps the last groups only.
        if (position > CUndoStack::MaxGroups) {
            // There is one text more than there are groups, because the first is the state before
            // the oldest group. When that group drops out, its starting text goes too and the
            // index moves with it; otherwise undoing all kept groups would end at position 1,
            // where nothing is left to undo.
            history.removeFirst();
            --position;
        }
        steps << what;
    }

    // One command of the operator: one undo group.
    void Command(const QString& what, const std::function<void()>& edit)
    {
        // Counted before the guard exists and again after the inner block has ended its life, so
        // the comparison sees the finished group.
        const int groups = workspace->UndoStack.GetUndoGroupCount();
        {
            CUndoGroupGuard group(workspace->UndoStack);
            edit();
        }
        // A full list drops its oldest group for the new one and its count stays the same, so 1 is
        // added: MaxGroups + 1 is greater than MaxGroups. Below that the count must really grow. A
        // failure returns before Record, and the test loops then stop at HasFailure().
        ASSERT_GT(workspace->UndoStack.GetUndoGroupCount() + (groups == CUndoStack::MaxGroups ? 1 : 0), groups)
            << what.toStdString();
        Record(what);
    }

    QList<CBatch*> Batches() const
    {
        QList<CBatch*> batches;
        // Direct children of the workspace are taken to be batches, so the cast does without a
        // look at the type.
        for (CWorkspaceItem* child = workspace->First(); child; child = child->Next())
            batches << static_cast<CBatch*>(child);
        return batches;
    }

    // Walks on from the batch through documents and pages alike until GetNextItem gives null. The
    // batch itself is not in the result. The list is a copy, from which callers may take entries
    // without touching the tree.
    static QList<CWorkspaceItem*> ItemsOf(CBatch* batch, int32_t kind)
    {
        QList<CWorkspaceItem*> items;
        for (CWorkspaceItem* item = batch->GetNextItem(batch); item; item = batch->GetNextItem(item)) {
            if (item->GetType() == kind)
                items << item;
        }
        return items;
    }

    // Null when the workspace has no batch; Step then adds one whatever it has rolled.
    CBatch* AnyBatch()
    {
        const QList<CBatch*> batches = Batches();
        return batches.isEmpty() ? nullptr : batches[Pick(batches.size())];
    }

    // The file is written before an item names it, because CheckFiles wants a file for each
    // identifier it finds. Called inside the command that adds the item, so that item and
    // attachment are one step of the history.
    void Attach(CWorkspaceItem* item)
    {
        const int32_t id = workspace->AllocateAttachmentID();
        WriteFile(GetAttachmentFilePath(id), "attachment");
        item->AttachmentIDs.Change([id](CMap<CUnicodeString, int32_t>& ids) { ids.SetAt(u"a"_s, id); });
    }

    void AddBatch()
    {
        const QString name = u"B"_s + QString::number(++counter);
        Command(u"add batch "_s + name, [&] {
            // The predecessor is null in half of the draws, and also when there is no batch to
            // choose, so adding is tried with and without one.
            CBatch* predecessor = Chance(50) ? AnyBatch() : nullptr;
            CBatch* added = workspace->AddBatch(predecessor, workspace->AllocateBatchItemID(), {}, -1, false, {},
                                                nullptr, name, {}, nullptr, nullptr, false);
            if (Chance(30))
                Attach(added);
        });
    }

    void DeleteBatches(CBatch* batch)
    {
        // The name for the step list is put together before the edit runs, while the batch is
        // still in the tree.
        Command(u"delete batch "_s + batch->GetName(), [&] {
            CWorkspaceItemArray batches{batch};
            // The second batch is the direct successor of the first, so the array is in tree order
            // and one group covers the deletion of two neighbours.
            if (batch->Next() && Chance(30))
                batches.Add(batch->Next());
            workspace->DeleteBatches(batches, Chance(20));
        });
    }

    void AddDocument(CBatch* batch)
    {
        const QString name = u"D"_s + QString::number(++counter);
        Command(u"add document "_s + name, [&] {
            CWorkspaceItem* place = batch;
            // Without children, or in 30 of 100 draws, the place stays the batch itself and the
            // second argument below is true. Otherwise it is a child up to seven siblings from the
            // first, stopping at the last: with three children and a draw of 5 the third is taken.
            if (batch->HasChildren() && Chance(70)) {
                place = batch->First();
                for (int n = Pick(8); n > 0 && place->Next(); --n)
                    place = place->Next();
            }
            CDocument* added = batch->AddDocument(place, place == batch, Chance(20), {}, ItemPriority::Normal, nullptr,
                                                  name, {}, -1, {}, {});
            if (Chance(30))
                Attach(added);
        });
    }

    // One page, or two pages of one raw image file.
    void AddPages(CBatch* batch)
    {
        Command(u"add pages to "_s + batch->GetName(), [&] {
            const QList<CWorkspaceItem*> documents = ItemsOf(batch, ItemType::Document);
            const QList<CWorkspaceItem*> pages = ItemsOf(batch, ItemType::Page);
            CWorkspaceItem* place = batch;
            bool inside = true;
            // Choice 1 puts the page into a document, 2 after a page and 3 after a document.
            // Choice 0, or a choice whose list is empty, leaves it to go into the batch itself.
            const int choice = Pick(4);
            if (choice == 1 && !documents.isEmpty()) {
                place = documents[Pick(documents.size())];
            } else if (choice == 2 && !pages.isEmpty()) {
                place = pages[Pick(pages.size())];
                inside = false;
            } else if (choice == 3 && !documents.isEmpty()) {
                place = documents[Pick(documents.size())];
                inside = false;
            }
            const int count = Chance(25) ? 2 : 1;
            // -1 stands for no raw image. Two pages share one raw identifier and are told apart by
            // the image index i, 0 and 1; a single page has no raw file here.
            const int32_t raw = count == 2 ? workspace->AllocateRawImageID(2) : -1;
            if (raw != -1)
                WriteFile(GetWorkspaceItemFilePath(raw, PageFileRaw), "raw");
            for (int i = 0; i < count; ++i) {
                // The page file is there before the page joins the tree, so no item names a file
                // that does not exist yet.
                const int32_t id = workspace->AllocatePageID();
                WriteFile(GetWorkspaceItemFilePath(id, PageFileProcessed), "page");
                CPage* page = batch->AddPage(place, inside, raw, i, id, CPageSourceInfo(), -1, -1, Chance(20));
                if (Chance(15))
                    Attach(page);
                // The next page goes right behind this one, so the two pages of a raw file are
                // neighbours in the order of their images.
                place = page;
                inside = false;
            }
        });
    }

    void RemoveItems(CBatch* batch)
    {
        const int32_t kind = Chance(50) ? ItemType::Document : ItemType::Page;
        QList<CWorkspaceItem*> candidates = ItemsOf(batch, kind);
        // With nothing to remove there must be no command at all, since Command insists on a new
        // undo group.
        if (candidates.isEmpty())
            return;
        CWorkspaceItemArray removed;
        // One to three items, but no more than there are: with two candidates the count is 1 or 2.
        // takeAt removes what it returns, so no item is drawn twice. The array is in the order of
        // the draws, not of the tree.
        const int count = 1 + Pick(std::min<int>(3, candidates.size()));
        for (int i = 0; i < count; ++i)
            removed.Add(candidates.takeAt(Pick(candidates.size())));
        Command(u"remove %1 items of "_s.arg(count) + batch->GetName(),
                [&] { batch->RemoveItems(removed, Chance(20)); });
    }

    void ChangeBatch(CBatch* batch)
    {
        if (Chance(50)) {
            // Adding 1 to 4 modulo 5 cannot give the old priority again: from 3 the results are 4,
            // 0, 1 and 2. The value has to change, because Command expects the edit to make an
            // undo group.
            Command(u"priority of "_s + batch->GetName(),
                    [&] { batch->SetPriority((batch->GetPriority() + 1 + Pick(4)) % 5); });
        } else {
            const QString name = u"R"_s + QString::number(++counter);
            Command(u"rename "_s + batch->GetName(), [&] { batch->SetName(name, {}); });
        }
    }

    // A document or a page moved to another place in its batch: into a document or the batch, or after a
    // document or a page.
    void MoveWithinBatch(CBatch* batch)
    {
        const int32_t kind = Chance(30) ? ItemType::Document : ItemType::Page;
        QList<CWorkspaceItem*> candidates = ItemsOf(batch, kind);
        if (candidates.isEmpty())
            return;
        // Taken out of the candidates, so that the item cannot be chosen below as its own
        // neighbour.
        CWorkspaceItem* moved = candidates.takeAt(Pick(candidates.size()));
        const QList<CWorkspaceItem*> documents = ItemsOf(batch, ItemType::Document);
        CWorkspaceItem* target = batch;
        bool inside = true;
        // Only a page may go inside a document. A document goes into the batch or behind another
        // document, and a page can also go behind another page. If neither draw succeeds, the
        // target stays the batch with inside true.
        if (kind == ItemType::Page && !documents.isEmpty() && Chance(40)) {
            target = documents[Pick(documents.size())];
        } else if (!candidates.isEmpty() && Chance(70)) {
            target = candidates[Pick(candidates.size())];
            inside = false;
        }
        // A failed assertion leaves just the lambda; Command goes on to compare the group count.
        Command(u"move within "_s + batch->GetName(),
                [&] { ASSERT_TRUE(workspace->MoveItems({moved}, target, inside, Chance(50))); });
    }

    void RenameDocument(CBatch* batch)
    {
        const QList<CWorkspaceItem*> documents = ItemsOf(batch, ItemType::Document);
        if (documents.isEmpty())
            return;
        const QString name = u"N"_s + QString::number(++counter);
        Command(u"rename a document to "_s + name,
                [&] { CheckedCast<CDocument>(documents[Pick(documents.size())])->SetName(name, {}); });
    }

    // A click on an item outside any command: leaving a batch may remove its empty documents, which is
    // then a step of its own in the history.
    void Click(CBatch* batch)
    {
        const QList<CWorkspaceItem*> pages = ItemsOf(batch, ItemType::Page);
        // Taken before the click, to show afterwards that a mere change of selection leaves both
        // the undo and the redo side alone.
        const int groups = workspace->UndoStack.GetUndoGroupCount();
        const bool couldRedo = workspace->UndoStack.CanRedo();
        workspace->SelectItem(pages.isEmpty() || Chance(50) ? batch : pages[Pick(pages.size())], false, false);
        const QString now = Snapshot();
        // Snapshot leaves out the selection and the active batch, so equal texts mean that the
        // click changed nothing that undo keeps. If they differ, the click is recorded like a
        // command, which also cuts off the texts that could have been redone.
        if (now == history[position]) {
            EXPECT_EQ(workspace->UndoStack.GetUndoGroupCount(), groups);
            EXPECT_EQ(workspace->UndoStack.CanRedo(), couldRedo);
            return;
        }
        Record(u"click on "_s + batch->GetName());
    }

    void Undo()
    {
        // The texts stay where they are for a later redo; the index alone moves. Step calls this
        // only when CanUndo() holds, and Redo only when CanRedo() does. Neither saves, so the
        // comparison is left to the test.
        workspace->UndoStack.Undo();
        --position;
        steps << u"undo"_s;
    }

    void Redo()
    {
        workspace->UndoStack.Redo();
        ++position;
        steps << u"redo"_s;
    }

    // Identifiers that files on disk are named by, for a kind of file.
    static QSet<int32_t> IdsOnDisk(const QString& folder, const QString& extension)
    {
        QSet<int32_t> ids;
        // toInt gives 0 for a name that is no number, so a stray file of this extension appears as
        // identifier 0 instead of being passed over.
        for (const QString& name : QDir(folder).entryList({u"*."_s + extension}, QDir::Files))
            ids.insert(QFileInfo(name).completeBaseName().toInt());
        return ids;
    }

    // Sets, because two pages may share a raw image: its identifier counts once, as its file does
    // on disk.
    struct CFilesInUse
    {
        QSet<int32_t> Pages;
        QSet<int32_t> Raws;
        QSet<int32_t> Attachments;
    };

    CFilesInUse FilesInUse() const
    {
        CFilesInUse used;
        // Gathers from batches, documents and pages, the items that the steps here attach files
        // to. A step that attached one to the workspace itself would need its map added here, or
        // the file would count as left behind.
        const auto attachments = [&used](const CWorkspaceItem* item) {
            const CMap<CUnicodeString, int32_t>& ids = item->AttachmentIDs;
            for (int32_t p = ids.GetFirstPosition(); p >= 0; p = ids.GetNextPosition(p))
                used.Attachments.insert(ids.GetValueAt(p));
        };
        for (CBatch* batch : Batches()) {
            attachments(batch);
            for (CWorkspaceItem* item = batch->GetNextItem(batch); item; item = batch->GetNextItem(item)) {
                attachments(item);
                if (item->GetType() != ItemType::Page)
                    continue;
                const CPage* page = static_cast<const CPage*>(item);
                used.Pages.insert(page->Id);
                if (page->RawId != -1)
                    used.Raws.insert(page->RawId);
            }
        }
        return used;
    }

    static QString Folder(TPageFileKind kind)
    {
        return FileSystem::MergePath(GetApplicationDataPath(), GetWorkspaceItemSubfolder(kind));
    }

    // Files of the items in the tree are there; with clearedHistory nothing else is.
    void CheckFiles(bool clearedHistory)
    {
        const CFilesInUse used = FilesInUse();
        const QSet<int32_t> pages =
            IdsOnDisk(Folder(PageFileProcessed), GetWorkspaceItemFileExtension(PageFileProcessed));
        const QSet<int32_t> raws = IdsOnDisk(Folder(PageFileRaw), GetWorkspaceItemFileExtension(PageFileRaw));
        // The path for identifier 0 is built just to take the folder from it; no such file has to
        // exist.
        const QSet<int32_t> attachments = IdsOnDisk(FileSystem::GetDrivePath(GetAttachmentFilePath(0)), u"att"_s);
        // A subset is enough while there is a history: with files 1, 2 and 3 and items using 1 and
        // 3, file 2 may belong to an item that undo can bring back. After clearing, the equality
        // below makes the same file 2 a failure.
        EXPECT_TRUE(pages.contains(used.Pages)) << "page file lost";
        EXPECT_TRUE(raws.contains(used.Raws)) << "raw file lost";
        EXPECT_TRUE(attachments.contains(used.Attachments)) << "attachment file lost";
        if (clearedHistory) {
            EXPECT_EQ(pages, used.Pages) << "page file left behind";
            EXPECT_EQ(raws, used.Raws) << "raw file left behind";
            EXPECT_EQ(attachments, used.Attachments) << "attachment file left behind";
            // The workspace's own records of identifiers must shrink along with the files. An
            // identifier kept for a removed item shows here even when its file is gone.
            EXPECT_EQ(workspace->GetPageIDs().GetCount(), int32_t(used.Pages.size()));
            EXPECT_EQ(workspace->GetAttachmentIDs().GetCount(), int32_t(used.Attachments.size()));
        }
    }

    void ClearHistory()
    {
        // Clearing comes before the strict check, because until then a deleted item can return and
        // needs its files. The present state becomes the single text at position 0, with nothing
        // to undo or redo.
        workspace->UndoStack.Clear();
        history = {Snapshot()};
        position = 0;
        steps << u"clear"_s;
        CheckFiles(true);
    }

    void Step()
    {
        CBatch* batch = AnyBatch();
        // Of 100 rolls 6 add a batch and 4 delete, so batches tend to grow in number; 12 add
        // documents, 18 add pages and 12 remove items. Rolls 68 to 85 undo, and turn to redo when
        // nothing can be undone; 86 to 99 redo. If that is impossible too, the step does nothing.
        const int roll = Pick(100);
        if (!batch || roll < 6)
            AddBatch();
        else if (roll < 10)
            DeleteBatches(batch);
        else if (roll < 22)
            AddDocument(batch);
        else if (roll < 40)
            AddPages(batch);
        else if (roll < 52)
            RemoveItems(batch);
        else if (roll < 55)
            ChangeBatch(batch);
        else if (roll < 60)
            Click(batch);
        else if (roll < 65)
            MoveWithinBatch(batch);
        else if (roll < 68)
            RenameDocument(batch);
        else if (roll < 86 && workspace->UndoStack.CanUndo())
            Undo();
        else if (workspace->UndoStack.CanRedo())
            Redo();
    }

    CWorkspaceItem* AnyItemOf(CBatch* batch, int32_t kind)
    {
        const QList<CWorkspaceItem*> items = ItemsOf(batch, kind);
        return items.isEmpty() ? nullptr : items[Pick(items.size())];
    }

    // A text not used before in the run, so setting a value to it is a real change.
    QString Text() { return u"t"_s + QString::number(++counter); }

    // A property set the way a script sets it, through the item's script object.
    void SetScriptProperty(CWorkspaceItem* item)
    {
        // A script object made for this one change and ended by EndRun. The workspace has no
        // wrapper, so a null wrapper means that its properties are asked of the script object
        // itself.
        const CPtr<CWorkspaceScriptObject> run = MakeObject<CWorkspaceScriptObject>(
            *workspace, 0, CUnicodeString(), CWorkspaceItemArray(), nullptr, CUnicodeString());
        CScriptWorkspaceItem* wrapper = item == workspace.get() ? nullptr : run->WrapItem(item);
        const CPtr<IObject> object =
            wrapper
                ? wrapper->Invoke(wrapper->GetIDOfName(u"ScriptProperties"_s), DISPATCH_PROPERTYGET, {}).ObjectValue()
                : run->Invoke(run->GetIDOfName(u"ScriptProperties"_s), DISPATCH_PROPERTYGET, {}).ObjectValue();
        // A cast to a reference throws when the object is of another type, so a wrong result
        // cannot pass unnoticed. Deleting needs the property to be there; otherwise the step sets
        // it.
        auto& properties = dynamic_cast<CScriptProperties&>(*object);
        if (Chance(20) && properties.Has(u"p"_s))
            properties.Delete(u"p"_s);
        else
            properties.Set(u"p"_s, Text());
        run->EndRun();
    }

    // One change of a value that the workspace file holds, through the way the program changes it: what
    // the operator, a script or an export sets. A change that would leave the batch closed to the other
    // steps (an export under way, a server task) is saved on its way and undone within the step.
    void ChangeValue(CBatch* batch)
    {
        // Both are null when the batch has no such item, so the cases test them before use. item
        // may be null although the batch has pages: when the draw goes against the page, the
        // document is taken, and there may be none.
        auto* document = static_cast<CDocument*>(AnyItemOf(batch, ItemType::Document));
        auto* page = static_cast<CPage*>(AnyItemOf(batch, ItemType::Page));
        CWorkspaceItem* item = Chance(50) && page ? static_cast<CWorkspaceItem*>(page) : document;
        steps << u"change a value in "_s + batch->GetName();
        // Draws 0 to 18 have a case of their own, so 19 alone reaches the default. A further case
        // needs a larger count here, or the default is never run.
        switch (Pick(20)) {
        case 0:
            batch->Comment = Text();
            break;
        case 1:
            batch->RegistrationParameters = Values(Text());
            break;
        case 2:
            SetScriptProperty(Chance(20) ? static_cast<CWorkspaceItem*>(workspace.get()) : batch);
            break;
        case 3:
            if (item)
                SetScriptProperty(item);
            break;
        case 4:
            // Tasks 1 to 3, so that over a run marks of the same task are set again and taken
            // away.
            if (item)
                item->SetExportedByTask(1 + Pick(3), Chance(70));
            break;
        case 5:
            if (document) {
                document->Comment = Text();
                document->TemplateName = Text();
            }
            break;
        case 6:
            if (document)
                document->RegistrationParameters = Values(Text());
            break;
        case 7:
            if (page) {
                page->QVPageID = Chance(50) ? -1 : Pick(1000);
                page->QVPageVersion = Pick(5);
            }
            break;
        case 8:
            // A turned page gets a new image under a new page identifier.
            if (page) {
                Command(u"new image of a page"_s, [&] {
                    const int32_t id = workspace->AllocatePageID();
                    WriteFile(GetWorkspaceItemFilePath(id, PageFileProcessed), "turned page");
                    page->SetID(id, -1);
                });
            }
            break;
        case 9:
            if (document) {
                // Two edits under one guard make one undo group and therefore one recorded text.
                Command(u"barcode and priority of "_s + document->GetName(), [&] {
                    document->SetBarcode(Text());
                    document->SetPriority((document->GetPriority() + 1 + Pick(4)) % 5);
                });
            }
            break;
        case 10:
            batch->ExportResult = Text();
            batch->ExportTime = Text();
            batch->SetExportStage(Chance(50) ? ExportStage::Complete : ExportStage::Before);
            break;
        case 11:
            // Added when missing and removed when there, so repeated draws go back and forth
            // between the two.
            if (!batch->HasPartlyExportTask(7)) {
                batch->AddPartlyExportTask(7, Text(), {}, Text(), Text(), ExportDestination::Folder, CExportOptions());
                batch->SetExportStage(ExportStage::PartlyExported);
            } else {
                batch->RemovePartlyExportTask(7);
            }
            break;
        case 12:
            // Tasks handed to the background export process, put in another order, and their ends.
            batch->SetExportStage(ExportStage::Process);
            batch->AddExportTask(workspace->AllocateTaskID());
            batch->AddExportTask(workspace->AllocateTaskID());
            // Called for its save and comparison; the text is dropped. Without the calls in this
            // case the tasks would come and go between two saves and no save would ever hold them.
            Snapshot();
            batch->MoveExportTaskToFront(batch->GetExportTasks()[1]);
            Snapshot();
            while (!batch->GetExportTasks().IsEmpty())
                batch->RemoveExportTask(batch->GetExportTasks()[0]);
            batch->SetExportStage(ExportStage::Before);
            break;
        case 13:
            batch->QVBatchID = Chance(50) ? -1 : Pick(100);
            batch->QVProjectID = Chance(50) ? -1 : Pick(100);
            batch->NeedRescanEntirely = Chance(50);
            break;
        case 14:
            // The number handed out is not used: what changes is the number the next task will
            // get.
            workspace->AllocateTaskID();
            break;
        case 15:
            if (page)
                page->SourceInfo = CPageSourceInfo(Chance(50) ? u"/in/"_s + Text() : Text(), Chance(50) ? -1 : Pick(3));
            break;
        case 16:
            ClickToWiden(batch);
            break;
        case 17:
            // A document of a server rescan task, its new scan confirmed.
            if (document && document->QVDocumentID == -1 && batch->QVTaskID == -1) {
                // Set from the outside in, batch, document, then mark, and taken back in the
                // opposite order. The saves in between bring the stages into the file; the
                // Snapshot that ends the function covers the last reset.
                batch->QVTaskID = 1 + Pick(3);
                Snapshot();
                document->QVDocumentID = Pick(100);
                Snapshot();
                document->SetRescanConfirmed(true);
                Snapshot();
                document->SetRescanConfirmed(false);
                document->QVDocumentID = -1;
                Snapshot();
                batch->QVTaskID = -1;
            }
            break;
        case 18:
            if (item) {
                const int32_t id = workspace->AllocateAttachmentID();
                WriteFile(GetAttachmentFilePath(id), "attachment");
                // A new key each time, unlike in Attach, so an item can gather several
                // attachments.
                item->AttachmentIDs.Change([&](CMap<CUnicodeString, int32_t>& ids) { ids.SetAt(Text(), id); });
            }
            break;
        default:
            if (Chance(50))
                ChangeBatch(batch);
            else
                RenameDocument(batch);
            break;
        }
        // The check shared by all cases: the comparison inside Snapshot fails when a change did
        // not reach the save.
        Snapshot();
    }

    // A click with Ctrl or Shift on a document or a page, as the operator widens a selection.
    void ClickToWiden(CBatch* batch)
    {
        const QList<CWorkspaceItem*> items = ItemsOf(batch, Chance(30) ? ItemType::Document : ItemType::Page);
        // The two flags are drawn apart from each other, so a click with neither or with both
        // occurs as well.
        if (!items.isEmpty())
            workspace->SelectItem(items[Pick(items.size())], Chance(50), Chance(50));
    }

    // The selected documents or pages moved into another batch, the selection kept or not.
    void MoveSelection(CBatch* batch)
    {
        CWorkspaceItemArray selection;
        workspace->GetSelection(selection);
        // Nothing is moved when the selection is empty, consists of batches, is already in the
        // target or spans batches. Comparing the first and last item is enough for the latter
        // because the selection is in tree order, which ExpectKeptSelectionMarked demands.
        if (selection.IsEmpty() || selection[0]->GetType() == ItemType::Batch || batch == selection[0]->GetBatch() ||
            selection[0]->GetBatch() != selection[selection.GetSize() - 1]->GetBatch())
            return;
        Command(u"move the selection to "_s + batch->GetName(),
                [&] { workspace->MoveItems(selection, batch, true, Chance(50)); });
    }

    // The workspace saved and read again: the history starts over.
    void ReadAgain()
    {
        workspace->Save();
        // The old workspace is gone before the file is read again. Item pointers taken earlier are
        // invalid from here on; the test loop draws its batch anew in each step.
        workspace.reset();
        Open();
        history = {Snapshot()};
        position = 0;
        steps << u"read again"_s;
    }

    // What the workspace keeps as its selection is what the marks in the tree say.
    void ExpectKeptSelectionMarked()
    {
        // Filled by walking the tree, a batch before its items, so the comparison below checks the
        // order of the kept selection as well as its content.
        CWorkspaceItemArray marked;
        for (CBatch* batch : Batches()) {
            if (batch->IsSelected())
                marked.Add(batch);
            for (CWorkspaceItem* item = batch->GetNextItem(batch); item; item = batch->GetNextItem(item)) {
                if (item->IsSelected())
                    marked.Add(item);
            }
        }
        CWorkspaceItemArray kept;
        workspace->GetSelection(kept);
        EXPECT_EQ(QList<CWorkspaceItem*>(kept.begin(), kept.end()),
                  QList<CWorkspaceItem*>(marked.begin(), marked.end()));
        EXPECT_EQ(workspace->GetSelectionCount(), marked.GetSize());
        // False asks for the first selected item and true for the last. With one item selected
        // both are that item, with none both are null.
        EXPECT_EQ(workspace->GetSelectedEnd(nullptr, false), marked.IsEmpty() ? nullptr : marked[0]);
        EXPECT_EQ(workspace->GetSelectedEnd(nullptr, true), marked.IsEmpty() ? nullptr : marked[marked.GetSize() - 1]);
    }

    // A fresh workspace and history for the run of the seed.
    void Begin(uint32_t seed)
    {
        // The workspace is renewed before the first snapshot, which must show the empty start of
        // this run. Generator and counter are reset so that a run depends on its seed and not on
        // the runs before it.
        Restart();
        random.seed(seed);
        counter = 0;
        steps.clear();
        history = {Snapshot()};
        position = 0;
    }

    // The wrappers of the list stand for the children of the item, in order, each with its position and
    // found by its key.
    static void ExpectMirrors(CWorkspaceScriptObject& run, const CScriptWorkspaceItems& list, CWorkspaceItem* parent)
    {
        // Counts the children passed, and in the end the list must be exactly as long. Two
        // children with three wrappers get through the loop and fail at the last line, which is
        // how a wrapper left from a removed item shows.
        int32_t i = 0;
        for (CWorkspaceItem* child = parent->First(); child; child = child->Next(), ++i) {
            ASSERT_LT(i, list.Count());
            const CPtr<CScriptWorkspaceItem> wrapper = list.Item(i);
            ASSERT_EQ(wrapper->GetItem(), child);
            EXPECT_EQ(wrapper->GetIndex(), i);
            // Pointers are compared: asking for the child's wrapper must give the very object in
            // the list, not a second one like it.
            EXPECT_EQ(run.WrapItem(child), wrapper.Get());
            if (CScriptWorkspaceItems* children = wrapper->GetChildren())
                ExpectMirrors(run, *children, child);
        }
        EXPECT_EQ(list.Count(), i);
    }

    std::mt19937 random;
    // While edits go through Command or Click, history[position] is the text of the present state,
    // with the texts reached by undo before it and those reached by redo after it.
    QStringList history;
    int position = 0;
    // One sequence for all names and texts of a run, as in B1, D2, R3, so that none repeats.
    int counter = 0;
    // Serves the failure messages: together with the seed it tells how the failing state came
    // about.
    QStringList steps;
};
} // namespace

TEST_F(RandomEditsTest, TheSavedWorkspaceFollowsTheHistoryAndNoFileIsLostOrLeftBehind)
{
    for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
        Begin(seed);
        for (int step = 0; step < 300 && !HasFailure(); ++step) {
            Step();
            // What can be undone or redone must agree with the index: with three texts, both are
            // possible at position 1 and only undo at position 2.
            ASSERT_EQ(workspace->UndoStack.CanUndo(), position > 0)
                << seed << ": " << steps.join(u"; "_s).toStdString();
            ASSERT_EQ(workspace->UndoStack.CanRedo(), position < history.size() - 1)
                << seed << ": " << steps.join(u"; "_s).toStdString();
            // After a command this repeats what Record has just taken; after an undo or redo it is
            // the real test, as the text was recorded when that state was first reached.
            ASSERT_EQ(Snapshot(), history[position])
                << "seed " << seed << " after: " << steps.join(u"; "_s).toStdString();
            CheckFiles(false);
            // Clears after the steps numbered 96, 193 and 290 from zero, so the strict file check
            // also meets histories cut off in mid-run.
            if (step % 97 == 96)
                ClearHistory();
        }
        ClearHistory();
        ASSERT_FALSE(HasFailure()) << "seed " << seed << ": " << steps.join(u"; "_s).toStdString();
    }
}

TEST_F(RandomEditsTest, EverySaveHoldsEveryChangeOfAValue)
{
    // New page images are looked at.
    Image::RegisterImageClasses();
    // Takes the warnings that the steps raise; this test does not compare them.
    RecordingWarningSink warnings;
    for (const uint32_t seed : {11u, 12u, 13u}) {
        Begin(seed);
        for (int step = 0; step < 300 && !HasFailure(); ++step) {
            CBatch* batch = AnyBatch();
            if (batch && Chance(60))
                ChangeValue(batch);
            else
                Step();
            // Saved here once more because an undo or redo in Step does not save by itself.
            workspace->Save();
            ASSERT_EQ(SavedWorkspace(), WholeWorkspace())
                << "seed " << seed << " after: " << steps.join(u"; "_s).toStdString();
        }
    }
}

TEST_F(RandomEditsTest, TheWrappersOfAScriptFollowTheTree)
{
    RecordingWarningSink warnings;
    for (const uint32_t seed : {5u, 6u}) {
        Begin(seed);
        // One script object serves all steps of a seed, so wrappers made for earlier states have
        // to follow the later edits. One made anew in each step would merely show the present
        // tree.
        const CPtr<CWorkspaceScriptObject> run = MakeObject<CWorkspaceScriptObject>(
            *workspace, 0, CUnicodeString(), CWorkspaceItemArray(), nullptr, CUnicodeString());
        for (int step = 0; step < 150 && !HasFailure(); ++step) {
            Step();
            ExpectMirrors(*run, *run->GetBatches(), workspace.get());
            ASSERT_FALSE(HasFailure()) << "seed " << seed << " after: " << steps.join(u"; "_s).toStdString();
        }
    }
    EXPECT_EQ(warnings.warnings, QStringList());
}

TEST_F(RandomEditsTest, TheKeptSelectionFollowsEveryEdit)
{
    for (const uint32_t seed : {7u, 8u, 9u}) {
        Begin(seed);
        for (int step = 0; step < 300 && !HasFailure(); ++step) {
            CBatch* batch = AnyBatch();
            // 20 of 100 rolls widen the selection, 8 move it, 2 read the workspace again and the
            // rest are ordinary steps. Without a batch the first two branches are passed over, so
            // rolls 0 to 29 all read again.
            const int roll = Pick(100);
            if (batch && roll < 20)
                ClickToWiden(batch);
            else if (batch && roll < 28)
                MoveSelection(batch);
            else if (roll < 30)
                ReadAgain();
            else
                Step();
            ExpectKeptSelectionMarked();
            ASSERT_FALSE(HasFailure()) << "seed " << seed << " after: " << steps.join(u"; "_s).toStdString();
        }
    }
}

// The batch tree's entries follow every edit, undo and redo, below batches that a view has looked into and
// below those it has not.
TEST_F(RandomEditsTest, TheBatchTreeFollowsEveryEdit)
{
    for (const uint32_t seed : {21u, 22u}) {
        Begin(seed);
        CBatchTreeModel tree(*workspace);
        tree.Fill();
        // The callback holds a plain pointer to a model that lives for one pass of this loop, so
        // it is set back to null below. The loop uses EXPECT and not ASSERT, which would return
        // from the test past that reset.
        callback.tree = &tree;
        for (int step = 0; step < 200 && !HasFailure(); ++step) {
            // Asking for the row count stands for a view that looks into the batch; the number is
            // not used.
            if (CBatch* batch = AnyBatch(); batch && Chance(30))
                tree.rowCount(tree.IndexOf(batch));
            Step();
            // A model filled from the present tree gives the expected entries, which the
            // long-lived one must have reached through the changes reported to it.
            CBatchTreeModel fresh(*workspace);
            fresh.Fill();
            EXPECT_EQ(ShownTree(tree), ShownTree(fresh))
                << "seed " << seed << " after: " << steps.join(u"; "_s).toStdString();
        }
        callback.tree = nullptr;
        ASSERT_FALSE(HasFailure());
    }
}
