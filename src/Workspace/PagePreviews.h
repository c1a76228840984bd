#pragma once

#include "Platform/Image/ImageServices.h"

#include <cstdint>

// The preview files of a page identifier: the tiny preview (at most 106 by 150 pixels) and the small one
// (at most 777 by 1100), both PNG, gray for a black and white image.
namespace PagePreviews
{
// Makes the tiny or small preview of the page of the document and writes it as the identifier's file; the
// small one brings the tiny one when that is missing, scaled down from the small one. Returns the requested
// preview. A failure removes the file it was writing and raises.
CPtr<Image::IImage> MakePreview(Image::IImageServices& services, int32_t id, const Image::IImageDocument& document,
                                int32_t page, bool tiny);
// The same from an image at hand.
CPtr<Image::IImage> MakePreview(Image::IImageServices& services, int32_t id, const Image::IImage& image, bool tiny);
} // namespace PagePreviews
