/*
 * Decides which export commands are open to a batch and what an export run does with it. One table
 * ties destination types to commands, and both directions of the lookup read it. MayExportBatch
 * answers for the enabled state of a command, while the two Decide functions sort out the batches
 * one at a time: first DecideExportEntry, then, once the required values are filled,
 * DecideExportRoute. The rules for rescan tasks and locked batch types appear in both
 * MayExportBatch and DecideExportRoute, so a change to one must be matched in the other.
 */
#include "Shell/ExportCommandRules.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportOptions.h"
#include "Shell/CommandTable.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypes.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/WorkspaceItemKey.h"
#include "Workspace/Workspace.h"

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace
{
using namespace Command;
// By destination type.
constexpr int32_t CommandsByType[] = {ExportToFolder, ExportToFtp, ExportToServer, ExportToHalvern, ExportByScript};

bool IsTaskBatch(const CBatch& batch)
{
    return batch.QVTaskID != -1;
}

// Read-only parameters are passed over even when required and empty. The result points into the
// given collection, so it is good only while that collection lives unchanged.
const CRegistrationParam* FindEmptyRequired(const CRegistrationParams& params)
{
    for (const CRegistrationParam& param : params)
        if (param.IsRequired && !param.IsReadOnly && param.Value.isEmpty())
            return &param;
    return nullptr;
}
} // namespace

int32_t GetExportCommandOfType(int32_t exportType)
{
    // The type is used directly as an index, so the range must hold before the table is read.
    PY_ASSERT(exportType >= 0 && exportType < int32_t(std::size(CommandsByType)));
    return CommandsByType[exportType];
}

int32_t GetExportTypeOfCommand(int32_t command)
{
    for (int32_t type = 0; type < int32_t(std::size(CommandsByType)); ++type)
        if (CommandsByType[type] == command)
            return type;
    PY_ASSERT(false);
    return -1;
}

bool IsExportCommand(int32_t command)
{
    return command == ExportDefault ||
           std::find(std::begin(CommandsByType), std::end(CommandsByType), command) != std::end(CommandsByType);
}

CBatchType& GetExportOwnerType(const CBatch& batch, const CBatchTypes& types)
{
    CBatchType* type = types.FindByUID(batch.GetTypeUID(false));
    PY_ASSERT(type);
    // A type without its own options hands over to the unsorted type, which is found by an empty
    // UID and must exist.
    if (!type->UseTypeExportOptions) {
        type = types.FindByUID({});
        PY_ASSERT(type);
    }
    return *type;
}

bool MayExportBatch(const CBatch& batch, int32_t command, bool exportInPlace, bool batchTypesLocked,
                    const CBatchTypes& types)
{
    if (exportInPlace || batch.GetPageCount() == 0 || batch.GetExportStage() == ExportStage::Process)
        return false;
    // Task batches are settled before the lock is looked at, so locked batch types never restrict
    // them.
    if (IsTaskBatch(batch))
        return command == ExportDefault || command == ExportToServer;
    if (!batchTypesLocked)
        return true;
    const CUnicodeString uid = batch.GetTypeUID(false);
    if (uid.isEmpty())
        return false;
    const CBatchType* type = types.FindByUID(uid);
    if (!type)
        return false;
    // While types are locked, a type with its own options and ExportType 1 allows the default
    // command and the FTP command, and no other.
    return command == ExportDefault || !type->UseTypeExportOptions ||
           command == GetExportCommandOfType(type->ExportType);
}

bool IsExportCommandEnabled(const CWorkspace& workspace, int32_t command, bool exportInPlace, bool batchTypesLocked)
{
    if (IsHiddenCommand(command) || exportInPlace || workspace.GetSelectionCount() == 0)
        return false;
    // The null test covers a workspace without an active batch.
    const auto may = [&](const CBatch* batch) {
        return batch && MayExportBatch(*batch, command, exportInPlace, batchTypesLocked, workspace.BatchTypes);
    };
    if (workspace.GetSelectionType() != ItemType::Batch)
        return may(workspace.GetActiveBatch());
    // One eligible batch among those selected is enough to enable the command; the others are
    // sorted out one by one during the run.
    for (const CWorkspaceItem* item = workspace.First(); item; item = item->Next())
        if (item->IsSelected() && may(static_cast<const CBatch*>(item)))
            return true;
    return false;
}

CUnicodeString GetExportAgainQuestion(const CWorkspaceItemArray& batches)
{
    // The casts need a list that holds batches only. An empty list counts as nothing exported and
    // gives no question.
    const bool anyExported = std::any_of(batches.begin(), batches.end(), [](const CWorkspaceItem* item) {
        return static_cast<const CBatch*>(item)->GetExportStage() == ExportStage::Complete;
    });
    if (!anyExported)
        return {};
    if (batches.GetSize() == 1)
        return Messages::Format(u"MSG_PY_EXPORT_ALREADY_EXPORTED_BATCH"_s, {batches[0]->GetName()});
    return Messages::Text(u"MSG_PY_EXPORT_ALREADY_EXPORTED_BATCHES"_s);
}

TExportStep DecideExportEntry(const CBatch& batch, bool leaveExported)
{
    const int32_t stage = batch.GetExportStage();
    // With leaveExported false, a batch whose export is complete goes through again.
    if (batch.GetPageCount() == 0 || stage == ExportStage::Process || (leaveExported && stage == ExportStage::Complete))
        return TExportStep::Deselect;
    return TExportStep::Export;
}

TExportStep DecideExportRoute(const CBatch& batch, int32_t command, bool batchTypesLocked, const CBatchTypes& types)
{
    if (IsTaskBatch(batch))
        return command == ExportDefault || command == ExportToServer ? TExportStep::ToTask
                                                                     : TExportStep::RefuseTaskBatch;
    const CUnicodeString uid = batch.GetTypeUID(false);
    if (batchTypesLocked && uid.isEmpty())
        return TExportStep::Deselect;
    // The lookup also runs for an empty UID while types are unlocked, so the unsorted type must be
    // present here.
    const CBatchType* type = types.FindByUID(uid);
    PY_ASSERT(type);
    // Unlike an untyped batch, which is deselected above, a batch stopped here stays selected.
    if (batchTypesLocked && command != ExportDefault && type->UseTypeExportOptions &&
        command != GetExportCommandOfType(type->ExportType))
        return TExportStep::Skip;
    return TExportStep::Export;
}

CWorkspaceItem* FindMissingRequiredValue(const CBatch& batch, CUnicodeString& parameterName)
{
    // The batch's own parameters come first, so its gap is reported before that of any document.
    // parameterName is written only when a gap is found.
    if (const CRegistrationParam* param = FindEmptyRequired(batch.RegistrationParameters)) {
        parameterName = param->Name;
        return const_cast<CBatch*>(&batch);
    }
    // This walks the direct children of the batch and skips those that are not documents.
    for (CWorkspaceItem* item = batch.First(); item; item = item->Next()) {
        if (item->GetType() != ItemType::Document)
            continue;
        if (const CRegistrationParam* param =
                FindEmptyRequired(static_cast<CDocument*>(item)->RegistrationParameters)) {
            parameterName = param->Name;
            return item;
        }
    }
    return nullptr;
}
