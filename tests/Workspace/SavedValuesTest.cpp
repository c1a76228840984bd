/*
 * Runs a table of single changes, each on a newly built workspace, and checks that the next save
 * holds the change. A row has a preparation, whose effect goes into the first save, and the change
 * itself, which the second save must bring to disk. The state written whole serves as the expected
 * text, both for what was saved and for what a second start reads. The rows share the fixture's
 * pointers to batches, documents and pages, which OpenWithBatches sets anew for each row.
 */
#include "Platform/Image/ImageClasses.h"
#include "Platform/Objects/CheckedCast.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/Scripts/ScriptWorkspaceItem.h"
#include "Workspace/Scripts/WorkspaceScriptObject.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
// Each value that the workspace file holds, changed the way the program changes it, reaches the save
// that follows: the journal holds it and a second start reads it back. No modified mark is set here.
class SavedValuesTest : public WorkspaceTest
{
protected:
    // Batch Mail with the document Letter of one page and a loose page, and batch Other of one page; every
    // page has its file. The batch type Post is in the saved list.
    void OpenWithBatches()
    {
        Image::RegisterImageClasses();
        CWorkspace& ws = Open();
        auto* type = new CBatchType;
        type->Name = u"Post"_s;
        ws.BatchTypes.Add(type, false);
        // The type is saved with the list before any row uses it, and its UID is kept for the rows
        // that change to this type.
        ws.BatchTypes.Save({}, nullptr, {}, false);
        postType = type->UID;
        batch = NewBatch(u"Mail"_s);
        document = NewDocument(batch, u"Letter"_s);
        page = PageWithFile(document);
        loose = PageWithFile(batch);
        other = NewBatch(u"Other"_s);
        PageWithFile(other);
    }

    CPage* PageWithFile(CWorkspaceItem* parent)
    {
        CPage* made = NewPage(parent);
        // The file is named by the page's identifier, so it can be written only once the page
        // exists.
        WriteFile(GetWorkspaceItemFilePath(made->Id, PageFileProcessed), "page");
        return made;
    }

    int32_t NewPageId()
    {
        // Here the file comes first: the identifier has its file before a page takes it over.
        const int32_t id = workspace->AllocatePageID();
        WriteFile(GetWorkspaceItemFilePath(id, PageFileProcessed), "new page");
        return id;
    }

    // A property set the way a script sets it, through the script object of the item (null: the
    // workspace).
    void SetScriptProperty(CWorkspaceItem* item, const QString& value)
    {
        const CPtr<CWorkspaceScriptObject> run = MakeObject<CWorkspaceScriptObject>(
            *workspace, 0, CUnicodeString(), CWorkspaceItemArray(), nullptr, CUnicodeString());
        // The script object and the wrapper of an item share a base with Invoke, so one path
        // serves both: the properties are looked up by name, as a script would do it.
        CDispatchImpl* object = item ? static_cast<CDispatchImpl*>(run->WrapItem(item)) : run.Get();
        const CVariant properties =
            object->Invoke(object->GetIDOfName(u"ScriptProperties"_s), DISPATCH_PROPERTYGET, {});
        // The cast to a reference throws if the object is of another type, so a row cannot go on
        // without having set its property.
        dynamic_cast<CScriptProperties&>(*properties.ObjectValue()).Set(u"checked"_s, value);
        run->EndRun();
    }

    // The table's lambdas reach these members through the fixture when they run, not when the
    // table is built. That is why the table can be written while the pointers are still null.
    CUnicodeString postType;
    CBatch* batch = nullptr;
    CDocument* document = nullptr;
    CPage* page = nullptr;
    CPage* loose = nullptr;
    CBatch* other = nullptr;
};
} // namespace

TEST_F(SavedValuesTest, EveryValueTheFileHoldsReachesTheNextSave)
{
    // Pages whose files hold no image make the page-size checks warn.
    RecordingWarningSink warnings;
    // For rows whose change needs no state beyond that of OpenWithBatches.
    const auto none = [] {};
    const struct
    {
        // Names the row in the trace of a failure.
        const char* value;
        std::function<void()> before;
        std::function<void()> change;
    } cases[] = {
        // The workspace's own values.
        {"next export task", none, [&] { workspace->AllocateTaskID(); }},
        {"current batch type", none, [&] { workspace->SetCurrentBatchTypeUID(postType); }},
        {"active batch among the selected",
         [&] {
             // Both batches are selected, so either can be the active one. The change asks which
             // it is and picks the other, so it is a real change in both cases.
             workspace->SelectItem(batch, false, false);
             workspace->SelectItem(other, true, false);
         },
         [&] { workspace->SetActiveBatch(workspace->GetActiveBatch() == batch ? other : batch); }},
        {"batch-types password", none, [&] { workspace->BatchTypesPassword = u"secret"_s; }},
        {"workspace property set by a script", none, [&] { SetScriptProperty(nullptr, u"yes"_s); }},
        {"workspace attachment", none,
         [&] {
             workspace->AttachmentIDs.Change(
                 [&](CMap<CUnicodeString, int32_t>& ids) { ids.SetAt(u"log"_s, workspace->AllocateAttachmentID()); });
         }},
        // A batch's.
        {"batch name", none, [&] { batch->SetName(u"Post"_s, {}); }},
        {"batch name schema", none, [&] { batch->SetName(u"Post 1"_s, u"Post <R:1>"_s); }},
        {"batch priority", none, [&] { batch->SetPriority(ItemPriority::Highest); }},
        {"batch type", none, [&] { batch->ChangeType(postType, nullptr, {}); }},
        {"batch selected", none, [&] { workspace->SelectItem(batch, false, false); }},
        {"batch deselected", [&] { workspace->SelectItem(batch, false, false); }, [&] { workspace->ClearSelection(); }},
        {"export stage", none, [&] { batch->SetExportStage(ExportStage::Complete); }},
        {"export result and time", none,
         [&] {
             batch->ExportResult = u"/out/Mail"_s;
             batch->ExportTime = u"noon"_s;
         }},
        {"batch registration values", none, [&] { batch->RegistrationParameters = Values(u"7"_s); }},
        {"partly export task", none,
         [&] {
             batch->AddPartlyExportTask(9, u"/out"_s, {}, u"noon"_s, u"disk full"_s, ExportDestination::Folder,
                                        CExportOptions());
         }},
        {"partly export task removed",
         [&] {
             // The task has to be in the first save, so that its removal is the one difference the
             // second save must hold.
             batch->AddPartlyExportTask(9, u"/out"_s, {}, u"noon"_s, u"disk full"_s, ExportDestination::Folder,
                                        CExportOptions());
         },
         [&] { batch->RemovePartlyExportTask(9); }},
        {"export task handed over", [&] { batch->SetExportStage(ExportStage::Process); },
         [&] { batch->AddExportTask(5); }},
        {"export task put first",
         [&] {
             // Two tasks are needed for a change of order: 5, 6 becomes 6, 5.
             batch->SetExportStage(ExportStage::Process);
             batch->AddExportTask(5);
             batch->AddExportTask(6);
         },
         [&] { batch->MoveExportTaskToFront(6); }},
        {"export task ended",
         [&] {
             // With two tasks, ending one leaves the other, so the save must drop task 5 alone and
             // not the whole list.
             batch->SetExportStage(ExportStage::Process);
             batch->AddExportTask(5);
             batch->AddExportTask(6);
         },
         [&] { batch->RemoveExportTask(5); }},
        {"server task", none, [&] { batch->QVTaskID = 3; }},
        {"server batch and project", none,
         [&] {
             batch->QVBatchID = 31;
             batch->QVProjectID = 32;
         }},
        {"rescan entirely", none, [&] { batch->NeedRescanEntirely = true; }},
        {"batch comment", none, [&] { batch->Comment = u"call back"_s; }},
        {"batch property set by a script", none, [&] { SetScriptProperty(batch, u"yes"_s); }},
        {"batch attachment", none,
         [&] {
             batch->AttachmentIDs.Change(
                 [&](CMap<CUnicodeString, int32_t>& ids) { ids.SetAt(u"notes"_s, workspace->AllocateAttachmentID()); });
         }},
        // A document's.
        {"document name", none, [&] { document->SetName(u"Invoice"_s, {}); }},
        {"document priority", none, [&] { document->SetPriority(ItemPriority::Low); }},
        {"document barcode", none, [&] { document->SetBarcode(u"4711"_s); }},
        {"document of the server", none, [&] { document->QVDocumentID = 8; }},
        {"rescan confirmed",
         [&] {
             // The batch gets its server task and the document its server identifier before the
             // first save, so that the confirmation is the only thing that changes afterwards.
             batch->QVTaskID = 3;
             document->QVDocumentID = 8;
         },
         [&] { document->SetRescanConfirmed(true); }},
        {"document selected", none, [&] { workspace->SelectItem(document, false, false); }},
        {"document comment", none, [&] { document->Comment = u"signature missing"_s; }},
        {"document template", none, [&] { document->TemplateName = u"Form A"_s; }},
        {"document registration values", none, [&] { document->RegistrationParameters = Values(u"8"_s); }},
        {"document exported by a task", none, [&] { document->SetExportedByTask(4, true); }},
        {"document's export marks cleared", [&] { document->SetExportedByTask(4, true); },
         [&] { document->ClearExportedByTasks(); }},
        {"document property set by a script", none, [&] { SetScriptProperty(document, u"yes"_s); }},
        // A page's.
        {"page image", none, [&] { page->SetID(NewPageId(), -1); }},
        {"page raw image and source", none,
         [&] {
             // The raw file is written first, and NewPageId writes the page file while the
             // arguments are worked out, so both files exist when the page takes their
             // identifiers.
             const int32_t raw = workspace->AllocateRawImageID(1);
             WriteFile(GetWorkspaceItemFilePath(raw, PageFileRaw), "raw");
             page->SetRawID(raw, 1, NewPageId(), CPageSourceInfo(u"/in/scan.tif"_s, 1), -1);
         }},
        {"server page and version", none,
         [&] {
             page->QVPageID = 12;
             page->QVPageVersion = 2;
         }},
        {"modification number of a server page", [&] { page->QVPageID = 12; }, [&] { page->ModificationNumber = 3; }},
        {"page selected", none, [&] { workspace->SelectItem(loose, false, false); }},
        {"page exported by a task", none, [&] { loose->SetExportedByTask(4, true); }},
        {"page source", none, [&] { loose->SourceInfo = CPageSourceInfo(u"Scanner A"_s, -1); }},
        {"page property set by a script", none, [&] { SetScriptProperty(page, u"yes"_s); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        OpenWithBatches();
        c.before();
        // The first save after a start writes the file whole; the next ones go to its journal.
        workspace->Save();
        const QString saved = SavedWorkspace();
        // An assertion, as the rest of the row says nothing when the starting point is already
        // wrong.
        ASSERT_EQ(saved, WholeWorkspace());
        {
            // The inner block closes the undo group before anything is compared or saved, as it
            // would be after a finished command.
            CUndoGroupGuard group(workspace->UndoStack);
            c.change();
        }
        // Compares the present state, written whole, with the text saved before the change.
        // Without this a row whose change has no effect would pass the two checks below.
        ASSERT_NE(WholeWorkspace(), saved) << "the change is one the file holds";
        workspace->Save();
        // Both are expectations, so a failure tells whether the save, the reading by a second
        // start, or both went wrong.
        EXPECT_EQ(SavedWorkspace(), WholeWorkspace());
        EXPECT_EQ(ReadBySecondStart(), WholeWorkspace());
        // The test framework calls these two once for a whole test, so the loop calls them itself
        // to give the next row a clean fixture. After the last row SetUp has run again, which
        // leaves the framework's own TearDown something to take down.
        TearDown();
        SetUp();
    }
}
