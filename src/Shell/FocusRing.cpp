/*
 * Works out where Tab moves the focus, from a snapshot of which controls are present. Forward, the
 * order is batch-type list, batch tree, page view, value fields and back to the list; backward is
 * the reverse. The page view is the one stop taken as present at all times, so it ends the chains
 * of fallbacks. Nothing here moves the focus itself.
 */
#include "Shell/FocusRing.h"

namespace
{
CFocusTarget Place(int32_t place)
{
    return {place, -1};
}

CFocusTarget Field(int32_t index)
{
    return {FocusPlace::ValueField, index};
}

// The drop-down list; else the tree; else the page view.
CFocusTarget ListOrTreeOrPageView(const CFocusRing& ring)
{
    if (ring.batchTypeList)
        return Place(FocusPlace::BatchTypeList);
    if (ring.batchTree)
        return Place(FocusPlace::BatchTree);
    return Place(FocusPlace::PageView);
}

// The last value field; else the page view.
CFocusTarget LastFieldOrPageView(const CFocusRing& ring)
{
    return ring.valueFields > 0 ? Field(ring.valueFields - 1) : Place(FocusPlace::PageView);
}
} // namespace

CFocusTarget NextFocus(const CFocusRing& ring, CFocusTarget now, bool forward)
{
    switch (now.place) {
    case FocusPlace::PageView:
        if (forward) {
            if (ring.valueFields > 0)
                return Field(0);
            if (ring.batchTypeList)
                return Place(FocusPlace::BatchTypeList);
            // With no other stop in the ring, the focus stays where it is.
            return ring.batchTree ? Place(FocusPlace::BatchTree) : now;
        }
        if (ring.batchTree)
            return Place(FocusPlace::BatchTree);
        if (ring.batchTypeList)
            return Place(FocusPlace::BatchTypeList);
        return ring.valueFields > 0 ? Field(ring.valueFields - 1) : now;
    case FocusPlace::BatchTree:
        if (forward)
            return Place(FocusPlace::PageView);
        if (ring.batchTypeList)
            return Place(FocusPlace::BatchTypeList);
        return LastFieldOrPageView(ring);
    case FocusPlace::ValueField:
    case FocusPlace::Panel:
        if (forward) {
            // A panel with no field to focus passes -1, so forward goes to field 0 and backward to
            // the page view.
            if (now.field + 1 < ring.valueFields)
                return Field(now.field + 1);
            return ListOrTreeOrPageView(ring);
        }
        // The upper bound guards against an index left from a longer list: field 5 with 3 fields
        // left goes to the page view.
        if (now.field > 0 && now.field - 1 < ring.valueFields)
            return Field(now.field - 1);
        return Place(FocusPlace::PageView);
    default:
        // The batch-type list and any place outside the ring share this branch.
        if (forward)
            return ring.batchTree ? Place(FocusPlace::BatchTree) : Place(FocusPlace::PageView);
        return LastFieldOrPageView(ring);
    }
}
