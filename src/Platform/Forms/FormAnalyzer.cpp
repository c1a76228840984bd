/*
 * Decides whether a page is empty by comparing its measured content with the limits, and also
 * hands out the measurements themselves. The test first analyses the marks and tries to answer
 * from them; the barcode search comes last and corrects the counts before all limits are compared
 * again.
 */
#include "Platform/Forms/FormAnalyzer.h"

namespace FormAnalyzer
{
namespace
{
// Compares as double so that fractions count: 0.4 percent exceeds a limit of 0, while 1 square
// does not exceed a limit of 1.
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
        PY_ASSERT(image && params);
        return MeasurePageContent(image, params->GetRestrictionRect().Get(), m_barcodes.Get());
    }

    bool IsEmptyPage(Image::IImage* image, IEmptyPageDetectionParams* params) override
    {
        PY_ASSERT(image && params);
        CPageAnalysis page(image, params->GetRestrictionRect().Get());
        // Has to refer to the page's own counts, since FindBarcodes changes them before the last
        // comparison.
        const CPageContent& found = page.Content();
        // Can be settled first, as the barcode search leaves the blackness unchanged.
        if (Exceeds(found.BlacknessPercentage, params->GetMaxBlacknessPercentage()))
            return false;
        // Taking the bars of barcodes out only lowers the counts of squares and text objects.
        const bool withinWithBars = !Exceeds(found.BlackSquares, params->GetMaxBlackSquaresCount()) &&
                                    !Exceeds(found.TextObjects, params->GetMaxTextObjectsCount());
        if (withinWithBars && (params->GetMaxBarcodesCount() < 0 || !page.HasMarks()))
            return true;
        // The marks either hold a barcode, which is one too many, or stay as many as they are.
        if (!withinWithBars && params->GetMaxBarcodesCount() == 0)
            return false;
        // Reached, for instance, with 3 squares against a limit of 1 and 2 barcodes allowed: the
        // squares may turn out to be bars. Without a locator the counts stay as they are.
        if (m_barcodes)
            page.FindBarcodes(*m_barcodes);
        return IsWithinLimits(found, *params);
    }

private:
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
