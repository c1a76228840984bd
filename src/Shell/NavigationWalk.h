#pragma once

#include <cstdint>

class CBatch;
class CWorkspaceItem;

// The steps of the document navigation: to the page or document before or after the selection.
enum class TNavigationStep
{
    PreviousPage,
    NextPage,
    PreviousDocument,
    NextDocument
};

// The item that a step from the selection selects, in the batch's tree order (loose pages and pages of
// documents alike). With documents or pages selected the step starts from the first selected item (steps
// back) or the last (steps forward), and for a document step from a page's document; when there is no page
// or document that way, the starting item itself. With nothing or batches selected: the batch's last page
// or document for a step back, its first for a step forward. Null when the batch has no page (document).
// selectionKind: the workspace's selection kind (ItemType), 0 when nothing is selected.
CWorkspaceItem* FindNavigationTarget(const CBatch& batch, int32_t selectionKind, TNavigationStep step);

// Whether the step is offered: the batch has pages (documents for a document step), unless exactly one item
// other than a batch is selected and there is no page (document) that way from it.
bool IsNavigationStepEnabled(const CBatch* batch, int32_t selectionCount, int32_t selectionKind, TNavigationStep step);
