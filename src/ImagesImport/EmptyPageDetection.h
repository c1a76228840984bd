#pragma once

#include "Platform/Image/Image.h"

#include <cstdint>

class CEmptyPageDetectionOptions;

// Whether the page's image (OpenPageImageForAnalysis) is an empty page under the batch type's limits. A
// page without an image is not empty. The analysis classes that cannot be made, and an image file that
// cannot be read, raise their exceptions; a test that fails after that counts as "not empty", so that a
// page that cannot be judged never separates documents and is never dropped, and is written to the log.
// `processed`: the image just written to the page's processed image file, tested instead of reading that
// file again.
bool IsEmptyPage(int32_t rawId, int32_t pageIndex, int32_t pageImageId, const CEmptyPageDetectionOptions& options,
                 const Image::IImage* processed = nullptr);
