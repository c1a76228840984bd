/*
 * Feeds the property dialogs of batches and documents and writes their results back. A dialog
 * edits a copy of the values, so the item stays as it is until a store function compares the copy
 * with it. That function leaves when nothing differs, runs its refusals, and only then changes the
 * item inside one undo group. Where registration values are assigned directly, the undo event is
 * made first, from the item as it still is. The remaining code measures, shows and clears what
 * export tasks have marked in a batch.
 */
#include "Shell/ItemProperties.h"

#include "Platform/Image/Image.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/Edits/BatchEvents.h"
#include "Workspace/Edits/DocumentEvents.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/ItemNames.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

using namespace Qt::StringLiterals;

namespace
{
// Compares position by position, so the same parameters in another order count as a change.
bool SameParams(const CRegistrationParams& first, const CRegistrationParams& second)
{
    if (first.GetSize() != second.GetSize())
        return false;
    for (int32_t i = 0; i < first.GetSize(); ++i)
        if (!first[i].IsEqual(second[i]))
            return false;
    return true;
}

int32_t CountPages(const CWorkspaceItem& document)
{
    int32_t count = 0;
    for (const CWorkspaceItem* child = document.First(); child; child = child->Next())
        ++count;
    return count;
}

// Runs the change in one undo group; when it fails part way, what it recorded is taken back.
template <class Change>
void StoreAsOneStep(CWorkspace& workspace, const Change& change)
{
    CUndoStack& stack = workspace.UndoStack;
    // Inside a group that a caller opened, the roll-back is left to that caller, whose group also
    // holds earlier changes.
    const bool nested = stack.IsGroupOpen();
    const int64_t mark = stack.GetRecordedGroupCount();
    try {
        // The guard lives inside the try block, so it is already destroyed when the handler
        // compares the group counts.
        CUndoGroupGuard group(stack);
        change();
    } catch (...) {
        // An unchanged count means the failed change left no group of its own; rolling back then
        // would undo an earlier, unrelated step.
        if (!nested && stack.GetRecordedGroupCount() != mark)
            stack.RollBack();
        throw;
    }
}
} // namespace

// The checks run in a fixed order: the form of the name, then whether it is unchanged, then
// whether it is taken. An unchanged name must be accepted before the search, which is not told who
// asks and could find the item itself.
CUnicodeString CheckPropertiesName(const CWorkspaceItem& item, const CUnicodeString& name)
{
    const bool isBatch = item.GetType() == ItemType::Batch;
    CUnicodeString message;
    // The name check may refuse without giving a reason; a general message for the kind of item
    // then stands in, since an empty result would mean acceptance.
    if (!CWorkspace::CheckItemName(name, isBatch, message))
        return message.isEmpty()
                   ? Messages::Text(isBatch ? u"MSG_PY_BATCH_SCHEMA_INVALID"_s : u"MSG_PY_DOCUMENT_SCHEMA_INVALID"_s)
                   : message;
    if (name == item.GetName())
        return {};
    const bool used = isBatch ? item.GetWorkspace().HasBatchNamed(name) : item.GetBatch()->HasDocumentNamed(name);
    return used ? Messages::Text(u"MSG_PY_USED_ITEM_NAME"_s) : CUnicodeString();
}

CItemPropertiesValues ReadItemProperties(const CWorkspaceItem& item)
{
    CItemPropertiesValues values;
    if (item.GetType() == ItemType::Batch) {
        const auto& batch = static_cast<const CBatch&>(item);
        values.Name = batch.GetName();
        values.Priority = batch.GetPriority();
        values.TypeUID = batch.GetTypeUID(false);
        values.Params = batch.RegistrationParameters;
    } else {
        PY_ASSERT(item.GetType() == ItemType::Document);
        const auto& document = static_cast<const CDocument&>(item);
        // The caption is what the operator sees. It can differ from the stored name for a document
        // of the data-capture server, which is why storing ignores the name there.
        values.Name = document.GetCaption();
        values.Priority = document.GetPriority();
        values.Params = document.RegistrationParameters;
    }
    return values;
}

CRegistrationParams MakeTypeRegParams(const CWorkspace& workspace, const CUnicodeString& typeUID, bool documents)
{
    const CBatchType* type = workspace.BatchTypes.FindByUID(typeUID);
    PY_ASSERT(type);
    // This is a copy, so filling the macros below leaves the batch type's own definitions
    // untouched for the next batch.
    CRegistrationParams params = documents ? type->DocumentRegistrationParameters : type->RegistrationParameters;
    SubstituteRegParamMacros(params);
    return params;
}

CUnicodeString GetBatchTypeDisplayName(const CWorkspace& workspace, const CUnicodeString& typeUID)
{
    // The unsorted type is named by a message, so the empty UID is answered before the lookup.
    if (typeUID.isEmpty())
        return Messages::Text(u"MSG_PY_UNSORTED_BATCH_TYPE_NAME"_s);
    const CBatchType* type = workspace.BatchTypes.FindByUID(typeUID);
    PY_ASSERT(type);
    return type->Name;
}

// Any value that is not empty counts, including one that came from the type's defaults. The first
// one found settles the answer, and keeping the same type drops nothing.
bool TypeChangeDropsDocumentValues(const CBatch& batch, const CUnicodeString& typeUID)
{
    if (typeUID == batch.GetTypeUID(false))
        return false;
    for (const CDocument* document = batch.GetFirstDocument(); document;
         document = batch.GetNextDocument(const_cast<CDocument*>(document)))
        for (const CRegistrationParam& param : document->RegistrationParameters)
            if (!param.Value.isEmpty())
                return true;
    return false;
}

void StoreBatchProperties(CBatch& batch, const CItemPropertiesValues& values)
{
    const bool renames = values.Name != batch.GetName();
    const bool changesType = values.TypeUID != batch.GetTypeUID(false);
    // With a new type the values are handed to ChangeType, so they are not compared or stored a
    // second time.
    const bool changesValues = !changesType && !SameParams(batch.RegistrationParameters, values.Params);
    if (!renames && !changesType && !changesValues && values.Priority == batch.GetPriority())
        return;
    // Both refusals stand before the undo group, so a refused store has changed and recorded
    // nothing.
    batch.CheckNotExporting();
    if (renames && batch.QVTaskID != -1)
        GenerateCheck(u"ERR_PY_RENAME_QV_ITEM"_s);
    CWorkspace& workspace = batch.GetWorkspace();
    StoreAsOneStep(workspace, [&] {
        if (renames)
            batch.SetName(values.Name, {});
        batch.SetPriority(values.Priority);
        if (changesType) {
            // The macros are filled once for the whole batch, so all its documents receive
            // identical values.
            const CRegistrationParams documentParams = MakeTypeRegParams(workspace, values.TypeUID, true);
            batch.ChangeType(values.TypeUID, &values.Params, {});
            for (CDocument* document = batch.GetFirstDocument(); document; document = batch.GetNextDocument(document)) {
                // The event must be made while the document still holds its old values; after the
                // assignment there would be nothing left to restore.
                workspace.UndoStack.AddEvent(new CDocumentChangeRegParamsEvent(document));
                document->RegistrationParameters = documentParams;
                workspace.OnItemModified(document);
            }
        } else if (changesValues) {
            workspace.UndoStack.AddEvent(new CBatchChangeRegParamsEvent(&batch));
            batch.RegistrationParameters = values.Params;
            // Runs after the assignment, so that a name built by the schema is made with the new
            // values in place.
            if (!batch.GetNameSchema().isEmpty())
                workspace.MakeUniqueName(&batch);
            workspace.OnItemModified(&batch);
        }
    });
}

void StoreDocumentProperties(CDocument& document, const CItemPropertiesValues& values)
{
    // A document of the data-capture server shows its template's name and cannot be renamed.
    const bool renames = document.QVDocumentID == -1 && values.Name != document.GetName();
    const bool changesValues = !SameParams(document.RegistrationParameters, values.Params);
    if (!renames && !changesValues && values.Priority == document.GetPriority())
        return;
    document.GetBatch()->CheckNotExporting();
    CWorkspace& workspace = document.GetWorkspace();
    StoreAsOneStep(workspace, [&] {
        if (renames)
            document.SetName(values.Name, {});
        document.SetPriority(values.Priority);
        if (changesValues) {
            workspace.UndoStack.AddEvent(new CDocumentChangeRegParamsEvent(&document));
            document.RegistrationParameters = values.Params;
            workspace.OnItemModified(&document);
        }
    });
}

// A marked document adds all its pages and their own marks are not looked at, so no page counts
// twice. With a marked loose page, a marked document of 3 pages and an unmarked document of 4
// pages, one of them marked, the result is 1 + 3 + 1 = 5 of 8.
CExportTaskProgress GetExportTaskProgress(const CBatch& batch, int32_t taskId)
{
    CExportTaskProgress progress;
    progress.total = batch.GetPageCount();
    if (progress.total == 0)
        return progress;
    for (const CWorkspaceItem* child = batch.First(); child; child = child->Next()) {
        if (child->GetType() == ItemType::Page) {
            progress.done += child->IsExportedByTask(taskId) ? 1 : 0;
        } else if (child->IsExportedByTask(taskId)) {
            progress.done += CountPages(*child);
        } else {
            for (const CWorkspaceItem* page = child->First(); page; page = page->Next())
                progress.done += page->IsExportedByTask(taskId) ? 1 : 0;
        }
    }
    return progress;
}

CUnicodeString FormatExportTaskProgress(const CExportTaskProgress& progress)
{
    if (progress.total <= 0)
        return {};
    // The product is taken in 64 bits because done * 100 could overflow 32. The division cuts off
    // the fraction: 5 of 8 gives 62, and 199 of 200 gives 99, so 100 appears only once done
    // reaches total.
    return Messages::Format(u"MSG_PY_PERCENTAGE"_s, {QString::number(int64_t(progress.done) * 100 / progress.total),
                                                     QString::number(progress.done), QString::number(progress.total)});
}

void RemovePartlyExportTasks(CBatch& batch, const CArray<int32_t>& taskIds)
{
    for (const int32_t taskId : taskIds) {
        // Identifiers the batch has no such task for are passed over, and marks bearing them stay.
        if (!batch.HasPartlyExportTask(taskId))
            continue;
        batch.RemovePartlyExportTask(taskId);
        for (CWorkspaceItem* item = batch.First(); item; item = batch.GetNextItem(item))
            if (item->IsExportedByTask(taskId))
                item->SetExportedByTask(taskId, false);
    }
    // Tested after the loop, because the stage may go back only when no partly-export task is
    // left. A batch in another stage keeps it.
    if (batch.GetExportStage() == ExportStage::PartlyExported && batch.PartlyExportTasks->IsEmpty())
        batch.SetExportStage(ExportStage::Before);
}

// The division is done in floating point to keep the fraction: 2550 pixels at an effective 300
// dots per inch give "8.50".
CUnicodeString FormatInches(int32_t pixels, int32_t resolution)
{
    // Always with a point, whatever the locale.
    return QString::number(double(pixels) / Image::EffectiveResolution(resolution), 'f', 2);
}
