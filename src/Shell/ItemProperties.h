#pragma once

#include "Services/Options/RegistrationParam.h"

#include <cstdint>

class CBatch;
class CDocument;
class CWorkspace;
class CWorkspaceItem;

// What the property dialogs of batches and documents decide and store, apart from their windows.

// The values a property dialog edits: applied to the item only by its store.
struct CItemPropertiesValues
{
    CUnicodeString Name;
    int32_t Priority = 2;
    // Batches only: the batch type chosen (empty: the unsorted type).
    CUnicodeString TypeUID;
    CRegistrationParams Params;
};

// The message that refuses the (trimmed) name for the batch or document, empty when it is accepted: the
// workspace's item-name check (90 characters for batches, 240 for documents), then the name of another
// batch of the workspace, or of another document of the same batch ("MSG_PY_USED_ITEM_NAME").
CUnicodeString CheckPropertiesName(const CWorkspaceItem& item, const CUnicodeString& name);

// The values the dialog starts from.
CItemPropertiesValues ReadItemProperties(const CWorkspaceItem& item);

// The registration values a batch of the type starts with (documents: the type's document values), with
// their macros filled. The type must exist; the empty UID is the unsorted type.
CRegistrationParams MakeTypeRegParams(const CWorkspace& workspace, const CUnicodeString& typeUID, bool documents);
// The name a batch type is shown with: "MSG_PY_UNSORTED_BATCH_TYPE_NAME" for the empty UID.
CUnicodeString GetBatchTypeDisplayName(const CWorkspace& workspace, const CUnicodeString& typeUID);
// Whether changing the batch to the type replaces document values the operator filled in.
bool TypeChangeDropsDocumentValues(const CBatch& batch, const CUnicodeString& typeUID);

// Applies the dialog's values as one undo step: the rename, the priority, and either the type change (every
// document then takes the new type's document values) or the changed registration values (the batch's name
// follows its name schema). Nothing is recorded when nothing changed. The change applies whole or not at
// all: a refusal or failure part way takes back what was done and is raised.
void StoreBatchProperties(CBatch& batch, const CItemPropertiesValues& values);
// The same for a document: rename (skipped for a document of the data-capture server, whose shown name is
// its template's), priority and registration values.
void StoreDocumentProperties(CDocument& document, const CItemPropertiesValues& values);

// How much of the batch an export task exported: pages marked by the task, a marked document counting all
// its pages. total 0: the batch has no pages.
struct CExportTaskProgress
{
    int32_t done = 0;
    int32_t total = 0;
};
CExportTaskProgress GetExportTaskProgress(const CBatch& batch, int32_t taskId);
// "MSG_PY_PERCENTAGE" with the percentage, done and total; empty for a batch without pages.
CUnicodeString FormatExportTaskProgress(const CExportTaskProgress& progress);

// Drops the batch's partly-export tasks of the identifiers (and their files) and the marks they left on
// the items; a partly exported batch left without such tasks returns to the stage before export.
void RemovePartlyExportTasks(CBatch& batch, const CArray<int32_t>& taskIds);

// The printed size of an image in inches, "%.2f" with a point, at the image's effective resolution.
CUnicodeString FormatInches(int32_t pixels, int32_t resolution);
