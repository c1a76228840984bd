#pragma once

#include "Platform/Image/Rect.h"
#include "Platform/Objects/Object.h"

namespace Image
{
// A rectangular area of an image, for inversion, fills, despeckling and searches ("Image.Region").
class IRegion : public virtual IObject
{
public:
    virtual CRect GetRect() const = 0;
    virtual void SetRect(const CRect& rect) = 0;
};

CPtr<IRegion> CreateRegion(const CRect& rect = {});
} // namespace Image
