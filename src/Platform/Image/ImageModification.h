#pragma once

#include "Platform/Image/Rect.h"
#include "Platform/Objects/Object.h"

namespace Image
{
// What a modification does to an image: the rectangle to cut out ("Image.ImageModification").
class IImageModification : public virtual IObject
{
public:
    virtual CRect GetCropRect() const = 0;
    virtual void SetCropRect(const CRect& rect) = 0;
};

CPtr<IImageModification> CreateImageModification();
} // namespace Image
