#pragma once

#include "Platform/Image/Image.h"
#include "Platform/Image/Rect.h"
#include "Platform/Objects/Object.h"

#include <vector>

namespace FormAnalyzer
{
// The barcode search that the empty-page test counts barcodes with.
class IPageBarcodeLocator : public virtual IObject
{
public:
    // The rectangles, in pixels of the whole image, of the barcodes found inside the area, one per
    // barcode. A search that fails raises its exception; an empty list means that it found nothing.
    virtual std::vector<Image::CRect> LocateBarcodes(Image::IImage* image, const Image::CRect& area) = 0;
};

// The barcode layer's search for its default types in all four orientations (two-dimensional codes only
// while the process-wide switch of the barcode layer is on).
CPtr<IPageBarcodeLocator> CreatePageBarcodeLocator();
} // namespace FormAnalyzer
