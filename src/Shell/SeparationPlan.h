#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/UnicodeString.h"

#include <functional>
#include <optional>

class CSeparationOptions;

// What becomes of one page of a batch that is separated into documents again.
struct CSeparationStep
{
    enum Role : int32_t
    {
        // The page follows the page before it.
        Follows = 0,
        // The page starts a new document, whose barcode is that of the separator before it.
        StartsDocument = 1,
        // A separator page that is deleted.
        Deleted = 2,
    };
    Role role = Follows;
    CUnicodeString barcode;

    bool operator==(const CSeparationStep&) const = default;
};

// Refuses separation options that cannot separate: every N pages with N below 1
// ("ERR_PY_PAGES_IN_DOCUMENT_COUNT").
void CheckSeparationOptions(const CSeparationOptions& options);

// Whether a page is a separator by its content: the barcode found on it (empty for an empty page), or none
// when it is not one. Asked only for separation by an event on the page.
using CSeparatorTest = std::function<std::optional<CUnicodeString>(int32_t pageIndex)>;

// The steps of the batch's pages in order, by the batch type's separation options: a separator makes a
// new document start with the next page that stays (the first page always starts one); with separation by
// an event and DeleteSeparationPages it is deleted. Options that CheckSeparationOptions refuses are an
// internal error.
CArray<CSeparationStep> PlanSeparation(const CSeparationOptions& options, int32_t pageCount,
                                       const CSeparatorTest& isSeparator);
