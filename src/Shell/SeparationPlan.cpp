/*
 * Plans how a batch's pages are divided into documents, without touching the pages themselves.
 * CheckSeparationOptions must accept the options before PlanSeparation runs, which returns one
 * step per page in page order.
 */
#include "Shell/SeparationPlan.h"

#include "Platform/Objects/Exceptions.h"
#include "Workspace/BatchTypes/SeparationOptions.h"

using namespace Qt::StringLiterals;

namespace
{
bool SeparatesEveryNPages(const CSeparationOptions& options)
{
    return options.DocSeparationType == DocSeparation::EveryNPages;
}

bool SeparatesByContent(const CSeparationOptions& options)
{
    return options.DocSeparationType == DocSeparation::Event && (options.DocSeparationEvent == DocSeparationOn::Local ||
                                                                 options.DocSeparationEvent == DocSeparationOn::Remote);
}
} // namespace

void CheckSeparationOptions(const CSeparationOptions& options)
{
    if (SeparatesEveryNPages(options) && options.PagesInDocCount < 1)
        GenerateCheck(u"ERR_PY_PAGES_IN_DOCUMENT_COUNT"_s, {QString::number(options.PagesInDocCount)});
}

CArray<CSeparationStep> PlanSeparation(const CSeparationOptions& options, int32_t pageCount,
                                       const CSeparatorTest& isSeparator)
{
    // A count of 0 would make the remainder below divide by zero.
    PY_ASSERT(!SeparatesEveryNPages(options) || options.PagesInDocCount >= 1);
    const bool deleteSeparators = options.DocSeparationType == DocSeparation::Event && options.DeleteSeparationPages;
    CArray<CSeparationStep> steps;
    // True while the next page that stays must start a document. It begins true, so the first page
    // starts one even if it is no separator.
    bool pending = true;
    CUnicodeString barcode;
    for (int32_t index = 0; index < pageCount; ++index) {
        std::optional<CUnicodeString> found;
        if (options.DocSeparationType == DocSeparation::OnePerBatch && index == 0)
            found = CUnicodeString();
        else if (SeparatesEveryNPages(options) && index % options.PagesInDocCount == 0)
            found = CUnicodeString();
        else if (SeparatesByContent(options))
            found = isSeparator(index);
        // An empty barcode still counts as found. With N = 2 and 5 pages, pages 0, 2 and 4 start
        // documents.
        if (found) {
            pending = true;
            barcode = *found;
            // The barcode waits for the next page that stays. Separators A and B in a row, then a
            // plain page, give Deleted, Deleted, StartsDocument with B.
            if (deleteSeparators) {
                steps.Add({CSeparationStep::Deleted, {}});
                continue;
            }
        }
        if (pending) {
            steps.Add({CSeparationStep::StartsDocument, barcode});
            barcode.clear();
            pending = false;
        } else {
            steps.Add({CSeparationStep::Follows, {}});
        }
    }
    return steps;
}
