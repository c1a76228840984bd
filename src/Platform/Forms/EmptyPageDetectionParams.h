#pragma once

#include "Platform/Forms/RestrictionRect.h"
#include "Platform/Objects/Object.h"

#include <cstdint>

namespace FormAnalyzer
{
// The limits of the empty-page test ("EmptyPageDetectionParams"). A page is empty when none of the
// limits is exceeded by what the test finds on it (PageContent.h says what each count means); a negative
// limit is not applied. The blackness limit is a whole percentage: 0 allows no black outside the noise.
// A new object holds 0 barcodes, blackness not applied, 1 black square, 0 text objects and no
// restriction rectangle, so that the area is found automatically.
class IEmptyPageDetectionParams : public virtual IObject
{
public:
    virtual int32_t GetMaxBarcodesCount() const = 0;
    virtual void SetMaxBarcodesCount(int32_t count) = 0;
    virtual int32_t GetMaxBlacknessPercentage() const = 0;
    virtual void SetMaxBlacknessPercentage(int32_t percentage) = 0;
    virtual int32_t GetMaxBlackSquaresCount() const = 0;
    virtual void SetMaxBlackSquaresCount(int32_t count) = 0;
    virtual int32_t GetMaxTextObjectsCount() const = 0;
    virtual void SetMaxTextObjectsCount(int32_t count) = 0;

    // The area to inspect; null lets the test find it. The parameters keep the rectangle object itself.
    virtual CPtr<IRestrictionRect> GetRestrictionRect() const = 0;
    virtual void SetRestrictionRect(CPtr<IRestrictionRect> rect) = 0;
};

CPtr<IEmptyPageDetectionParams> CreateEmptyPageDetectionParams();
} // namespace FormAnalyzer
