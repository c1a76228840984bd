#pragma once

#include "Platform/Objects/UnicodeString.h"
#include "Workspace/Items/WorkspaceItem.h"

#include <functional>

class CEmptyPageDetectionOptions;
class CPage;
class CWorkspace;

// The content tests of a page image that reworking batches uses; the window hands in the image analysis.
struct CPageContentTests
{
    std::function<bool(CPage& page, const CEmptyPageDetectionOptions& options)> isEmpty;
    // On entry the value mask, on return the value of the barcode found.
    std::function<bool(CPage& page, uint32_t barcodeTypes, CUnicodeString& value)> findBarcode;
};

// The batches a rework command works on: the selected batches, or else the active batch, which is then
// selected alone. It is an internal error unless more than one batch is selected or the active batch has
// pages.
CWorkspaceItemArray ChooseBatchesToRework(CWorkspace& workspace);

// Refuses batches of which one is being exported ("ERR_PY_MODIFY_EXPORTING_BATCH").
void CheckNoneExporting(const CWorkspaceItemArray& batches);

// Deletes the empty pages of the batches, each made the active batch in turn, with the documents left
// without pages. A page that cannot be tested is put to the operator (abort the batch, retry, ignore); an
// empty page that is locked refuses ("ERR_PY_REMOVING_LOCKED_ITEMS"). The deleting event script may keep a
// batch's pages. The caller holds the batches locked, the undo group, and saves. Gives how many pages went.
int32_t RemoveEmptyPages(CWorkspace& workspace, const CWorkspaceItemArray& batches,
                         const CEmptyPageDetectionOptions& options, const CPageContentTests& tests);

// Separates the pages of the batches into documents again by the separation options of each batch's type:
// the documents go, new ones are made and the pages moved into them, separator pages deleted where the
// type says so. Batches of a rescan task that are not rescanned entirely are passed over; one whose
// deleting event script refuses keeps its documents. When the pages cannot be moved the operator is
// warned and the batch keeps its documents and its separator pages. Every refusal (exporting, locked, a
// type's options that cannot separate) comes before the first change. The caller holds the undo group and
// saves.
void SeparateBatchesAgain(CWorkspace& workspace, const CWorkspaceItemArray& batches, const CPageContentTests& tests);
