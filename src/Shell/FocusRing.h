#pragma once

#include <cstdint>

// The Tab ring of the main window: the batch-type list (when there is more than one batch type), the batch
// tree (while its pane is open), the page view and the value fields of the registration-parameter panel
// (while its pane is open). Absent members are skipped.
namespace FocusPlace
{
enum : int32_t
{
    Other = 0,
    BatchTypeList = 1,
    BatchTree = 2,
    PageView = 3,
    ValueField = 4,
    Panel = 5
};
}

struct CFocusRing
{
    bool batchTypeList = false;
    bool batchTree = false;
    // 0 while the panel's pane is closed or the panel has no value field.
    int32_t valueFields = 0;

    // Whether Tab is handled by the ring at all: the tree pane is open, there is more than one batch type,
    // or the panel's pane is open.
    bool IsActive(bool panelOpen) const { return batchTree || batchTypeList || panelOpen; }
};

struct CFocusTarget
{
    int32_t place = FocusPlace::Other;
    int32_t field = -1; // the value field's index, for FocusPlace::ValueField

    bool operator==(const CFocusTarget&) const = default;
};

// Where Tab (forward) or Shift+Tab goes from the focus place (field: the focused value field's index;
// for the panel window itself, the field the panel would focus, or -1).
CFocusTarget NextFocus(const CFocusRing& ring, CFocusTarget now, bool forward);
