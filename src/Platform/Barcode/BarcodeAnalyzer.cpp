/*
 * Implements the barcode analyzer as a thin layer over FindBarcodes: it unpacks the image, region
 * and parameters, runs the search and moves the results into the array type of the interface.
 */
#include "Platform/Barcode/BarcodeAnalyzer.h"

#include "Platform/Barcode/BarcodeSearch.h"
#include "Platform/Barcode/GlobalFormAnalyzerParams.h"

namespace VexaBarcodes
{
namespace
{
class CBarcodePageAnalyzer final : public IBarcodeAnalyzer
{
public:
    CArray<CFoundBarcode> AnalyzeImage(Image::IImage* image, Image::IRegion* region,
                                       IVexaBarcodeParameters* parameters) override
    {
        PY_ASSERT(image && image->GetPix() && parameters);
        // Without a region the search gets a default rectangle, which must stand for the whole
        // image.
        const Image::CRect area = region ? region->GetRect() : Image::CRect{};
        CArray<CFoundBarcode> results;
        // Two-dimensional codes hang on a global switch read at each call, apart from the types in
        // the parameters.
        for (auto& found : FindBarcodes(image->GetPix(), area, parameters->GetBarcodeTypes(),
                                        parameters->GetOrientations(), AreTwoDimensionalCodesOn()))
            results.Add(std::move(found));
        return results;
    }
};
} // namespace

CPtr<IBarcodeAnalyzer> CreateBarcodeAnalyzer()
{
    return MakeObject<CBarcodePageAnalyzer>();
}
} // namespace VexaBarcodes
