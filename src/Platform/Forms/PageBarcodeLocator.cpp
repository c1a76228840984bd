/*
 * Adapts the barcode layer's search to the empty-page test: the area becomes a region, the
 * analyzer searches the image inside it, and only the rectangle of each barcode found is passed
 * on.
 */
#include "Platform/Forms/PageBarcodeLocator.h"

#include "Platform/Barcode/BarcodeAnalyzer.h"
#include "Platform/Barcode/BarcodeParameters.h"
#include "Platform/Image/Region.h"

namespace FormAnalyzer
{
namespace
{
class CPageBarcodeLocator final : public IPageBarcodeLocator
{
public:
    std::vector<Image::CRect> LocateBarcodes(Image::IImage* image, const Image::CRect& area) override
    {
        const CPtr<Image::IRegion> region = Image::CreateRegion(area);
        const CArray<VexaBarcodes::CFoundBarcode> found =
            m_analyzer->AnalyzeImage(image, region.Get(), m_parameters.Get());
        std::vector<Image::CRect> rects;
        // The caller takes the length of this list as the number of barcodes and shifts the
        // rectangles to the area's origin itself, so they go out unchanged.
        for (int32_t i = 0; i < found.GetSize(); ++i)
            rects.push_back(found[i].Rect);
        return rects;
    }

private:
    const CPtr<VexaBarcodes::IBarcodeAnalyzer> m_analyzer = VexaBarcodes::CreateBarcodeAnalyzer();
    // Created once and not changed here, so each search runs with the default parameters.
    const CPtr<VexaBarcodes::IVexaBarcodeParameters> m_parameters = VexaBarcodes::CreateBarcodeParameters();
};
} // namespace

CPtr<IPageBarcodeLocator> CreatePageBarcodeLocator()
{
    return MakeObject<CPageBarcodeLocator>();
}
} // namespace FormAnalyzer
