#pragma once

#include "Platform/Forms/EmptyPageDetectionParams.h"
#include "Platform/Forms/PageBarcodeLocator.h"
#include "Platform/Forms/PageContent.h"
#include "Platform/Image/Image.h"
#include "Platform/Objects/Object.h"

namespace FormAnalyzer
{
// The empty-page test ("FormAnalyzer"). Failures raise exceptions; they never read as an answer.
class IFormAnalyzer : public virtual IObject
{
public:
    // Everything the test finds on the image inside the parameters' area, barcodes included.
    virtual CPageContent MeasurePage(Image::IImage* image, IEmptyPageDetectionParams* params) = 0;
    // True when what the test finds exceeds none of the parameters' limits. The barcode search runs only
    // when the answer depends on it.
    virtual bool IsEmptyPage(Image::IImage* image, IEmptyPageDetectionParams* params) = 0;
};

// Whether the content exceeds none of the applied limits.
bool IsWithinLimits(const CPageContent& content, const IEmptyPageDetectionParams& params);

// An analyzer that counts barcodes with the locator; without one it finds no barcodes.
CPtr<IFormAnalyzer> CreateFormAnalyzer(CPtr<IPageBarcodeLocator> barcodes);
} // namespace FormAnalyzer
