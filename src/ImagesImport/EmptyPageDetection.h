#pragma once

#include "Platform/Image/Image.h"
#include "Workspace/PageImages/PageAnalysis.h"

#include <cstdint>

class CEmptyPageDetectionOptions;

// Whether the page's image (OpenPageImageForAnalysis) is an empty page under the batch type's limits. A
// page without an image is not empty. The analysis classes that cannot be made, and an image file that
// cannot be read, raise their exceptions; a test that fails after that counts as "not empty", so that a
// page that cannot be judged never separates documents and is never dropped, and is written to the log.
// An image of the page at hand is tested instead of reading its file again.
bool IsEmptyPage(int32_t rawId, int32_t pageIndex, int32_t pageImageId, const CEmptyPageDetectionOptions& options,
                 const CPageImageAtHand& atHand = {});
