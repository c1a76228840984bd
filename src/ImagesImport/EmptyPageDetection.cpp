/*
 * Asks the form analyzer whether a page is empty under the limits of the batch type. IsEmptyPage
 * opens the image and makes the analyzer; Decide copies the limits and margins into a parameter
 * object and runs the test. Opening the image and making the analyzer stand outside the try block,
 * so their exceptions reach the caller.
 */
#include "ImagesImport/EmptyPageDetection.h"

#include "Platform/Forms/EmptyPageDetectionParams.h"
#include "Platform/Forms/FormAnalyzer.h"
#include "Platform/Forms/RestrictionRect.h"
#include "Workspace/BatchTypes/SeparationOptions.h"
#include "Workspace/PageImages/PageAnalysis.h"

using namespace Qt::StringLiterals;

namespace
{
// Margins are given in twips.
FormAnalyzer::CFraction Inches(int32_t twips)
{
    // The value stays an exact fraction of an inch: 720 twips become 720/1440, half an inch.
    return {twips, 1440};
}

bool Decide(FormAnalyzer::IFormAnalyzer& analyzer, Image::IImage* image, const CEmptyPageDetectionOptions& options)
{
    const CPtr<FormAnalyzer::IEmptyPageDetectionParams> params =
        CreateAnalysisObject<FormAnalyzer::IEmptyPageDetectionParams>(u"EmptyPageDetectionParams"_s);
    params->SetMaxBarcodesCount(options.MaxBarcodesCount);
    params->SetMaxBlacknessPercentage(options.MaxBlacknessPercentage);
    params->SetMaxBlackSquaresCount(options.MaxBlackSquaresCount);
    params->SetMaxTextObjectsCount(options.MaxTextObjectsCount);
    // With autodetection an empty rectangle is passed and the four margins of the options are not
    // used.
    if (options.AutodetectKernelRect) {
        params->SetRestrictionRect({});
    } else {
        const CPtr<FormAnalyzer::IRestrictionRect> rect =
            CreateAnalysisObject<FormAnalyzer::IRestrictionRect>(u"VexaForms.RestrictionRect"_s);
        rect->SetSide(FormAnalyzer::RS_Left, Inches(options.LeftMargin));
        rect->SetSide(FormAnalyzer::RS_Right, Inches(options.RightMargin));
        rect->SetSide(FormAnalyzer::RS_Top, Inches(options.TopMargin));
        rect->SetSide(FormAnalyzer::RS_Bottom, Inches(options.BottomMargin));
        params->SetRestrictionRect(rect);
    }
    return analyzer.IsEmptyPage(image, params.Get());
}
} // namespace

bool IsEmptyPage(int32_t rawId, int32_t pageIndex, int32_t pageImageId, const CEmptyPageDetectionOptions& options,
                 const CPageImageAtHand& atHand)
{
    const CPtr<Image::IImage> image = OpenPageImageForAnalysis(rawId, pageIndex, pageImageId, atHand);
    // Answered before the analyzer is made, so a page without an image needs no analysis classes.
    if (!image)
        return false;
    const CPtr<FormAnalyzer::IFormAnalyzer> analyzer =
        CreateAnalysisObject<FormAnalyzer::IFormAnalyzer>(u"FormAnalyzer"_s);
    try {
        return Decide(*analyzer, image.Get(), options);
    } catch (const CException& e) {
        // The failure goes to the log with the ids of the page, since the caller gets the same
        // false as for a page with content.
        LogPageAnalysisFailure(u"MSG_PY_EMPTY_PAGE_TEST_FAILED"_s, rawId, pageIndex, pageImageId, e.GetMessage());
        return false;
    }
}
