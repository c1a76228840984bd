#pragma once

#include "Workspace/Items/WorkspaceItem.h"

#include <cstdint>
#include <functional>
#include <span>

class CPageTransformParams;
class CWorkspace;

// The resolutions the change-resolution dialog offers, in dots per inch; the first and the last bound what
// the operator may type.
inline constexpr int32_t OfferedResolutions[] = {96, 150, 200, 300, 400, 600, 1200, 2400};

// The page transformation (PageTransformKind) that an image command makes; the rotations put their angle
// into the parameters. Another command is an internal error.
int32_t GetImageOperation(int32_t commandId, CPageTransformParams& params);

// A page image's resolution in dots per inch, horizontally and vertically.
struct CImageResolution
{
    int32_t x = 0;
    int32_t y = 0;
};

// The resolution to propose for the images: the one they all have, else -1 (they differ, an image's two
// resolutions differ, or there is no image).
int32_t ProposeResolution(std::span<const CImageResolution> resolutions);
// The same over the pages' images; a page whose image cannot be loaded counts for nothing.
int32_t ProposePageResolution(const CWorkspaceItemArray& pages);

// Transforms the pages in their order, each with fresh default parameters that `fill` completes, and
// reports the progress. A page that fails is put to the operator (abort, retry, ignore): abort ends the
// loop with the pages done so far kept, a retry finds the page again by its place. The pages wait locked;
// each is released for its own transformation, which holds it while its scripts run. The caller holds the
// undo group and saves.
void TransformPages(CWorkspace& workspace, const CWorkspaceItemArray& pages, int32_t kind,
                    const std::function<void(CPageTransformParams&)>& fill);
