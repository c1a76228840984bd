/*
 * Checks a page's resolution, height and width against limits and rebuilds its warning text. The
 * text is built anew on each check and compared with the former one, so the workspace is told only
 * about a real change.
 */
#include "Workspace/Items/Page.h"

#include "Platform/Objects/Messages.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{
void AppendWarning(CUnicodeString& warnings, const CUnicodeString& messageId, int32_t bound)
{
    warnings += Messages::Format(messageId, {QString::number(bound)}) + u"\r\n"_s;
}
} // namespace

void CPage::CheckPageSize()
{
    CheckPageSize(GetBatch()->GetPageSizeLimits());
}

void CPage::CheckPageSize(const CPageSizeCheckingOptions& limits)
{
    const bool checked = limits.ChecksAny();
    // Without limits there is nothing to read, but warnings left from an earlier check must still
    // be cleared below.
    if (!checked && CheckWarnings.isEmpty())
        return;
    const CUnicodeString previous = CheckWarnings;
    CheckWarnings.clear();
    if (checked) {
        // The headers tell the size and resolution; a page whose headers cannot be read is decoded, which
        // says why.
        std::optional<Image::CImageInfo> read = ReadImageInfo();
        if (!read) {
            if (const CPtr<Image::IImage> image = GetImage())
                read = image->GetImageInfo();
        }
        // When neither the headers nor the decoded image gave any data, no warning is added and
        // the earlier ones are gone.
        if (read) {
            const Image::CImageInfo info = *read;
            if (limits.CheckResolution) {
                const int32_t x = Image::EffectiveResolution(info.XResolution);
                const int32_t y = Image::EffectiveResolution(info.YResolution);
                // The lower direction is held against the minimum and the higher against the
                // maximum, so a page can get both warnings: 200 by 600 with limits of 300 and 400
                // does.
                if (std::min(x, y) < limits.MinResolution)
                    AppendWarning(CheckWarnings, u"MSG_PY_PAGE_LESS_RESOLUTION"_s, limits.MinResolution);
                if (std::max(x, y) > limits.MaxResolution)
                    AppendWarning(CheckWarnings, u"MSG_PY_PAGE_MORE_RESOLUTION"_s, limits.MaxResolution);
            }
            if (limits.CheckHeight) {
                // The bounds themselves are allowed: with a minimum of 1000, a height of 1000
                // passes and 999 is reported.
                if (info.Height < limits.MinHeight)
                    AppendWarning(CheckWarnings, u"MSG_PY_PAGE_LESS_VSIZE"_s, limits.MinHeight);
                if (info.Height > limits.MaxHeight)
                    AppendWarning(CheckWarnings, u"MSG_PY_PAGE_MORE_VSIZE"_s, limits.MaxHeight);
            }
            if (limits.CheckWidth) {
                if (info.Width < limits.MinWidth)
                    AppendWarning(CheckWarnings, u"MSG_PY_PAGE_LESS_HSIZE"_s, limits.MinWidth);
                if (info.Width > limits.MaxWidth)
                    AppendWarning(CheckWarnings, u"MSG_PY_PAGE_MORE_HSIZE"_s, limits.MaxWidth);
            }
        }
    }

    // Unchanged warnings end the check here, so repeating it on the same page does not mark the
    // page as modified.
    if (CheckWarnings == previous)
        return;
    // Warnings that have just disappeared change the page too, but only remaining ones are noted
    // in the workspace.
    if (!CheckWarnings.isEmpty())
        GetWorkspace().NotePageSizeWarnings();
    GetWorkspace().OnItemModified(this);
}
