#pragma once

#include "Platform/Image/PixPtr.h"
#include "Platform/Image/Rect.h"
#include "Platform/Objects/Object.h"

#include <cstdint>

namespace Image
{
// The colour kind of an image (and of a file's page).
enum TColorType : int32_t
{
    CT_BlackWhite = 0,
    CT_Gray = 1,
    CT_Color = 2,
};

// Size and resolution of an image; a resolution is 0 when the file gives none.
// An image whose file carries no resolution (0 or less) is taken as scanned at this one: it is shown,
// measured, processed and exported so, whatever the command.
inline constexpr int32_t AssumedResolution = 300;
inline int32_t EffectiveResolution(int32_t resolution)
{
    return resolution > 0 ? resolution : AssumedResolution;
}

struct CImageInfo
{
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t XResolution = 0;
    int32_t YResolution = 0;

    CRect ImageRect() const { return {0, 0, Width, Height}; }
    friend bool operator==(const CImageInfo&, const CImageInfo&) = default;
};

// A page image. Images never change: every operation makes a new one.
class IImage : public virtual IObject
{
public:
    virtual TColorType GetColorType() const = 0;
    virtual CImageInfo GetImageInfo() const = 0;
    // The pixels, for the layers that work on them with Leptonica: 1 bit per pixel with 1 for black, 8-bit
    // gray, or 32-bit RGB; never with a colour map. Read it, never change it.
    virtual Pix* GetPix() const = 0;
};

// Makes an image of Leptonica pixels, brought into one of the three forms above (colour maps resolved,
// other depths converted, transparency laid over white). Keeps the resolution.
CPtr<IImage> CreateImage(CPixPtr pix);
} // namespace Image
