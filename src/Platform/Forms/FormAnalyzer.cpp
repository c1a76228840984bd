#include "Platform/Forms/FormAnalyzer.h"

namespace FormAnalyzer
{
namespace
{
bool Exceeds(double found, int32_t limit)
{
    return limit >= 0 && found > limit;
}

class CFormAnalyzer final : public IFormAnalyzer
{
public:
    explicit CFormAnalyzer(CPtr<IPageBarcodeLocator> barcodes) : m_barcodes(std::move(barcodes)) {}

    CPageContent MeasurePage(Image::IImage* image, IEmptyPageDetectionParams* params) override
    {
        return Measure(image, params, true);
    }

    bool IsEmptyPage(Image::IImage* image, IEmptyPageDetectionParams* params) override
    {
        PY_ASSERT(params);
        // Barcodes matter for their own limit and for the text limit, which their bars would count in.
        const bool searchBarcodes = params->GetMaxBarcodesCount() >= 0 || params->GetMaxTextObjectsCount() >= 0;
        return IsWithinLimits(Measure(image, params, searchBarcodes), *params);
    }

private:
    CPageContent Measure(Image::IImage* image, IEmptyPageDetectionParams* params, bool searchBarcodes)
    {
        PY_ASSERT(image && params);
        const CPtr<IRestrictionRect> restriction = params->GetRestrictionRect();
        return MeasurePageContent(image, restriction.Get(), searchBarcodes ? m_barcodes.Get() : nullptr);
    }

    CPtr<IPageBarcodeLocator> m_barcodes;
};
} // namespace

bool IsWithinLimits(const CPageContent& content, const IEmptyPageDetectionParams& params)
{
    return !Exceeds(content.Barcodes, params.GetMaxBarcodesCount()) &&
           !Exceeds(content.BlacknessPercentage, params.GetMaxBlacknessPercentage()) &&
           !Exceeds(content.BlackSquares, params.GetMaxBlackSquaresCount()) &&
           !Exceeds(content.TextObjects, params.GetMaxTextObjectsCount());
}

CPtr<IFormAnalyzer> CreateFormAnalyzer(CPtr<IPageBarcodeLocator> barcodes)
{
    return MakeObject<CFormAnalyzer>(std::move(barcodes));
}
} // namespace FormAnalyzer
