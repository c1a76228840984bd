#pragma once

#include "Platform/Objects/UnicodeString.h"
#include "Workspace/Items/WorkspaceItem.h"

#include <cstdint>

class CBatch;
class CBatchType;
class CBatchTypes;
class CRegistrationParam;
class CWorkspace;
class CWorkspaceItem;

// The export command of a destination type (folder, FTP, data-capture server, Halvern server, script);
// another type is an internal error.
int32_t GetExportCommandOfType(int32_t exportType);
// The destination type of one of those five commands; another command is an internal error.
int32_t GetExportTypeOfCommand(int32_t command);
// The six export commands: the five destinations and the batch type's default.
bool IsExportCommand(int32_t command);

// The batch type whose export options and default destination apply to the batch: its own when it uses
// its own options, else the unsorted type. An unknown type of the batch is an internal error.
CBatchType& GetExportOwnerType(const CBatch& batch, const CBatchTypes& types);

// Whether the command may export the batch: no export runs in place, the batch has pages and is not being
// exported; a batch of a rescan task only by the default or data-capture server command; while the batch
// types are locked, a batch with a type, exported by the default command, by any command when its type
// uses the unsorted type's options, else only by the command of its type's destination.
bool MayExportBatch(const CBatch& batch, int32_t command, bool exportInPlace, bool batchTypesLocked,
                    const CBatchTypes& types);

// Whether an export command is enabled: never the hidden Halvern command, not while an export runs in place
// or nothing is selected; else when the selected batches (or, when other items are selected, the active
// batch) hold one that the command may export.
bool IsExportCommandEnabled(const CWorkspace& workspace, int32_t command, bool exportInPlace, bool batchTypesLocked);

// What the export run does with one selected batch once its required values are filled.
enum class TExportStep
{
    // No pages, being exported, or exported already and not to be exported again: deselected, skipped.
    Deselect,
    // A batch of a rescan task: back to its task on the data-capture server.
    ToTask,
    // A batch of a rescan task that the command would send elsewhere: refused with a message, kept selected.
    RefuseTaskBatch,
    // Batch types locked and the batch's type does not allow the command: skipped, kept selected.
    Skip,
    // To the export dispatch.
    Export,
};

// The question asked before the batches of an export run go when any of them was exported already, once for
// all of them: it speaks of the batch by its name when it is the only one; empty when none was exported.
CUnicodeString GetExportAgainQuestion(const CWorkspaceItemArray& batches);

// The step before the required values are checked: Deselect, or Export to go on.
TExportStep DecideExportEntry(const CBatch& batch, bool leaveExported);
// The step once the required values are filled (the batch passed DecideExportEntry).
TExportStep DecideExportRoute(const CBatch& batch, int32_t command, bool batchTypesLocked, const CBatchTypes& types);

// The first item of the batch (the batch, then its documents in tree order) with a required registration
// value left empty, and that parameter's name; null when every required value is filled.
CWorkspaceItem* FindMissingRequiredValue(const CBatch& batch, CUnicodeString& parameterName);
