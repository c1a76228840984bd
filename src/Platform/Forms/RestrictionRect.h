#pragma once

#include "Platform/Image/Image.h"
#include "Platform/Image/Rect.h"
#include "Platform/Objects/Object.h"

#include <cstdint>

namespace FormAnalyzer
{
// The side codes of a restriction rectangle; each side is measured from the page edge of its name.
enum TRectSide : int32_t
{
    RS_Left = 0,
    RS_Top = 1,
    RS_Right = 2,
    RS_Bottom = 3,
};

// An exact fraction of an inch (batch types give their margins in twips: m/1440).
struct CFraction
{
    int32_t Numerator = 0;
    int32_t Denominator = 1;

    friend bool operator==(const CFraction&, const CFraction&) = default;
};

// The part of a page that the empty-page test inspects ("VexaForms.RestrictionRect"). Each side lies at
// an offset, in inches, inward from the page edge of the same name, so the four offsets are the margins
// left out of the test. A new rectangle has all four offsets 0: the whole page.
class IRestrictionRect : public virtual IObject
{
public:
    virtual CFraction GetSide(int32_t side) const = 0;
    // A side code other than 0 to 3 or a denominator below 1 is an internal error.
    virtual void SetSide(int32_t side, CFraction offset) = 0;
    // The rectangle in pixels of an image of that size and resolution (one that is not trusted counts as
    // 300 dpi, PageResolution.h), clipped to the image; empty when the margins meet.
    virtual Image::CRect AreaIn(const Image::CImageInfo& info) const = 0;
};

CPtr<IRestrictionRect> CreateRestrictionRect();
} // namespace FormAnalyzer
