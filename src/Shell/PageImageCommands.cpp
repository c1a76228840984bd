/*
 * Turns image commands into page transformations, proposes a common resolution for a set of pages,
 * and runs a transformation over them with progress and error handling. The run locks all pages
 * first and releases each just before its turn. A failure goes to the operator, whose answer
 * decides whether the page is tried again, skipped, or the whole run ended.
 */
#include "Shell/PageImageCommands.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Shell/CommandTable.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Items/WorkspaceItemPtrArray.h"
#include "Workspace/PageImages/PageTransformParams.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceCallback.h"

using namespace Qt::StringLiterals;

// Right turns are positive and left turns negative. Commands other than the rotations leave the
// parameters as they came.
int32_t GetImageOperation(int32_t commandId, CPageTransformParams& params)
{
    switch (commandId) {
    case Command::RotateRight:
        params.Angle = 90;
        return PageTransformKind::Rotate;
    case Command::RotateLeft:
        params.Angle = -90;
        return PageTransformKind::Rotate;
    case Command::Rotate180:
        params.Angle = 180;
        return PageTransformKind::Rotate;
    case Command::FlipHorizontal:
        return PageTransformKind::FlipHorizontal;
    case Command::FlipVertical:
        return PageTransformKind::FlipVertical;
    case Command::Invert:
        return PageTransformKind::Invert;
    case Command::ConvertToBW:
        return PageTransformKind::ConvertToBW;
    case Command::Deskew:
        return PageTransformKind::Descew;
    case Command::Despeckle:
        return PageTransformKind::Despeckle;
    default:
        PY_ASSERT(false);
        return -1;
    }
}

int32_t ProposeResolution(std::span<const CImageResolution> resolutions)
{
    int32_t proposal = -1;
    for (const CImageResolution& resolution : resolutions) {
        // Here -1 means that no image has been seen yet. Images of 300 x 300 and 300 x 300 give
        // 300; adding one of 200 x 200, or a single one of 200 x 100, gives -1.
        if (resolution.x != resolution.y || (proposal != -1 && resolution.x != proposal))
            return -1;
        proposal = resolution.x;
    }
    return proposal;
}

int32_t ProposePageResolution(const CWorkspaceItemArray& pages)
{
    CArray<CImageResolution> resolutions;
    for (CWorkspaceItem* item : pages) {
        if (const CPtr<Image::IImage> image = CheckedCast<CPage>(item)->GetImage()) {
            const Image::CImageInfo info = image->GetImageInfo();
            resolutions.Add(
                {Image::EffectiveResolution(info.XResolution), Image::EffectiveResolution(info.YResolution)});
            // The list is not empty here, so -1 can only mean a disagreement, and the remaining
            // images need not be loaded.
            if (ProposeResolution(resolutions) == -1)
                return -1;
        }
    }
    return ProposeResolution(resolutions);
}

void TransformPages(CWorkspace& workspace, const CWorkspaceItemArray& pages, int32_t kind,
                    const std::function<void(CPageTransformParams&)>& fill)
{
    CWorkspaceItemPtrArray waiting;
    for (CWorkspaceItem* page : pages) {
        PY_ASSERT(page->GetType() == ItemType::Page);
        waiting.AddLocked(page);
    }
    IWorkspaceCallback* callback = workspace.GetCallback();
    const int32_t count = pages.GetSize();
    if (callback)
        callback->ShowProgress(0, count, false);
    struct CProgressEnd
    {
        IWorkspaceCallback* callback;
        // A destructor hides the progress on every way out: the normal end, an abort, or an
        // exception that the loop does not catch.
        ~CProgressEnd()
        {
            if (callback)
                callback->HideProgress();
        }
    } progressEnd{callback};

    for (int32_t i = 0; i < count; ++i) {
        CWorkspaceItem* page = pages[i];
        // Key and name are taken before the attempt, because after a failure the old pointer is no
        // longer relied on.
        const CWorkspaceItemKey place = page->GetItemKey();
        waiting.RemoveLocked(page);
        for (;;) {
            const CUnicodeString name = page->GetName();
            try {
                // Built anew for each attempt, so a retry does not start from parameters the
                // failed one altered.
                CPageTransformParams params;
                fill(params);
                CheckedCast<CPage>(page)->Transform(kind, params, false);
                break;
            } catch (const CException& error) {
                const int32_t answer = workspace.AskAbortRetryIgnore(
                    Messages::Format(u"MSG_PY_FAIL_IMAGE_PROCESSING"_s, {name, error.GetMessage()}));
                if (answer == AbortRetryIgnore::Abort)
                    return;
                if (answer != AbortRetryIgnore::Retry)
                    break;
                // When no page stands at that place any more, the retry is dropped and the run
                // goes on with the next page.
                page = workspace.FindItem(place);
                if (!page || page->GetType() != ItemType::Page)
                    break;
            }
        }
        // Skipped pages count as handled: after the third of 5 pages this reports 3 done and 2
        // left.
        if (callback)
            callback->ShowProgress(i + 1, count - i - 1, false);
    }
}
