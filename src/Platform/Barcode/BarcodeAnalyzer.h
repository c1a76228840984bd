#pragma once

#include "Platform/Barcode/BarcodeParameters.h"
#include "Platform/Barcode/FoundBarcode.h"
#include "Platform/Image/Image.h"
#include "Platform/Image/Region.h"
#include "Platform/Objects/Array.h"

namespace VexaBarcodes
{
// Finds barcodes on a page image ("BarcodePageAnalyzer").
class IBarcodeAnalyzer : public virtual IObject
{
public:
    // Searches the image, or only the part of it inside the region (null: the whole image), for barcodes of
    // the parameters' types that read in one of their orientations. The results come in reading order of
    // the page: by their top edge, then by their left edge. Failures raise exceptions; an empty list always
    // means that the search ran and found nothing.
    virtual CArray<CFoundBarcode> AnalyzeImage(Image::IImage* image, Image::IRegion* region,
                                               IVexaBarcodeParameters* parameters) = 0;
};

CPtr<IBarcodeAnalyzer> CreateBarcodeAnalyzer();
} // namespace VexaBarcodes
